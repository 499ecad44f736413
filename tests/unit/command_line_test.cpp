/*
 * Checks how a command line is cut into arguments, through split() and once directly with too
 * little room for them all, and how the program's own name is skipped, comparing each result with
 * fixed values.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& text)
{
    // No argument comes out empty, so n characters make at most n arguments of one character and
    // its NUL: 2n bytes hold them all.
    std::vector<char> storage(2 * text.size() + 2);
    const char* arguments[64];
    int16_t count = split_command_line(text.c_str(), storage.data(), storage.size(), arguments, 63);
    std::vector<std::string> result;
    for (int16_t i = 0; i < count && i < 63; ++i)
        result.push_back(arguments[i]);
    // The null stands behind the last listed argument, or in the last slot when more than 63 were
    // counted.
    EXPECT_EQ(arguments[count < 63 ? count : 63], nullptr);
    return result;
}

struct split_case {
    const char* text;
    std::vector<std::string> arguments;
};

TEST(SplitCommandLine, FollowsTheQuotingRules)
{
    // A backslash counts only before a quote: in the last case the first one stays, the second
    // makes the quote plain text, and the quote after x opens an empty argument, which is dropped.
    const split_case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"5", {"5"}},
        {" 5 7", {"5", "7"}},
        {"5\t\t7\r", {"5", "7"}},
        {"5\r7", {"5", "7"}},
        {"\"   5\"", {"   5"}},
        {"\"5 7\"", {"5 7"}},
        {"\"5\t7\"", {"5\t7"}},
        {"\"\"", {}},
        {"\"\" 5", {"5"}},
        {"\"\"5", {"5"}},
        {"ab\"cd\"ef", {"ab", "cd", "ef"}},
        {"\"unended quote", {"unended quote"}},
        {"a\\\"b", {"a\"b"}},
        {"\\\"", {"\""}},
        {"\"a \\\" b\"", {"a \" b"}},
        {"a\\b", {"a\\b"}},
        {"\\\\\"x\"", {"\\\"x"}},
    };
    for (const split_case& c : cases)
        EXPECT_EQ(split(c.text), c.arguments) << '[' << c.text << ']';
}

TEST(SplitCommandLine, CountsBeyondTheListedRoom)
{
    char storage[64];
    const char* arguments[3];
    EXPECT_EQ(split_command_line("a b c d e", storage, sizeof storage, arguments, 2), 5);
    EXPECT_STREQ(arguments[0], "a");
    EXPECT_STREQ(arguments[1], "b");
    EXPECT_EQ(arguments[2], nullptr);
}

struct name_case {
    const char* command_line;
    const char* rest;
};

TEST(TextAfterProgramName, SkipsAQuotedOrPlainName)
{
    // A blank after the name stays in the rest, and a closing quote ends the name even with no
    // blank behind it.
    const name_case cases[] = {
        {"qelt.exe 5", " 5"},
        {"qelt.exe", ""},
        {"\"C:\\Program Files\\qelt.exe\" \"\" 5", " \"\" 5"},
        {"\"C:\\qelt.exe\"5", "5"},
        {"\"unended", ""},
        {"qelt\t7", "\t7"},
    };
    for (const name_case& c : cases)
        EXPECT_STREQ(text_after_program_name(c.command_line), c.rest) << c.command_line;
}

}  // namespace
