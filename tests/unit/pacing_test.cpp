/*
 * Checks how the first command-line argument becomes the pacing settings, in two stages. The
 * number parser is tested alone first, wrap-around included; then settle_pacing is run on a built
 * argument vector and its results are read from the globals timed_pacing and poll_count. The
 * second table relies on the parsing rules fixed by the first.
 */
#include "launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct decimal_case {
    const char* text;
    int32_t value;
};

TEST(DecimalValue, ReadsTheLeadingNumberWithWrapAround)
{
    // Digits count modulo 2^32, read as signed: 4294967301 is 2^32 + 5 and gives 5. A minus
    // negates the wrapped value, so -4294967295 gives 1.
    const decimal_case cases[] = {
        {"", 0},
        {"5", 5},
        {"010", 10},
        {"12abc", 12},
        {"5.9", 5},
        {"0x10", 0},
        {"abc", 0},
        {"+5", 5},
        {"-1", -1},
        {"+", 0},
        {"-", 0},
        {"+-5", 0},
        {"--5", 0},
        {"- 5", 0},
        {" \t\n\v\f\r42", 42},
        {"\x1c" "42", 0},  // only the six classic white-space bytes are skipped
        {"\xa0" "42", 0},
        {"2147483647", 2147483647},
        {"2147483648", INT32_MIN},
        {"-2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967301", 5},
        {"-4294967295", 1},
        {"99999999999999999999", 1661992959},
    };
    for (const decimal_case& c : cases)
        EXPECT_EQ(decimal_value(c.text), c.value) << '"' << c.text << '"';

    // A megabyte of digits: (10^1048566 - 1) / 9 * 10^10 + 2065549522 is
    // 1234 modulo 2^32 (worked out in unbounded arithmetic).
    std::string megabyte = std::string(1048566, '1') + "2065549522";
    EXPECT_EQ(decimal_value(megabyte.c_str()), 1234);
    EXPECT_EQ(decimal_value(("-" + megabyte).c_str()), -1234);
}

struct pacing_case {
    std::vector<std::string> arguments;
    // 1 when there is no argument at all; a first argument that is no number, such as "abc", still
    // gives 0.
    int16_t timed;
    uint16_t count;
};

TEST(SettlePacing, FirstArgumentGivesTheCountWithinItsRange)
{
    // The limit to 0..65535 applies after the wrap: 2147483647 is cut to 65535, but 2147483648 has
    // already become negative and gives 0.
    const pacing_case cases[] = {
        {{}, 1, 0},
        {{"5"}, 0, 5},
        {{"5", "7"}, 0, 5},
        {{"abc", "7"}, 0, 0},
        {{"0"}, 0, 0},
        {{"-1"}, 0, 0},
        {{"-2147483648"}, 0, 0},
        {{"65535"}, 0, 65535},
        {{"65536"}, 0, 65535},
        {{"2147483647"}, 0, 65535},
        {{"2147483648"}, 0, 0},   // wraps to a negative number
        {{"4294967295"}, 0, 0},   // wraps to -1
        {{"4294967301"}, 0, 5},   // wraps past 2^32
        {{"   5"}, 0, 5},
        {{"5 7"}, 0, 5},
    };
    for (const pacing_case& c : cases) {
        std::vector<const char*> argv{"qelt"};
        // Taken by reference because argv keeps pointers into these strings; a copy per turn would
        // leave them dangling.
        for (const std::string& argument : c.arguments)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        // No case expects 7, so a global that settle_pacing failed to set would show up.
        timed_pacing = 7;
        poll_count = 7;
        // The count leaves out the closing null pointer but includes the program name, so {"5",
        // "7"} gives 3.
        settle_pacing(static_cast<int16_t>(argv.size() - 1), argv.data());
        std::string name = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(timed_pacing, c.timed) << name;
        EXPECT_EQ(poll_count, c.count) << name;
    }
}

}  // namespace
