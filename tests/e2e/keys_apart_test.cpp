// The operator's keys typed one after another, with real gaps between them
// as a keyboard makes them: keys that only look like the start of a
// terminal's report or string stay keys, and the SPACE behind them
// decides. What a terminal sends in one piece still costs nothing. And
// neither Ctrl+Z nor output stopped on the terminal loses the SPACE.
#include "launch_helpers.h"
#include "terminal_session.h"

#include "named_case.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <termios.h>
#include <time.h>

namespace {

struct apart_case : table::named_case {
    std::vector<std::string> arguments;
    std::vector<std::string> keys;  // each written by itself, a gap apart
    int gap_ms;
    int status;
};

class KeysApart : public ::testing::TestWithParam<apart_case> {};

TEST_P(KeysApart, AreKeysAndTheSpaceDecides)
{
    const apart_case& c = GetParam();
    terminal_session qelt(with(c.arguments));
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
    for (const std::string& key : c.keys) {
        qelt.type(key);
        sleep_ms(c.gap_ms);
    }
    exit_result result = qelt.wait_for_exit(20);
    ASSERT_TRUE(result.exited) << qelt.screen_text();
    EXPECT_EQ(result.status, c.status) << qelt.screen_text();
    EXPECT_NE(qelt.row_text(10), all_numbers);
}

// Timed pacing a fifth of a second apart; counted pacing (qelt 65535 runs
// for about a third of a second here, far longer under an emulator) 40 ms
// apart, still slower than a key's repeat.
INSTANTIATE_TEST_SUITE_P(
    Operator, KeysApart,
    ::testing::Values(
        apart_case{"alt_bracket_a_space", {}, {"\033]", "a", " "}, 200, 1},
        apart_case{"escape_bracket_a_space", {}, {"\033", "]", "a", " "}, 200, 1},
        apart_case{"alt_shift_p_a_space", {}, {"\033P", "a", " "}, 200, 1},
        apart_case{"alt_shift_x_a_space", {}, {"\033X", "a", " "}, 200, 1},
        apart_case{"alt_shift_6_a_space", {}, {"\033^", "a", " "}, 200, 1},
        apart_case{"alt_shift_minus_a_space", {}, {"\033_", "a", " "}, 200, 1},
        apart_case{"st_ctrl_delete_then_spaces", {}, {"\033[M", " ", " ", " "}, 100, 1},
        apart_case{"alt_bracket_m_then_spaces", {}, {"\033[", "M", " ", " "}, 100, 1},
        apart_case{"string_then_an_arrow", {}, {"\033]", "x", " ", "\033[A"}, 200, 1},
        apart_case{"modify_other_keys_shift_space", {}, {"\033[27;2;32~"}, 200, 1},
        apart_case{"modify_other_keys_shift_enter", {}, {"\033[27;2;13~"}, 200, 0},
        apart_case{"counted_alt_bracket_a_space", {"65535"}, {"\033]", "a", " "}, 40, 1},
        apart_case{"counted_st_ctrl_delete_then_spaces", {"65535"}, {"\033[M", " ", " ", " "}, 40, 1}),
    table::case_name());

// What a terminal sends in one piece is one event even when a look falls
// inside it: the ESC of a reply read at one look, the rest a moment later.
// A SPACE inside the reply decides nothing. Counted pacing looks all the
// time, so a look always falls between the two writes; a run whose writes
// came further apart than a terminal's is not counted.
TEST(KeysApart, AReplyCutByALookIsStillOneEvent)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        terminal_session qelt(with({"65535"}));
        ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
        qelt.type("\033");
        double written = monotonic_seconds();
        sleep_ms(1);
        qelt.type("]0;a b c d\a");
        double gap = monotonic_seconds() - written;
        exit_result result = qelt.wait_for_exit(20);
        ASSERT_TRUE(result.exited) << qelt.screen_text();
        if (gap > 0.006)
            continue;
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(qelt.row_text(10), all_numbers);
        return;
    }
    GTEST_SKIP() << "the machine never wrote the two pieces close enough together";
}

// SPACE, then Ctrl+Z before the look that would take the SPACE: the
// suspend keeps the key, and after `fg` it decides.
TEST(KeysAndSignals, SpaceBeforeCtrlZDecidesAfterFg)
{
    launch how = with({});
    how.job_control = job::foreground;
    terminal_session qelt(how);
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
    qelt.type(" ");
    sleep_ms(100);
    qelt.type("\x1a");
    ASSERT_TRUE(qelt.wait_until_stopped(5));
    qelt.shell_fg();
    exit_result result = qelt.wait_for_exit(15);
    ASSERT_TRUE(result.exited) << qelt.screen_text();
    EXPECT_EQ(result.status, 1) << qelt.screen_text();
    EXPECT_NE(qelt.row_text(10), all_numbers);
}

// A key typed before Ctrl+C is the next program's.
TEST(KeysAndSignals, KeyBeforeCtrlCIsLeftForTheNextProgram)
{
    terminal_session qelt(with({}));
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
    qelt.type("x");
    sleep_ms(50);
    qelt.type("\x03");
    exit_result result = qelt.wait_for_exit(5);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.signal, SIGINT);
    EXPECT_EQ(qelt.left_in_input(), "x");
}

// Waits for the exit while the terminal's output stays stopped, then lets
// it go on, so that a qelt that waited for it ends all the same (its time
// tells which it did).
exit_result exit_with_output_stopped(terminal_session& qelt, double seconds)
{
    exit_result result = qelt.wait_for_exit(seconds);
    qelt.release_output();
    if (!result.exited)
        result = qelt.wait_for_exit(15);
    return result;
}

// Output stopped on the terminal while the countdown runs (another
// program's tcflow, the console's Hold key): the countdown waits, but the
// keys are still read, and SPACE decides at once, output started again to
// show the message.
TEST(StoppedOutput, SpaceDecidesWhileOutputIsStopped)
{
    terminal_session qelt(with({}));
    ASSERT_TRUE(qelt.wait_for_row(10, "10", 10)) << qelt.screen_text();
    ASSERT_EQ(tcflow(qelt.terminal(), TCOOFF), 0);
    sleep_ms(1500);
    qelt.type(" ");
    exit_result result = exit_with_output_stopped(qelt, 5);
    ASSERT_TRUE(result.exited);
    EXPECT_LT(result.seconds, 8) << "decided only once output went on";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(qelt.row_text(12), expect::stop_message);
}

// Output stopped before qelt started, and a queue full of keys typed
// ahead: the stop is undone when qelt takes the terminal, and the
// countdown runs and ends by itself.
TEST(StoppedOutput, AStopFoundAtTheStartIsUndone)
{
    launch how = with({});
    how.output_held = true;
    how.typed_ahead = std::string(3000, 'x');
    terminal_session qelt(how);
    exit_result result = exit_with_output_stopped(qelt, 20);
    ASSERT_TRUE(result.exited);
    EXPECT_LT(result.seconds, 19) << "ended only once output went on";
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(qelt.row_text(10), all_numbers);
}

}  // namespace
