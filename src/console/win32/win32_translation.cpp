/*
 * Turns one console key event into at most two bytes and masks attribute values, keeping no state
 * between calls. key_event_bytes tries its cases in a fixed order and the first that fits decides:
 * release, Shift+Tab, Alt without Ctrl, character, then the key table. An Alt key that alt_code
 * turns down goes on to the last two cases.
 */
#include "win32_translation.h"

#include "pc_keys.h"

#include <windows.h>

namespace {

// The keys of the PC table by their virtual key code.
bool table_key(uint16_t virtual_key, pc_key* key)
{
    switch (virtual_key) {
    case VK_UP: *key = pc_key::up; return true;
    case VK_DOWN: *key = pc_key::down; return true;
    case VK_LEFT: *key = pc_key::left; return true;
    case VK_RIGHT: *key = pc_key::right; return true;
    case VK_HOME: *key = pc_key::home; return true;
    case VK_END: *key = pc_key::end; return true;
    case VK_PRIOR: *key = pc_key::page_up; return true;
    case VK_NEXT: *key = pc_key::page_down; return true;
    case VK_INSERT: *key = pc_key::insert; return true;
    case VK_DELETE: *key = pc_key::del; return true;
    default: break;
    }
    // The function keys' codes are consecutive, so VK_F1 gives 1 and VK_F12 gives 12.
    if (virtual_key >= VK_F1 && virtual_key <= VK_F12) {
        *key = function_key(virtual_key - VK_F1 + 1);
        return true;
    }
    // key stays unset here, so callers must test the result first.
    return false;
}

uint8_t modifiers_of(uint32_t state)
{
    uint8_t modifiers = 0;
    if (state & SHIFT_PRESSED)
        modifiers |= with_shift;
    if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED))
        modifiers |= with_ctrl;
    if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED))
        modifiers |= with_alt;
    return modifiers;
}

// Alt alone, without Ctrl: with Ctrl it is AltGr, which types characters.
bool alt_alone(uint32_t state)
{
    return (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) && !(state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED));
}

// Alt with a letter gives its key's scan code, Alt with 1 to 9 and 0 the
// codes 78h to 81h, as the PC does; 0 when Alt gives this key nothing.
uint8_t alt_code(const console_key_event& event)
{
    uint16_t key = event.virtual_key;
    if (key >= 'A' && key <= 'Z')
        return static_cast<uint8_t>(event.scan_code);
    // Alt+3 gives 0x78 + 2 = 0x7A.
    if (key >= '1' && key <= '9')
        return static_cast<uint8_t>(0x78 + key - '1');
    if (key == '0')
        return 0x81;
    return 0;
}

size_t pc_key_bytes(uint8_t code, unsigned char out[2])
{
    out[0] = 0;
    out[1] = code_byte(code);
    return 2;
}

}  // namespace

size_t key_event_bytes(const console_key_event& event, unsigned char out[2])
{
    if (!event.key_down)
        return 0;
    // Tab has a character of its own, 9, so this test must precede the character test.
    if (event.virtual_key == VK_TAB && (event.control_key_state & SHIFT_PRESSED))
        return pc_key_bytes(pc_key_code(pc_key::shift_tab, 0), out);
    // Also ahead of the character test, because Alt with a letter usually carries that letter as
    // its character.
    if (alt_alone(event.control_key_state) && alt_code(event) != 0)
        return pc_key_bytes(alt_code(event), out);
    if (event.character != 0) {
        out[0] = event.character;
        return 1;
    }
    pc_key key;
    // Shift, Ctrl or Alt pressed alone ends here with no bytes.
    if (!table_key(event.virtual_key, &key))
        return 0;
    return pc_key_bytes(pc_key_code(key, modifiers_of(event.control_key_state)), out);
}

uint8_t initial_attribute(uint16_t console_attributes)
{
    // An attribute of 0x9F becomes 0x1F; bits above the low byte go too.
    return static_cast<uint8_t>(console_attributes & 0x7F);
}

uint16_t console_attributes(uint8_t attribute)
{
    return static_cast<uint16_t>(attribute & 0x7F);
}
