#include "expectations.h"
#include "test_console.h"

#include "launcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

namespace tc = test_console;

namespace {

struct span {
    int row;
    int first_column;
    std::string text;
    int attribute;  // -1: white on the initial background
};

// The prompt screen as it must stand, row by row; every other cell of rows
// 1 to 9 is a blank in the initial colours.
std::vector<span> prompt_spans()
{
    return {
        {3, 1, "QELT ", -1},
        {3, 6, "v1.02", 0x07},
        {3, 11, expect::attribution, 0x08},
        {5, 1, "   [SPACE]  ", 0x0B},
        {5, 13, "Stop execution.", 0x07},
        {6, 1, "   [ENTER]  ", 0x0B},
        {6, 13, "Execute immediately.", 0x07},
    };
}

struct prompt_case {
    const char* name;
    int width;
    uint8_t cell_under_cursor;
    std::vector<std::string> arguments;
};

TEST(PromptScreen, StandsCellByCellAsTheRowTableSays)
{
    const prompt_case cases[] = {
        {"80 columns, grey on black", 80, 0x07, {}},
        {"40 columns, grey on black", 40, 0x07, {"5"}},
        {"80 columns, white on blue", 80, 0x1F, {}},
        {"40 columns, white on blue", 40, 0x1F, {"abc"}},
        {"blinking white on blue", 80, 0x9F, {"0"}},
        {"blinking yellow on red, 40 columns", 40, 0xCE, {}},
    };
    for (const prompt_case& c : cases) {
        SCOPED_TRACE(c.name);
        tc::reset({c.width, c.cell_under_cursor, tc::stdout_to::screen});
        tc::run(c.arguments);
        const uint8_t initial = c.cell_under_cursor & 0x7F;
        std::vector<std::vector<tc::cell>> expected(
            10, std::vector<tc::cell>(static_cast<size_t>(c.width + 1), tc::cell{' ', initial}));
        for (const span& s : prompt_spans()) {
            uint8_t attribute = s.attribute < 0 ? static_cast<uint8_t>((initial & 0x70) | 15)
                                                : static_cast<uint8_t>(s.attribute);
            for (size_t i = 0; i < s.text.size(); ++i)
                expected[static_cast<size_t>(s.row)][s.first_column + i] = {s.text[i], attribute};
        }
        for (int row = 1; row <= 9; ++row) {
            for (int column = 1; column <= c.width; ++column) {
                tc::cell want = expected[static_cast<size_t>(row)][static_cast<size_t>(column)];
                tc::cell got = tc::at(row, column);
                EXPECT_EQ(got.character, want.character) << "row " << row << ", column " << column;
                EXPECT_EQ(got.attribute, want.attribute) << "row " << row << ", column " << column;
            }
        }
    }
}

TEST(PromptScreen, HandsOverAtRowTenInLightGreyOnBlack)
{
    tc::reset({80, 0x1F, tc::stdout_to::screen});
    tc::arrive_before_poll(0, " ");
    tc::run({"0"});
    // The stop ending's message stands two rows below the countdown row.
    EXPECT_EQ(tc::row_text(12).substr(0, 25), "BBS execution terminated.");
    EXPECT_EQ(tc::row_text(10), std::string(80, ' '));
    EXPECT_EQ(tc::at(10, 1).attribute, 0x1F);
}

struct redirected_case {
    const char* name;
    int width;
    const char* key;
    int16_t status;
    const char* message;
};

// With standard output away from the screen, no line break reaches it: the
// texts stand one behind the other from row 1, wrapping at the right edge.
TEST(PromptScreen, RunsOnWithoutLineBreaksWhenStdoutIsNotTheScreen)
{
    const redirected_case cases[] = {
        {"80 columns, run out", 80, "", 0, "Executing BBS setup..."},
        {"40 columns, run out", 40, "", 0, "Executing BBS setup..."},
        {"40 columns, SPACE at the third step", 40, " ", 1, "BBS execution terminated."},
    };
    for (const redirected_case& c : cases) {
        SCOPED_TRACE(c.name);
        tc::reset({c.width, 0x1F, tc::stdout_to::file});
        if (c.key[0])
            tc::arrive_before_poll(2, c.key);
        EXPECT_EQ(tc::run({"0"}), c.status);

        std::string numbers = c.status == 0 ? "10 9 8 7 6 5 4 3 2 1 0 " : "10 9 ";
        std::string expected = expect::run_on_prompt + numbers + c.message;
        std::string shown;
        for (int row = 1; row * c.width <= static_cast<int>(expected.size()) + c.width; ++row)
            shown += tc::row_text(row);
        EXPECT_EQ(shown.substr(0, expected.size()), expected);
        EXPECT_EQ(shown.find_first_not_of(' ', expected.size()), std::string::npos);
        // The message is in its colour, right behind the last number.
        size_t at = expected.size() - std::string(c.message).size();
        tc::cell first = tc::at(static_cast<int>(at) / c.width + 1, static_cast<int>(at) % c.width + 1);
        EXPECT_EQ(first.attribute, c.status == 0 ? 0x03 : 0x0E);

        EXPECT_EQ(tc::stdout_bytes(), expect::run_line_breaks);
    }
}

}  // namespace

namespace {

// The banner's version and the project's (which the package carries) are
// one: major.minor shows as "v<major>.<minor, two digits>".
TEST(ProgramVersion, IsTheProjectVersionAsTheBannerShowsIt)
{
    char shown[16];
    snprintf(shown, sizeof shown, "v%.2f", static_cast<double>(program_version));
    char project[16];
    snprintf(project, sizeof project, "v%d.%02d", QELT_VERSION_MAJOR, QELT_VERSION_MINOR);
    EXPECT_STREQ(shown, project);
    EXPECT_STREQ(shown, "v1.02");
    uint32_t bits = 0;
    memcpy(&bits, &program_version, sizeof bits);
    EXPECT_EQ(bits, 0x3F828F5Cu);
}

}  // namespace
