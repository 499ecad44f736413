// Who has the terminal. qelt takes it back by checking, not by trusting
// signals: a stop that never happens, a `bg` and a `fg` without SIGCONT, a
// start in the background, and a keyboard that is not its controlling
// terminal must all leave the operator's SPACE working and the terminal
// as the shell wants it.
#include "launch_helpers.h"
#include "terminal_session.h"

#include "named_case.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

bool in_qelt_mode(const struct termios& mode)
{
    return !(mode.c_lflag & (ICANON | ECHO));
}

// Waits until the terminal is in qelt's mode again and qelt has drawn the
// screen anew (its second clear).
void expect_taken_back(terminal_session& qelt)
{
    ASSERT_TRUE(qelt.wait_for_clears(2, 5)) << "the screen was not drawn again\n" << qelt.screen_text();
    EXPECT_TRUE(in_qelt_mode(qelt.terminal_mode()));
}

// SPACE after the terminal was taken back stops the run; the screen shows no
// echo of it, and the terminal is left in the mode to put back.
void expect_space_stops(terminal_session& qelt, const struct termios& mode_to_put_back)
{
    qelt.type(" ");
    exit_result result = qelt.wait_for_exit(5);
    ASSERT_TRUE(result.exited) << qelt.screen_text();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(qelt.row_text(12), expect::stop_message);
    EXPECT_TRUE(same_mode(mode_to_put_back, qelt.terminal_mode())) << "the wrong mode was put back";
}

// A session leader on a terminal of its own (ssh -t, script, xterm -e, a
// service with tty-force): a stop stops nothing, since no shell could ever
// continue it, so the countdown goes on and must have its mode back at once.
// An LF queued under qelt's mode before a SIGTSTP sent from outside stays
// 10: only ENTER typed under the caller's mode turns into one.
TEST(Ownership, StopThatNeverHappensLeavesTheKeysWorking)
{
    for (bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "Ctrl+Z" : "an LF queued, then SIGTSTP");
        terminal_session qelt(with({}));
        ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 5)) << qelt.screen_text();
        if (typed) {
            qelt.type("\x1a");
        } else {
            qelt.type("\n");
            ASSERT_TRUE(qelt.wait_for_queued_input(1, 5));
            qelt.send_signal(SIGTSTP);
        }
        expect_taken_back(qelt);
        if (HasFatalFailure())
            return;
        expect_space_stops(qelt, qelt.mode_before_start());
    }
}

// Two qelts on one terminal, the second started while the first counts
// down (two start-up units on one console): `first` and `then` run in the
// script between them, the two statuses come back as first * 10 + second.
launch two_on_one_terminal(const std::string& then)
{
    launch how = with({});
    how.wrapper = {"sh", "-c",
                   "exec 3<&0; \"$@\" <&3 & first=$!; sleep 1; " + then
                       + " \"$@\"; second=$?; kill -CONT $first; wait $first; exit $(($? * 10 + second))",
                   "sh"};
    return how;
}

// One countdown at a time: the second waits, saying for which process,
// and once the first has ended runs its own whole countdown.
TEST(OneTerminal, TheSecondCountdownWaitsForTheFirst)
{
    terminal_session qelt(two_on_one_terminal(""));
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
    ASSERT_TRUE(qelt.wait_for_text("qelt: waiting for the countdown of process", 5)) << qelt.screen_text();
    ASSERT_TRUE(qelt.wait_for_row(10, "10 9", 5)) << qelt.screen_text();
    qelt.type(" ");
    ASSERT_TRUE(qelt.wait_for_clears(2, 5)) << "the second did not draw its own screen\n" << qelt.screen_text();
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 5)) << qelt.screen_text();
    EXPECT_EQ(qelt.row_text(10), "") << "the second did not start from 10";
    ASSERT_TRUE(qelt.wait_for_row(10, "10", 5)) << qelt.screen_text();
    qelt.type(" ");
    exit_result result = qelt.wait_for_exit(10);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 11) << "the first's status times ten, and the second's";
    EXPECT_TRUE(same_mode(qelt.mode_before_start(), qelt.terminal_mode()));
}

// A first countdown that is stopped (Ctrl+Z, SIGSTOP) is not waited for:
// the second says so and ends with 1, starting nothing; the first goes on.
TEST(OneTerminal, AStoppedCountdownIsNotWaitedFor)
{
    terminal_session qelt(two_on_one_terminal("kill -STOP $first;"));
    ASSERT_TRUE(qelt.wait_for_text("countdown here is stopped; this one does not start.", 10)) << qelt.screen_text();
    qelt.type(" ");
    exit_result result = qelt.wait_for_exit(15);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status % 10, 1) << "the second started";
    EXPECT_EQ(result.status / 10, 1) << "the first, continued, did not take the SPACE";
}

launch as_a_job()
{
    launch how = with({});
    how.job_control = job::foreground;
    return how;
}

// Ctrl+Z once the legend stands; returns when the shell has the terminal.
void suspend_at_the_legend(terminal_session& qelt)
{
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 5)) << qelt.screen_text();
    qelt.type("\x1a");
    ASSERT_TRUE(qelt.wait_for_stops(1, 5));
    ASSERT_TRUE(qelt.wait_for_shell_prompt(5));
}

// `sh -c 'qelt; ...'` under bash: Ctrl+Z, `bg`, `fg`. bash continues the
// job only if it is stopped, so a qelt that went on counting in the
// background gets no SIGCONT for the `fg`.
TEST(Ownership, BgThenFgTakesTheTerminalBack)
{
    terminal_session qelt(as_a_job());
    suspend_at_the_legend(qelt);
    if (HasFatalFailure())
        return;
    qelt.shell_bg();
    // Out of the foreground qelt waits stopped, as full-screen programs do;
    // a qelt that counts on in the background never stops again.
    qelt.wait_for_stops(2, 3);
    qelt.shell_fg();
    expect_taken_back(qelt);
    if (HasFatalFailure())
        return;
    expect_space_stops(qelt, qelt.mode_before_start());
}

// Output stopped (Ctrl+S) while qelt counts, so that the next number's
// write waits; meanwhile another program of the session takes the
// terminal without stopping qelt. When output goes on, qelt writes
// nothing outside the foreground: it looks before each write, not only at
// the hold before the first. Given the terminal back, it counts on.
TEST(Ownership, AWriteThatWaitedLooksAtTheForegroundAgain)
{
    terminal_session qelt(as_a_job());
    ASSERT_TRUE(qelt.wait_for_row(10, "10", 10)) << qelt.screen_text();
    ASSERT_EQ(tcflow(qelt.terminal(), TCOOFF), 0);
    sleep_ms(1500);  // the write of 9 waits
    qelt.shell_take_terminal();
    sleep_ms(200);
    ASSERT_EQ(tcflow(qelt.terminal(), TCOON), 0);
    EXPECT_TRUE(qelt.stays_quiet(1.5)) << "drawn out of the foreground: " << qelt.row_text(10);
    qelt.shell_fg();
    exit_result result = qelt.wait_for_exit(20);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(qelt.row_text(10), all_numbers);
}

// Ctrl+Z, and at the shell's prompt the user changes the terminal's mode
// (stty): returns that mode.
struct termios stopped_and_given_a_mode(terminal_session& qelt, tcflag_t input_on, tcflag_t local_off)
{
    suspend_at_the_legend(qelt);
    struct termios shells = qelt.mode_before_start();
    if (::testing::Test::HasFatalFailure())
        return shells;
    EXPECT_TRUE(qelt.wait_for_mode(qelt.mode_before_start(), 5));
    shells.c_iflag |= input_on;
    shells.c_lflag &= static_cast<tcflag_t>(~local_off);
    qelt.set_terminal_mode(shells);
    return shells;
}

// Ctrl+Z, a mode the user sets at the shell's prompt and `kill %1`: qelt
// ends out of the foreground, where the terminal's mode is the shell's to
// keep.
TEST(Ownership, KilledWhileStoppedLeavesTheShellsModeAlone)
{
    terminal_session qelt(as_a_job());
    struct termios shells = stopped_and_given_a_mode(qelt, IXANY, ECHO);
    if (HasFatalFailure())
        return;
    qelt.shell_kill(SIGTERM);
    exit_result result = qelt.wait_for_exit(5);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_TRUE(same_mode(shells, qelt.terminal_mode())) << "the shell's own mode was undone";
}

// Ctrl+Z, a mode the shell sets while qelt is stopped (stty), `fg`, and
// SPACE: the mode put back at the end is the one the shell gave the
// terminal on the way back, not the one qelt found at its start.
TEST(Ownership, TheModeSetWhileStoppedIsTheOnePutBack)
{
    terminal_session qelt(as_a_job());
    struct termios shells = stopped_and_given_a_mode(qelt, IXANY, ECHOCTL);
    if (HasFatalFailure())
        return;
    qelt.shell_fg();
    ASSERT_TRUE(qelt.wait_for_mode_change(shells, 5)) << "qelt did not take its mode back";
    expect_space_stops(qelt, shells);
}

// `qelt &` from an interactive shell, then `fg`: the mode qelt finds at its
// start is the shell's line editor's, not the one to put back.
TEST(Ownership, StartedInTheBackgroundPutsBackTheModeOfItsForeground)
{
    launch how = with({});
    how.job_control = job::background;
    how.shell_line_editor = true;
    terminal_session qelt(how);
    ASSERT_TRUE(qelt.wait_until_stopped(5)) << "it did not wait stopped in the background";
    EXPECT_EQ(qelt.output().find("\033[2J"), std::string::npos) << "it drew in the background";
    qelt.shell_fg();
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 5)) << qelt.screen_text();
    EXPECT_TRUE(in_qelt_mode(qelt.terminal_mode()));
    expect_space_stops(qelt, qelt.mode_before_start());
}

// `setsid -w qelt` and util-linux `su -c qelt`: the keyboard is not qelt's
// controlling terminal, so its Ctrl+C would go to the caller alone. qelt
// reads it, and Ctrl+\, instead and ends by SIGINT or SIGQUIT, leaving no
// output behind.
struct foreign_keyboard_case : table::named_case {
    std::vector<std::string> wrapper;
    std::string key;
    bool needs_root;
};

class ForeignKeyboard : public ::testing::TestWithParam<foreign_keyboard_case> {};

TEST_P(ForeignKeyboard, SignalKeysEndQeltAtOnce)
{
    const foreign_keyboard_case& c = GetParam();
    if (c.needs_root && geteuid() != 0)
        GTEST_SKIP() << "su needs root";
    runnable_by_anyone copy;
    launch how = with({});
    how.job_control = job::foreground;
    how.wrapper = c.wrapper;
    how.binary = copy.binary;
    terminal_session qelt(how);
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
    qelt.type(c.key);
    exit_result result = qelt.wait_for_exit(1.5);
    ASSERT_TRUE(result.exited || result.signal) << "the caller did not end";
    EXPECT_NE(result.status, 0);
    EXPECT_TRUE(qelt.stays_quiet(1.5)) << "qelt went on after the key:\n" << qelt.screen_text();
    EXPECT_EQ(qelt.screen_text().find(expect::execute_message), std::string::npos);
    EXPECT_TRUE(same_mode(qelt.mode_before_start(), qelt.terminal_mode())) << "the mode was not put back";
}

INSTANTIATE_TEST_SUITE_P(
    Wrappers, ForeignKeyboard,
    ::testing::Values(foreign_keyboard_case{"setsid_w_ctrl_c", {"setsid", "-w"}, "\x03", false},
                      foreign_keyboard_case{"setsid_w_ctrl_backslash", {"setsid", "-w"}, "\x1c", false},
                      foreign_keyboard_case{"su_c_ctrl_c", {"su", "-s", "/bin/sh", "-c", "exec \"$0\"", "nobody"},
                                            "\x03", true}),
    table::case_name());

}  // namespace
