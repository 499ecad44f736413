// The PC keyboard's extended keys. A key without a character reaches a
// program as two bytes, 0 and then the key's code; the consoles that have to
// make these bytes themselves (a terminal's escape sequences, the Windows
// console's key events) share this one table.
#pragma once

#include <stdint.h>

enum class pc_key : uint8_t {
    up, down, left, right, home, end, page_up, page_down, insert, del,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    shift_tab,  // Tab with Shift: Tab alone is a character (9)
};

// Modifier bits, as a terminal's modifier parameter counts them (less one).
enum : uint8_t {
    with_shift = 1,
    with_alt = 2,
    with_ctrl = 4,
};

// The function key F1 to F12 by its number.
constexpr pc_key function_key(int number)
{
    return static_cast<pc_key>(static_cast<int>(pc_key::f1) + number - 1);
}

// The second byte of a key without a character, as a program gets it: its
// code, but never one that decides. The PC's Alt+D is 0, 20h, and Alt with
// the key whose scan code is 0Dh gives 0Dh: each would act as SPACE or
// ENTER, which the key is not. They are given as 0, which decides nothing;
// the key still costs its two looks.
inline uint8_t code_byte(uint8_t code)
{
    return code == 13 || code == 32 ? 0 : code;
}

// The code the PC gives for the key with these modifiers. A modified key
// that has no code of its own gives the unmodified key's code; where several
// modifiers are held, Alt goes before Ctrl and Ctrl before Shift.
uint8_t pc_key_code(pc_key key, uint8_t modifiers);
