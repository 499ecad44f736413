// The helpers' command line: hexadecimal numbers and a file name, read from
// the program segment prefix.
#pragma once

#include <stdint.h>

namespace helper {

// The command line's text from 81h, its length at 80h.
inline const volatile char* tail()
{
    return reinterpret_cast<const volatile char*>(0x81);
}

inline uint8_t tail_length()
{
    return *reinterpret_cast<const volatile uint8_t*>(0x80);
}

// Reads words of the command line one after the other.
struct words {
    uint8_t at = 0;

    bool skip_blanks()
    {
        while (at < tail_length() && (tail()[at] == ' ' || tail()[at] == '\t'))
            ++at;
        return at < tail_length() && tail()[at] != '\r';
    }

    // The next word as a hexadecimal number; false when none is left.
    bool next_hex(uint16_t* value)
    {
        if (!skip_blanks())
            return false;
        *value = 0;
        for (; at < tail_length() && tail()[at] != ' ' && tail()[at] != '\r'; ++at) {
            char c = tail()[at];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
            *value = static_cast<uint16_t>(*value * 16 + (digit & 15));
        }
        return true;
    }

    // The next word as a NUL-ended text in out.
    bool next_word(char* out, uint8_t room)
    {
        if (!skip_blanks())
            return false;
        uint8_t length = 0;
        for (; at < tail_length() && tail()[at] != ' ' && tail()[at] != '\r' && length + 1 < room; ++at)
            out[length++] = tail()[at];
        out[length] = '\0';
        return true;
    }
};

}  // namespace helper
