#include "format.h"

#include <stdint.h>

namespace {

// Collects the text; what does not fit is counted but dropped. One call
// site per character costs less than the test of room copied into each.
struct text_sink {
    char* out;
    size_t room;
    size_t length;

#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void put(char c)
    {
        if (length + 1 < room)
            out[length] = c;
        ++length;
    }
    void put(const char* text)
    {
        while (*text)
            put(*text++);
    }
};

void put_unsigned(text_sink& sink, uint32_t value)
{
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        sink.put(digits[--count]);
}

void put_signed(text_sink& sink, int32_t value)
{
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        sink.put('-');
        magnitude = 0u - magnitude;
    }
    put_unsigned(sink, magnitude);
}

// An unsigned integer of up to 1280 bits in 16-bit limbs, least significant
// first; limbs from `used` on are zero, so small values cost little. Every
// step needs only 32-bit arithmetic, which even a 16-bit target does
// without a runtime library.
struct big_number {
    static constexpr int limb_count = 80;
    uint16_t limbs[limb_count];
    int used = 0;

    // From four limbs, least significant first.
    explicit big_number(const uint16_t (&value)[4])
    {
        for (int i = 0; i < 4; ++i)
            limbs[i] = value[i];
        used = 4;
        while (used > 0 && limbs[used - 1] == 0)
            --used;
    }

    void multiply(uint16_t factor)
    {
        uint32_t carry = 0;
        for (int i = 0; i < used; ++i) {
            uint32_t product = static_cast<uint32_t>(limbs[i]) * factor + carry;
            limbs[i] = static_cast<uint16_t>(product);
            carry = product >> 16;
        }
        if (carry != 0)
            limbs[used++] = static_cast<uint16_t>(carry);
    }

    // Divides in place and returns the remainder.
    uint16_t divide(uint16_t divisor)
    {
        uint32_t remainder = 0;
        for (int i = used - 1; i >= 0; --i) {
            uint32_t current = (remainder << 16) | limbs[i];
            limbs[i] = static_cast<uint16_t>(current / divisor);
            remainder = current % divisor;
        }
        while (used > 0 && limbs[used - 1] == 0)
            --used;
        return static_cast<uint16_t>(remainder);
    }

    void add_one()
    {
        for (int i = 0; i < used; ++i)
            if (++limbs[i] != 0)
                return;
        limbs[used++] = 1;
    }
};

// The value mantissa * 2^exponent scaled by 10^precision and rounded to the
// nearest integer, ties to even, worked out exactly. Powers of two go in
// steps of at most 15 bits, the most a limb's factor or divisor can hold.
big_number scaled_and_rounded(const uint16_t (&mantissa)[4], int exponent, int precision)
{
    big_number number(mantissa);
    for (int i = 0; i < precision; ++i)
        number.multiply(10);
    for (int bits; exponent > 0; exponent -= bits) {
        bits = exponent < 15 ? exponent : 15;
        number.multiply(static_cast<uint16_t>(1u << bits));
    }
    // The bits shifted out: the highest of them (half) and whether any
    // below it was set (beyond_half).
    bool half = false, beyond_half = false;
    for (int bits; exponent < 0; exponent += bits) {
        bits = -exponent < 15 ? -exponent : 15;
        uint16_t shifted_out = number.divide(static_cast<uint16_t>(1u << bits));
        beyond_half = beyond_half || half || (shifted_out & ((1u << (bits - 1)) - 1)) != 0;
        half = (shifted_out >> (bits - 1)) & 1;
    }
    if (half && (beyond_half || (number.used > 0 && (number.limbs[0] & 1))))
        number.add_one();
    return number;
}

// Fixed-point notation as printf's %.Nf gives it: the exact binary value
// rounded to the nearest, so 1.02f (just below 1.02) shows as 1.02.
void put_fixed(text_sink& sink, double value, int precision)
{
    // The double's bits in 16-bit pieces, least significant first, so that
    // no step needs 64-bit arithmetic: sign, 11 bits of exponent, 52 of
    // mantissa.
    uint16_t mantissa[4];
    __builtin_memcpy(mantissa, &value, sizeof mantissa);
    bool negative = mantissa[3] >> 15;
    int biased_exponent = (mantissa[3] >> 4) & 0x7FF;
    mantissa[3] &= 0xF;
    if (negative)
        sink.put('-');
    if (biased_exponent == 0x7FF) {
        sink.put(mantissa[0] | mantissa[1] | mantissa[2] | mantissa[3] ? "nan" : "inf");
        return;
    }
    int exponent = -1074;
    if (biased_exponent != 0) {
        mantissa[3] |= 0x10;
        exponent = biased_exponent - 1075;
    }
    big_number number = scaled_and_rounded(mantissa, exponent, precision);

    // 2^1024 has 309 digits, and the precision adds at most 17.
    char digits[330];
    int count = 0;
    while (number.used > 0 || count <= precision)
        digits[count++] = static_cast<char>('0' + number.divide(10));
    while (count > 0) {
        if (count-- == precision)
            sink.put('.');
        sink.put(digits[count]);
    }
}

}  // namespace

size_t format_into(char* out, size_t room, const char* format, va_list arguments)
{
    text_sink sink = {out, room, 0};
    for (const char* at = format; *at; ++at) {
        if (*at != '%') {
            sink.put(*at);
            continue;
        }
        const char* conversion = at + 1;
        int precision = -1;
        if (*conversion == '.') {
            precision = 0;
            for (++conversion; *conversion >= '0' && *conversion <= '9'; ++conversion)
                precision = precision * 10 + (*conversion - '0');
        }
        switch (*conversion) {
        case '%':
            sink.put('%');
            break;
        case 's': {
            const char* text = va_arg(arguments, const char*);
            sink.put(text ? text : "(null)");
            break;
        }
        case 'i':
        case 'd':
            put_signed(sink, va_arg(arguments, int));
            break;
        case 'u':
            put_unsigned(sink, va_arg(arguments, unsigned));
            break;
        case 'f':
            put_fixed(sink, va_arg(arguments, double), precision < 0 ? 6 : precision > 17 ? 17 : precision);
            break;
        default:
            // Not one of ours: the text as it stands, percent sign included.
            for (const char* c = at; c <= conversion && *c; ++c)
                sink.put(*c);
            if (!*conversion)
                --conversion;
            break;
        }
        at = conversion;
    }
    if (room > 0)
        out[sink.length < room ? sink.length : room - 1] = '\0';
    return sink.length < room ? sink.length : (room > 0 ? room - 1 : 0);
}

size_t format_text(char* out, size_t room, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    size_t length = format_into(out, room, format, arguments);
    va_end(arguments);
    return length;
}
