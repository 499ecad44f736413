// The escape sequences that terminals send for keys without a character:
// those of xterm and the terminals that follow it (CSI A-D, H, F; CSI n ~;
// the CSI 1;m and CSI n;m ~ forms with Shift, Alt and Ctrl; SS3 A-D, H, F,
// P-S), of the Linux console (CSI [ A-E) and of rxvt (CSI n $, CSI n ^,
// CSI a-d, SS3 a-d). Such a key is handed on as the PC keyboard gives it:
// 0, then its PC code.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum class sequence_match : uint8_t {
    incomplete,  // a known sequence may follow if more bytes come
    complete,    // a known sequence, `length` bytes long
    none,        // no known sequence starts here
};

struct key_sequence {
    sequence_match match;
    uint8_t length;
    uint8_t code;  // the PC code, when complete
};

// The longest sequence known.
constexpr size_t longest_key_sequence = 8;

// What the bytes, which begin with ESC (27), hold at their start.
key_sequence match_key_sequence(const unsigned char* bytes, size_t count);

// Hands on the first key of the bytes that are waiting: a complete known
// sequence as two bytes, 0 and its code, anything else as its first byte
// alone. Returns how many of the waiting bytes it used; out gets
// *out_count (1 or 2) bytes.
size_t hand_on_key(const unsigned char* waiting, size_t count, unsigned char out[2], size_t* out_count);
