#include "pc_keys.h"

namespace {

struct key_codes {
    uint8_t plain, shift, ctrl, alt;  // 0: the same as plain
};

// Indexed by pc_key.
const key_codes codes[] = {
    {72, 0, 0, 0},      // up
    {80, 0, 0, 0},      // down
    {75, 0, 115, 0},    // left
    {77, 0, 116, 0},    // right
    {71, 0, 119, 0},    // home
    {79, 0, 117, 0},    // end
    {73, 0, 132, 0},    // page up
    {81, 0, 118, 0},    // page down
    {82, 0, 0, 0},      // insert
    {83, 0, 0, 0},      // delete
    {59, 84, 94, 104},  // F1 to F10: each one more than the key before
    {60, 85, 95, 105},
    {61, 86, 96, 106},
    {62, 87, 97, 107},
    {63, 88, 98, 108},
    {64, 89, 99, 109},
    {65, 90, 100, 110},
    {66, 91, 101, 111},
    {67, 92, 102, 112},
    {68, 93, 103, 113},
    {133, 0, 0, 0},     // F11
    {134, 0, 0, 0},     // F12
    {15, 0, 0, 0},      // Shift+Tab
};
static_assert(sizeof codes / sizeof codes[0] == static_cast<int>(pc_key::shift_tab) + 1,
              "one row for every key");

}  // namespace

uint8_t pc_key_code(pc_key key, uint8_t modifiers)
{
    const key_codes& key_code = codes[static_cast<uint8_t>(key)];
    if ((modifiers & with_alt) && key_code.alt)
        return key_code.alt;
    if ((modifiers & with_ctrl) && key_code.ctrl)
        return key_code.ctrl;
    if ((modifiers & with_shift) && key_code.shift)
        return key_code.shift;
    return key_code.plain;
}
