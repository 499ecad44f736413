// Fuzzes the reading of the count argument against a reference that works
// the digits out in unbounded arithmetic and only then takes 32 bits.
#include "launcher.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The number the digits spell, modulo 2^32, from base-2^32 limbs.
uint32_t low_32_bits(const std::string& digits)
{
    std::vector<uint32_t> limbs{0};
    for (char digit : digits) {
        uint64_t carry = static_cast<uint64_t>(digit - '0');
        for (uint32_t& limb : limbs) {
            uint64_t product = static_cast<uint64_t>(limb) * 10 + carry;
            limb = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry)
            limbs.push_back(static_cast<uint32_t>(carry));
    }
    return limbs[0];
}

int32_t reference_value(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    std::string digits;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
        digits += text[at++];
    uint32_t value = low_32_bits(digits);
    if (negative)
        value = static_cast<uint32_t>(-static_cast<uint64_t>(value));
    return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An argument ends at its first NUL.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();

    int32_t expected = reference_value(text);
    if (decimal_value(text.c_str()) != expected)
        abort();

    const char* argv[] = {"qelt", text.c_str(), nullptr};
    settle_pacing(2, argv);
    int32_t count = expected < 0 ? 0 : expected > 65535 ? 65535 : expected;
    if (timed_pacing != 0 || poll_count != count)
        abort();
    return 0;
}
