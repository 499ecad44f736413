/*
 * Runs the countdown against a simulated console and checks when a key decides, what has been
 * drawn by then and how each ending goes. A test resets the console, names the bytes that arrive
 * before given polls, calls tc::run, and only then reads the screen, the log of calls and the
 * counts. The console is shared by the tests, so each run starts from a reset of its own. Polls
 * are numbered from 0 over the whole run, not per step.
 */
#include "test_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tc = test_console;

namespace {

constexpr int countdown_row = 10;

std::string trimmed(std::string text)
{
    // For a row of blanks alone the search gives npos, and npos + 1 wraps to 0, so that the whole
    // text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

struct decision_case {
    const char* name;
    std::vector<std::string> arguments;  // empty: timed pacing
    std::vector<std::pair<long, std::string>> arrivals;  // before which poll, which bytes
    int16_t status;
    const char* numbers_shown;
    long polls;
    const char* left_unread;
};

const std::string all_numbers = "10 9 8 7 6 5 4 3 2 1 0";

TEST(Countdown, DecidesOnTheFirstEnterOrSpaceAtThePollWhereItArrives)
{
    // A step polls first and shows its number only when no key decided. Timed, a SPACE before poll
    // 3 finds 10, 9 and 8 shown and is taken by the fourth poll. With count 2 a step has three
    // polls, so poll 4 is the second one of the step for 9, and only 10 is shown. With count 65535
    // the eleven steps make 11 * 65536 = 720896 polls, the last of them number 720895.
    const decision_case cases[] = {
        // Timed pacing: one check after each pause, at most one byte read.
        {"timed, no key", {}, {}, 0, "10 9 8 7 6 5 4 3 2 1 0", 11, ""},
        {"timed, ENTER in the first second", {}, {{0, "\r"}}, 0, "", 1, ""},
        {"timed, SPACE in the first second", {}, {{0, " "}}, 1, "", 1, ""},
        {"timed, SPACE in the fourth second", {}, {{3, " "}}, 1, "10 9 8", 4, ""},
        {"timed, letter then ENTER: one byte per check", {}, {{0, "x\r"}}, 0, "10", 2, ""},
        {"timed, ENTER before SPACE", {}, {{0, "\r "}}, 0, "", 1, " "},
        {"timed, SPACE before ENTER", {}, {{0, " \r"}}, 1, "", 1, "\r"},
        {"timed, SPACE at the last step", {}, {{10, " "}}, 1, "10 9 8 7 6 5 4 3 2 1", 11, ""},
        {"timed, SPACE after 0 is shown", {}, {{11, " "}}, 0, "10 9 8 7 6 5 4 3 2 1 0", 11, " "},
        {"timed, extended key with code 32", {}, {{0, std::string("\0 ", 2)}}, 1, "10", 2, ""},
        {"timed, extended key with code 13", {}, {{0, "\xe0\r"}}, 0, "10", 2, ""},
        {"timed, Ctrl+C and LF are ignored", {}, {{0, "\x03\n"}}, 0, all_numbers.c_str(), 11, ""},
        {"timed, bytes above 127 are not SPACE", {}, {{0, "\xa0\x8d"}}, 0, all_numbers.c_str(), 11, ""},
        // Counted pacing: poll_count + 1 polls a step, every poll counts.
        {"counted 0, no key", {"0"}, {}, 0, "10 9 8 7 6 5 4 3 2 1 0", 11, ""},
        {"counted abc is count 0", {"abc"}, {}, 0, "10 9 8 7 6 5 4 3 2 1 0", 11, ""},
        {"counted 2, SPACE at the fifth poll", {"2"}, {{4, " "}}, 1, "10", 5, ""},
        {"counted 2, ignored bytes count as polls", {"2"}, {{0, "ab "}}, 1, "", 3, ""},
        {"counted 1, typed ahead across steps", {"1"}, {{0, "abc "}}, 1, "10", 4, ""},
        {"counted 0, typed-ahead ENTER at the very first poll", {"0"}, {{0, "\r"}}, 0, "", 1, ""},
        {"counted 3, SPACE at the last step", {"3"}, {{40, " "}}, 1, "10 9 8 7 6 5 4 3 2 1", 41, ""},
        {"counted 0, SPACE after 0 is shown", {"0"}, {{11, " "}}, 0, "10 9 8 7 6 5 4 3 2 1 0", 11, " "},
        {"counted 0, extended key with code 13", {"0"}, {{0, std::string("\0\r", 2)}}, 0, "10", 2, ""},
        {"counted 65535, no key", {"65535"}, {}, 0, "10 9 8 7 6 5 4 3 2 1 0", 720896, ""},
        {"counted 65535, SPACE in the last poll", {"65535"}, {{720895, " "}}, 1, "10 9 8 7 6 5 4 3 2 1", 720896, ""},
    };
    for (const decision_case& c : cases) {
        SCOPED_TRACE(c.name);
        tc::reset({});
        for (const auto& arrival : c.arrivals)
            tc::arrive_before_poll(arrival.first, arrival.second);
        EXPECT_EQ(tc::run(c.arguments), c.status);
        EXPECT_EQ(trimmed(tc::row_text(countdown_row)), c.numbers_shown);
        EXPECT_EQ(tc::polls_made(), c.polls);
        EXPECT_EQ(tc::unread_bytes(), c.left_unread);
        // The log tells the two pacings apart: as many pauses as polls when timed, none when
        // counted.
        long pauses = std::count(tc::log().begin(), tc::log().end(), "pause 1");
        EXPECT_EQ(pauses, c.arguments.empty() ? c.polls : 0);
    }
}

TEST(Countdown, NumbersAreDarkGreyOnBlackBlanksIncluded)
{
    tc::reset({80, 0x1F, tc::stdout_to::screen});
    tc::run({"0"});
    // "10 " takes three columns and the ten numbers from 9 to 0 two each, 23 in all. Column 24
    // still has the attribute given to the reset.
    for (int column = 1; column <= 23; ++column)
        EXPECT_EQ(tc::at(countdown_row, column).attribute, 0x08) << column;
    EXPECT_EQ(tc::at(countdown_row, 24).attribute, 0x1F);
}

TEST(Countdown, NothingIsPolledAfterZeroIsShown)
{
    tc::reset({});
    tc::run({"0"});
    const auto& log = tc::log();
    // Whole log entries are compared, so "print 10 " does not match.
    auto zero = std::find(log.begin(), log.end(), "print 0 ");
    ASSERT_NE(zero, log.end());
    EXPECT_EQ(std::find_if(zero, log.end(), [](const std::string& call) {
                  return call.rfind("poll", 0) == 0 || call.rfind("pause", 0) == 0;
              }),
              log.end());
}

struct ending_case {
    const char* name;
    std::vector<std::string> arguments;
    // The log entry right before the sequence; compared only when it names a key.
    const char* key;
    int16_t status;
    std::vector<std::string> sequence;  // from the decision on
    const char* message;
    uint8_t message_attribute;
};

TEST(Countdown, EndingsAreFixedSequences)
{
    const std::vector<std::string> execute = {
        "stdout \n", "stdout \n", "fg 3", "print Executing BBS setup...",
        "stdout \n", "stdout \n", "fg 7", "bg 0", "terminate 0"};
    const std::vector<std::string> stop = {
        "stdout \n", "stdout \n", "fg 14", "print BBS execution terminated.",
        "stdout \n", "stdout \n", "fg 7", "bg 0", "terminate 1"};
    // Without a key the last number is still drawn, and then the same ending follows as after
    // ENTER.
    std::vector<std::string> after_zero = {"fg 8", "bg 0", "print 0 "};
    after_zero.insert(after_zero.end(), execute.begin(), execute.end());

    const ending_case cases[] = {
        {"ENTER, timed", {}, "key 13", 0, execute, "Executing BBS setup...", 0x03},
        {"ENTER, counted", {"4"}, "key 13", 0, execute, "Executing BBS setup...", 0x03},
        {"run out", {"0"}, "poll 1", 0, after_zero, "Executing BBS setup...", 0x03},
        {"SPACE, timed", {}, "key 32", 1, stop, "BBS execution terminated.", 0x0E},
        {"SPACE, counted", {"4"}, "key 32", 1, stop, "BBS execution terminated.", 0x0E},
    };
    for (const ending_case& c : cases) {
        SCOPED_TRACE(c.name);
        tc::reset({80, 0x1F, tc::stdout_to::screen});
        // Character 4 is the first digit of the code: the 1 of 13 sends CR, the 3 of 32 sends
        // SPACE. Poll 5 lies in the second step with count 4 (five polls a step) and in the sixth
        // when timed.
        if (c.key[0] == 'k')
            tc::arrive_before_poll(5, c.key[4] == '1' ? "\r" : " ");
        EXPECT_EQ(tc::run(c.arguments), c.status);
        const auto& log = tc::log();
        // Stops here when the log is too short, as the iterator below would then lie before its
        // start.
        ASSERT_GE(log.size(), c.sequence.size());
        std::vector<std::string> tail(log.end() - static_cast<long>(c.sequence.size()), log.end());
        EXPECT_EQ(tail, c.sequence);
        if (c.key[0] == 'k') {
            EXPECT_EQ(*(log.end() - static_cast<long>(c.sequence.size()) - 1), c.key);
        }
        // Two line breaks lead from the numbers in row 10 to row 12, and two more to row 14.
        EXPECT_EQ(trimmed(tc::row_text(12)), c.message);
        EXPECT_EQ(tc::at(12, 1).attribute, c.message_attribute);
        EXPECT_EQ(tc::at(11, 1).attribute, 0x1F);  // the row between is not drawn
        EXPECT_EQ(tc::cursor_row(), 14);
        EXPECT_EQ(tc::cursor_column(), 1);
    }
}

}  // namespace
