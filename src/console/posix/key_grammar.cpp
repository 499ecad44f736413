#include "key_grammar.h"

#include "pc_keys.h"

namespace {

constexpr unsigned char escape = 27;

bool is_parameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(unsigned char c) { return c >= 0x21 && c <= 0x2F; }
bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// A sequence as the grammar reads it, and which key it names.
struct sequence {
    key_state state;
    size_t length;
    enum : uint8_t { other, table_key, byte_key } names;
    pc_key key;
    uint8_t modifiers;  // for a table key; for a byte key, the byte
    size_t longest = 0;
};

sequence incomplete() { return {key_state::incomplete, 0, sequence::other, pc_key::up, 0}; }
sequence no_sequence() { return {key_state::none, 0, sequence::other, pc_key::up, 0}; }
sequence other_key(size_t length) { return {key_state::complete, length, sequence::other, pc_key::up, 0}; }
sequence string_start() { return {key_state::string, 2, sequence::other, pc_key::up, 0}; }

sequence table_key(size_t length, pc_key key, uint8_t modifiers)
{
    return {key_state::complete, length, sequence::table_key, key, modifiers};
}

sequence byte_key(size_t length, unsigned char byte)
{
    return {key_state::complete, length, sequence::byte_key, pc_key::up, byte};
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
    return letter >= 'a' && letter <= 'd' && letter_key(static_cast<unsigned char>(letter - 'a' + 'A'), key);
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
    const int function_keys[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
    for (int i = 0; i < 10; ++i) {
        if (number == function_keys[i]) {
            *key = function_key(i + 1);
            return true;
        }
    }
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

// The parameter bytes as at most three decimal numbers joined by ';'.
// Returns how many there are, or -1 when the bytes are anything else.
int read_numbers(const unsigned char* bytes, size_t count, int numbers[3])
{
    int found = 0;
    size_t at = 0;
    while (at < count) {
        if (found == 3 || !is_digit(bytes[at]))
            return -1;
        int value = 0;
        for (; at < count && is_digit(bytes[at]); ++at)
            value = value < 1000 ? value * 10 + (bytes[at] - '0') : value;
        numbers[found++] = value;
        if (at < count && bytes[at++] != ';')
            return -1;
        if (at == count && bytes[count - 1] == ';')
            return -1;
    }
    return found;
}

// A modifier parameter holds the modifier bits plus one; Meta (8) is not a
// PC modifier.
bool modifier_bits(int parameter, uint8_t* modifiers)
{
    if (parameter < 1 || parameter > 16)
        return false;
    *modifiers = static_cast<uint8_t>((parameter - 1) & 7);
    return true;
}

// xterm's modifyOtherKeys: CSI 27 ; modifiers ; key ~. As with kitty's
// keys, SPACE and ENTER with no modifier but Shift give their byte.
sequence modified_other_key(size_t length, int modifiers, int key)
{
    bool plain = modifiers >= 1 && ((modifiers - 1) & ~1) == 0;
    if (plain && (key == 32 || key == 13))
        return byte_key(length, static_cast<unsigned char>(key));
    return other_key(length);
}

// Which key a complete CSI names: the forms of xterm and those that follow
// it (CSI A-D, H, F, P-S; CSI 1;m and a letter; CSI n ~ and CSI n;m ~), of
// rxvt (CSI n ^, CSI a-d) and Shift+Tab (CSI Z).
sequence csi_key(size_t length, const unsigned char* parameters, size_t parameter_count, unsigned char final)
{
    int numbers[3] = {0, 0, 0};
    int count = read_numbers(parameters, parameter_count, numbers);
    uint8_t modifiers = 0;
    pc_key key;
    if (final == '~' && count == 3)
        return numbers[0] == 27 ? modified_other_key(length, numbers[1], numbers[2]) : other_key(length);
    if (letter_key(final, &key)) {
        if (count == 0)
            return table_key(length, key, 0);
        if (count == 2 && numbers[0] == 1 && modifier_bits(numbers[1], &modifiers))
            return table_key(length, key, modifiers);
        return other_key(length);
    }
    if (count == 0 && rxvt_arrow(final, &key))
        return table_key(length, key, with_shift);
    if (count == 0 && final == 'Z')
        return table_key(length, pc_key::shift_tab, 0);
    if (final == '~' && count >= 1 && numbered_key(numbers[0], &key, &modifiers)) {
        uint8_t more = 0;
        if (count == 1 || modifier_bits(numbers[1], &more))
            return table_key(length, key, static_cast<uint8_t>(modifiers | more));
    }
    if (final == '^' && count == 1 && numbered_key(numbers[0], &key, &modifiers))
        return table_key(length, key, static_cast<uint8_t>(modifiers | with_ctrl));
    return other_key(length);
}

// ESC [ [ and one more byte: the Linux console's F1-F5 are A-E.
sequence linux_function_key(const unsigned char* bytes, size_t count)
{
    if (count < 4)
        return incomplete();
    if (!is_final(bytes[3]))
        return no_sequence();
    if (bytes[3] >= 'A' && bytes[3] <= 'E')
        return table_key(4, function_key(bytes[3] - 'A' + 1), 0);
    return other_key(4);
}

// The keyboard protocol of kitty: CSI key[:alternates] ; modifiers[:event]
// [; text] u. Only SPACE and ENTER (the main one or the keypad's) give a
// byte, and only when pressed or repeated (event 1 or 2, or none given)
// with no modifier but Shift and the locks.
sequence kitty_key(size_t length, const unsigned char* parameters, size_t parameter_count)
{
    int fields[3] = {0, 1, 1};  // key, modifiers, event
    int field = 0;
    bool in_key_alternates = false;
    for (size_t at = 0; at < parameter_count; ++at) {
        unsigned char c = parameters[at];
        if (c == ';') {
            if (field == 0)
                field = 1;
            else
                break;  // the text: it names nothing more
            in_key_alternates = false;
            fields[1] = at + 1 < parameter_count && is_digit(parameters[at + 1]) ? 0 : 1;
        } else if (c == ':') {
            if (field == 0)
                in_key_alternates = true;
            else if (field == 1) {
                field = 2;
                fields[2] = 0;
            } else {
                return other_key(length);
            }
        } else if (is_digit(c)) {
            if (in_key_alternates)
                continue;
            int& value = fields[field];
            value = value < 100000 ? value * 10 + (c - '0') : value;
        } else {
            return other_key(length);
        }
    }
    constexpr int shift_and_locks = 1 | 64 | 128;
    bool plain = fields[1] >= 1 && ((fields[1] - 1) & ~shift_and_locks) == 0;
    bool pressed = fields[2] == 1 || fields[2] == 2;
    constexpr int keypad_enter = 57414;
    if (plain && pressed && fields[0] == 32)
        return byte_key(length, 32);
    if (plain && pressed && (fields[0] == 13 || fields[0] == keypad_enter))
        return byte_key(length, 13);
    return other_key(length);
}

// ESC [ M is st's Ctrl+Delete, and the start of an X10 mouse report, whose
// three raw bytes arrive with it: the button, 32 and up, then the column
// and the row, each 33 and up (counted from 1), or 0 where xterm has no
// byte for a far one. Behind anything else, ESC [ M is the key, and what
// follows it is keys: no SPACE or CR can be a column or a row.
bool is_coordinate(unsigned char c) { return c >= 33 || c == 0; }

sequence mouse_report_or_key(const unsigned char* bytes, size_t count)
{
    constexpr size_t report_length = 6;
    bool may_be_report = (count < 4 || bytes[3] >= 32) && (count < 5 || is_coordinate(bytes[4]))
        && (count < 6 || is_coordinate(bytes[5]));
    sequence found = other_key(count >= report_length && may_be_report ? report_length : 3);
    found.longest = may_be_report ? report_length : 3;
    return found;
}

sequence read_csi(const unsigned char* bytes, size_t count)
{
    if (count >= 3 && bytes[2] == '[')
        return linux_function_key(bytes, count);
    if (count >= 3 && bytes[2] == 'M')
        return mouse_report_or_key(bytes, count);
    size_t at = 2;
    while (at < count && is_parameter(bytes[at]))
        ++at;
    size_t parameters_end = at;
    // rxvt ends its shifted keys in '$', an intermediate byte: CSI n $.
    if (at < count && bytes[at] == '$' && at > 2) {
        bool digits_only = true;
        for (size_t i = 2; i < at; ++i)
            digits_only = digits_only && is_digit(bytes[i]);
        pc_key key;
        uint8_t modifiers = with_shift;
        int numbers[3];
        if (digits_only)
            return read_numbers(bytes + 2, at - 2, numbers) == 1 && numbered_key(numbers[0], &key, &modifiers)
                ? table_key(at + 1, key, modifiers)
                : other_key(at + 1);
    }
    while (at < count && is_intermediate(bytes[at]))
        ++at;
    if (at == count)
        return incomplete();
    if (!is_final(bytes[at]))
        return no_sequence();
    if (at > parameters_end)
        return other_key(at + 1);
    if (bytes[at] == 'u')
        return kitty_key(at + 1, bytes + 2, parameters_end - 2);
    return csi_key(at + 1, bytes + 2, parameters_end - 2, bytes[at]);
}

// ESC O and one byte: xterm's application-mode arrows, Home, End and F1-F4,
// rxvt's Ctrl+arrows (a-d) and the keypad's ENTER (M).
sequence read_ss3(const unsigned char* bytes, size_t count)
{
    if (count < 3)
        return incomplete();
    unsigned char c = bytes[2];
    if (c < 0x21 || c > 0x7E)
        return no_sequence();
    pc_key key;
    if (letter_key(c, &key))
        return table_key(3, key, 0);
    if (rxvt_arrow(c, &key))
        return table_key(3, key, with_ctrl);
    if (c == 'M')
        return byte_key(3, 13);
    return other_key(3);
}

sequence read_sequence(const unsigned char* bytes, size_t count, bool alt_allowed);

// ESC before a complete CSI or SS3: the same key with Alt.
sequence read_alt(const unsigned char* bytes, size_t count)
{
    if (count < 3)
        return incomplete();
    if (bytes[2] != '[' && bytes[2] != 'O')
        return no_sequence();
    // Alt with st's Ctrl+Delete; a mouse report never comes with Alt.
    if (count >= 4 && bytes[2] == '[' && bytes[3] == 'M')
        return other_key(4);
    sequence inner = read_sequence(bytes + 1, count - 1, false);
    if (inner.state != key_state::complete)
        return inner;
    inner.length += 1;
    inner.longest = 0;
    if (inner.names == sequence::table_key)
        inner.modifiers |= with_alt;
    return inner;
}

// A string's introducer alone may be Alt with that key, and so may one
// before a SPACE, a CR or another control byte: a string may begin where
// a printable byte comes behind its introducer, as in a terminal's
// replies. Whether it is one is the reader's to say, by its end.
sequence read_string_start(const unsigned char* bytes, size_t count)
{
    if (count < 3)
        return incomplete();
    return bytes[2] >= 0x21 && bytes[2] <= 0x7E ? string_start() : no_sequence();
}

sequence read_sequence(const unsigned char* bytes, size_t count, bool alt_allowed)
{
    if (count < 2)
        return incomplete();
    switch (bytes[1]) {
    case '[': return read_csi(bytes, count);
    case 'O': return read_ss3(bytes, count);
    case escape: return alt_allowed ? read_alt(bytes, count) : no_sequence();
    case ']': case 'P': case 'X': case '^': case '_': return read_string_start(bytes, count);
    case '\\': return other_key(2);  // ST, the end of a string
    default: return no_sequence();
    }
}

// A character beyond ASCII: a lead byte C2-F4 and its continuation bytes,
// the second of them within the range that keeps the encoding shortest and
// below U+110000.
terminal_key read_utf8(const unsigned char* bytes, size_t count)
{
    terminal_key none = {key_state::none, 0, 0, 0, {0, 0}};
    unsigned char lead = bytes[0];
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0xC2 || lead > 0xF4)
        return none;
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (size_t at = 1; at < length && at < count; ++at) {
        if (bytes[at] < (at == 1 ? low : 0x80) || bytes[at] > (at == 1 ? high : 0xBF))
            return none;
    }
    if (count < length)
        return {key_state::incomplete, 0, 0, 0, {0, 0}};
    return {key_state::complete, length, length, 1, {lead, 0}};
}

}  // namespace

terminal_key decode_key(const unsigned char* bytes, size_t count)
{
    if (count == 0)
        return {key_state::none, 0, 0, 0, {0, 0}};
    if (bytes[0] != escape)
        return read_utf8(bytes, count);
    sequence found = read_sequence(bytes, count, true);
    size_t longest = found.longest > found.length ? found.longest : found.length;
    terminal_key key = {found.state, found.length, longest, 0, {0, 0}};
    if (found.state != key_state::complete)
        return key;
    if (found.names == sequence::table_key) {
        key.count = 2;
        key.bytes[1] = pc_key_code(found.key, found.modifiers);
    } else if (found.names == sequence::byte_key) {
        key.count = 1;
        key.bytes[0] = found.modifiers;
    }
    return key;
}
