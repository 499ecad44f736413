#include "format.h"

#include <stdint.h>

namespace {

// Collects the text; what does not fit is counted but dropped.
struct text_sink {
    char* out;
    size_t room;
    size_t length;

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
// first. Every step needs only 32-bit arithmetic, which even a 16-bit
// target does without a runtime library.
struct big_number {
    static constexpr int limb_count = 80;
    uint16_t limbs[limb_count] = {};

    explicit big_number(uint64_t value)
    {
        for (int i = 0; i < 4; ++i)
            limbs[i] = static_cast<uint16_t>(value >> (16 * i));
    }

    void multiply(uint16_t factor)
    {
        uint32_t carry = 0;
        for (uint16_t& limb : limbs) {
            uint32_t product = static_cast<uint32_t>(limb) * factor + carry;
            limb = static_cast<uint16_t>(product);
            carry = product >> 16;
        }
    }

    // Divides in place and returns the remainder.
    uint16_t divide(uint16_t divisor)
    {
        uint32_t remainder = 0;
        for (int i = limb_count - 1; i >= 0; --i) {
            uint32_t current = (remainder << 16) | limbs[i];
            limbs[i] = static_cast<uint16_t>(current / divisor);
            remainder = current % divisor;
        }
        return static_cast<uint16_t>(remainder);
    }

    bool bit(int index) const
    {
        if (index < 0 || index >= 16 * limb_count)
            return false;
        return (limbs[index / 16] >> (index % 16)) & 1;
    }

    bool any_bit_below(int index) const
    {
        for (int i = 0; i < index && i < 16 * limb_count; ++i)
            if (bit(i))
                return true;
        return false;
    }

    bool is_zero() const
    {
        for (uint16_t limb : limbs)
            if (limb)
                return false;
        return true;
    }

    void shift_left(int bits)
    {
        int whole = bits / 16, part = bits % 16;
        for (int i = limb_count - 1; i >= 0; --i) {
            uint32_t high = i - whole >= 0 ? limbs[i - whole] : 0;
            uint32_t low = i - whole - 1 >= 0 ? limbs[i - whole - 1] : 0;
            limbs[i] = static_cast<uint16_t>((high << part) | (low >> (16 - part)));
        }
    }

    void shift_right(int bits)
    {
        int whole = bits / 16, part = bits % 16;
        for (int i = 0; i < limb_count; ++i) {
            uint32_t low = i + whole < limb_count ? limbs[i + whole] : 0;
            uint32_t high = i + whole + 1 < limb_count ? limbs[i + whole + 1] : 0;
            limbs[i] = static_cast<uint16_t>((high << 16 | low) >> part);
        }
    }

    void add_one()
    {
        for (uint16_t& limb : limbs)
            if (++limb != 0)
                return;
    }
};

// The value scaled by 10^precision and rounded to the nearest integer, ties
// to even, worked out exactly from the bits of the double.
big_number scaled_and_rounded(uint64_t mantissa, int exponent, int precision)
{
    big_number number(mantissa);
    for (int i = 0; i < precision; ++i)
        number.multiply(10);
    if (exponent >= 0) {
        number.shift_left(exponent);
        return number;
    }
    int shift = -exponent;
    bool half = number.bit(shift - 1);
    bool beyond_half = number.any_bit_below(shift - 1);
    number.shift_right(shift);
    if (half && (beyond_half || number.bit(0)))
        number.add_one();
    return number;
}

// Fixed-point notation as printf's %.Nf gives it: the exact binary value
// rounded to the nearest, so 1.02f (just below 1.02) shows as 1.02.
void put_fixed(text_sink& sink, double value, int precision)
{
    uint64_t bits = 0;
    __builtin_memcpy(&bits, &value, sizeof bits);
    bool negative = (bits >> 63) != 0;
    int biased_exponent = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    if (negative)
        sink.put('-');
    if (biased_exponent == 0x7FF) {
        sink.put(mantissa ? "nan" : "inf");
        return;
    }
    int exponent = -1074;
    if (biased_exponent != 0) {
        mantissa |= uint64_t(1) << 52;
        exponent = biased_exponent - 1075;
    }
    big_number number = scaled_and_rounded(mantissa, exponent, precision);

    // 2^1024 has 309 digits, and the precision adds at most 17.
    char digits[340];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number.divide(10));
    } while (!number.is_zero() && count < static_cast<int>(sizeof digits));
    while (count <= precision)
        digits[count++] = '0';
    while (count > precision)
        sink.put(digits[--count]);
    if (precision > 0)
        sink.put('.');
    while (count > 0)
        sink.put(digits[--count]);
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
