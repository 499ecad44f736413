/*
 * Recognises the escape sequence at the head of the waiting bytes and turns it into a PC key code.
 * The second byte picks the matcher: O leads to the three-byte forms, [ to the parser of numbers
 * and final byte, which share the letter tables. Each matcher answers incomplete when the bytes
 * run out while still fitting, so a caller can wait for more, and none at the first byte that
 * cannot fit. Nothing is kept between calls: the same bytes are matched again from the start once
 * more have come.
 */
#include "terminal_keys.h"

#include "pc_keys.h"

namespace {

constexpr unsigned char escape = 27;

key_sequence incomplete() { return {sequence_match::incomplete, 0, 0}; }
key_sequence no_sequence() { return {sequence_match::none, 0, 0}; }

key_sequence complete(size_t length, pc_key key, uint8_t modifiers)
{
    return {sequence_match::complete, static_cast<uint8_t>(length), pc_key_code(key, modifiers)};
}

// The keys that a final letter names: arrows, Home, End and F1-F4.
bool letter_key(unsigned char letter, pc_key* key)
{
    switch (letter) {
    case 'A': *key = pc_key::up; return true;
    case 'B': *key = pc_key::down; return true;
    case 'C': *key = pc_key::right; return true;
    case 'D': *key = pc_key::left; return true;
    case 'H': *key = pc_key::home; return true;
    case 'F': *key = pc_key::end; return true;
    case 'P': *key = pc_key::f1; return true;
    case 'Q': *key = pc_key::f2; return true;
    case 'R': *key = pc_key::f3; return true;
    case 'S': *key = pc_key::f4; return true;
    default: return false;
    }
}

// rxvt's lower-case arrows: a-d are Up, Down, Right, Left.
bool rxvt_arrow(unsigned char letter, pc_key* key)
{
    if (letter < 'a' || letter > 'd')
        return false;
    // Upper-cased to share the table above: 'b' becomes 'B', which is Down.
    return letter_key(static_cast<unsigned char>(letter - 'a' + 'A'), key);
}

// The keys of CSI n ~. Numbers 25 to 34 are the shifted F3-F10 of rxvt and
// the Linux console.
bool numbered_key(int number, pc_key* key, uint8_t* modifiers)
{
    switch (number) {
    case 1: case 7: *key = pc_key::home; return true;
    case 2: *key = pc_key::insert; return true;
    case 3: *key = pc_key::del; return true;
    case 4: case 8: *key = pc_key::end; return true;
    case 5: *key = pc_key::page_up; return true;
    case 6: *key = pc_key::page_down; return true;
    case 23: *key = pc_key::f11; return true;
    case 24: *key = pc_key::f12; return true;
    default: break;
    }
    // The position gives the key, because the numbers skip 16: 17 stands at index 5 and is F6.
    const int function_keys[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
    for (int i = 0; i < 10; ++i) {
        if (number == function_keys[i]) {
            *key = function_key(i + 1);
            return true;
        }
    }
    // These start at F3 and skip 27 and 30: 31 stands at index 4 and is F7.
    const int shifted_keys[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 8; ++i) {
        if (number == shifted_keys[i]) {
            *key = function_key(i + 3);
            *modifiers |= with_shift;
            return true;
        }
    }
    return false;
}

// ESC O and one letter.
key_sequence match_ss3(const unsigned char* bytes, size_t count)
{
    if (count < 3)
        return incomplete();
    pc_key key;
    if (letter_key(bytes[2], &key))
        return complete(3, key, 0);
    // After ESC O a lower-case arrow means Ctrl; after ESC [ the same letter means Shift.
    if (rxvt_arrow(bytes[2], &key))
        return complete(3, key, with_ctrl);
    return no_sequence();
}

// ESC [ [ and A-E: the Linux console's F1-F5.
key_sequence match_linux_function_key(const unsigned char* bytes, size_t count)
{
    if (count < 4)
        return incomplete();
    if (bytes[3] >= 'A' && bytes[3] <= 'E')
        return complete(4, function_key(bytes[3] - 'A' + 1), 0);
    return no_sequence();
}

// ESC [, then at most two numbers of at most two digits joined by ';', then
// the final byte.
key_sequence match_csi(const unsigned char* bytes, size_t count)
{
    // Looked at before the loop, which would take the second [ for an unknown final byte.
    if (count >= 3 && bytes[2] == '[')
        return match_linux_function_key(bytes, count);
    // -1 marks a number that was not given, as distinct from a typed 0.
    int numbers[2] = {-1, -1};
    int which = 0, digits = 0;
    for (size_t at = 2; at < count; ++at) {
        unsigned char c = bytes[at];
        if (c >= '0' && c <= '9') {
            // Two digits at most keep a sequence within 8 bytes, as in ESC [ 2 4 ; 1 0 ~, and the
            // numbers below 100.
            if (++digits > 2)
                return no_sequence();
            numbers[which] = (numbers[which] < 0 ? 0 : numbers[which] * 10) + (c - '0');
            continue;
        }
        if (c == ';') {
            if (which == 1 || numbers[0] < 0)
                return no_sequence();
            which = 1;
            digits = 0;
            continue;
        }
        // The final byte. A modifier parameter m holds the modifier bits
        // plus one; Meta (8) is not a PC modifier.
        int parameter = numbers[1];
        // Also refuses a ';' with no number after it, which leaves -1 here.
        if (which == 1 && (parameter < 1 || parameter > 16))
            return no_sequence();
        // For example 5 gives 4, and 13 gives 12, of which the mask keeps the same 4.
        uint8_t modifiers = which == 1 ? static_cast<uint8_t>((parameter - 1) & 7) : 0;
        size_t length = at + 1;
        pc_key key;
        if (letter_key(c, &key)) {
            // A letter key takes either no modifier or exactly 1 before the ';': ESC [ A and ESC [
            // 1 ; 5 A pass, ESC [ 1 A and ESC [ 2 ; 5 A do not.
            if (numbers[0] > 1 || (numbers[0] == 1) != (which == 1))
                return no_sequence();
            return complete(length, key, modifiers);
        }
        if (rxvt_arrow(c, &key) && numbers[0] < 0)
            return complete(length, key, with_shift);
        if (c == '~' || ((c == '$' || c == '^') && which == 0)) {
            // May already add Shift, so the final byte's modifier is joined to it: ESC [ 25 ^ is
            // F3 with Shift and Ctrl.
            if (!numbered_key(numbers[0], &key, &modifiers))
                return no_sequence();
            if (c == '$')
                modifiers |= with_shift;
            if (c == '^')
                modifiers |= with_ctrl;
            return complete(length, key, modifiers);
        }
        return no_sequence();
    }
    // Only digits and ';' so far, or nothing after ESC [, so the final byte may still come.
    return incomplete();
}

}  // namespace

key_sequence match_key_sequence(const unsigned char* bytes, size_t count)
{
    if (count == 0 || bytes[0] != escape)
        return no_sequence();
    if (count < 2)
        return incomplete();
    if (bytes[1] == 'O')
        return match_ss3(bytes, count);
    if (bytes[1] == '[')
        return match_csi(bytes, count);
    return no_sequence();
}

size_t hand_on_key(const unsigned char* waiting, size_t count, unsigned char out[2], size_t* out_count)
{
    // An incomplete sequence is not waited for here: its ESC goes out as a key of its own, and the
    // bytes after it are left for later calls. The count must be at least 1, as the first byte is
    // read whenever no sequence is complete.
    key_sequence sequence = match_key_sequence(waiting, count);
    if (sequence.match == sequence_match::complete) {
        out[0] = 0;
        out[1] = sequence.code;
        *out_count = 2;
        return sequence.length;
    }
    out[0] = waiting[0];
    *out_count = 1;
    return 1;
}
