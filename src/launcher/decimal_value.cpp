/*
 * Reads a decimal number in one pass, stopping at the first character that does not fit; text
 * without digits gives 0.
 */
#include "launcher.h"

static bool is_skipped_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int32_t decimal_value(const char* text)
{
    while (is_skipped_space(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Unsigned arithmetic wraps modulo 2^32 without undefined behaviour.
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + static_cast<uint32_t>(*text - '0');
    // Negated while unsigned, so -2147483648 comes through without signed overflow.
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}
