// When nobody is left at the terminal: a hang-up the kernel told someone
// else of, a script around qelt killed from outside, another process that
// changes the terminal's mode, standard output that cannot grow, a stop
// and a `bg` at the wrong moment. None of them may start the board, and
// the terminal is left in the caller's mode.
#include "launch_helpers.h"
#include "terminal_session.h"

#include "named_case.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A script that catches SIGHUP and lives on, as start-up scripts with a
// `trap ... HUP` do: the kernel tells it alone of a hang-up. It writes the
// status of what it ran ($?, 128+n after signal n) to the file.
std::vector<std::string> script_catching_hangup(const std::string& status_file, std::vector<std::string> around)
{
    std::vector<std::string> wrapper = {"sh", "-c", "trap ':' HUP; \"$@\"; echo $? >" + status_file, "sh"};
    wrapper.insert(wrapper.end(), around.begin(), around.end());
    return wrapper;
}

// The status the script wrote, or -1 when it wrote none in time.
int script_status(const std::string& file, double seconds)
{
    double deadline = monotonic_seconds() + seconds;
    for (;;) {
        std::ifstream in(file);
        int status = -1;
        if (in >> status)
            return status;
        if (monotonic_seconds() > deadline)
            return -1;
        usleep(20000);
    }
}

struct file_remover {
    std::string name;
    ~file_remover() { unlink(name.c_str()); }
};

struct hang_up_case : table::named_case {
    std::vector<std::string> around;  // what runs qelt inside the script
    bool needs_root;
    int status;  // the status the script sees
};

class UntoldHangUp : public ::testing::TestWithParam<hang_up_case> {};

// The terminal's other side goes away while qelt counts down; the script
// lives on. qelt must end as by SIGHUP, not run out with 0.
TEST_P(UntoldHangUp, EndsAsAHangUp)
{
    const hang_up_case& c = GetParam();
    if (c.needs_root && geteuid() != 0)
        GTEST_SKIP() << "su needs root";
    file_remover status_file{temporary_file("")};
    unlink(status_file.name.c_str());
    runnable_by_anyone copy;
    launch how = with({});
    how.wrapper = script_catching_hangup(status_file.name, c.around);
    how.binary = copy.binary;
    terminal_session qelt(how);
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
    qelt.hang_up();
    EXPECT_EQ(script_status(status_file.name, 5), c.status) << "within 5 s of the hang-up";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, UntoldHangUp,
    ::testing::Values(hang_up_case{"qelt_in_the_script", {}, false, 128 + SIGHUP},
                      hang_up_case{"setsid_w", {"setsid", "-w"}, false, 128 + SIGHUP},
                      // the keyboard no terminal: the screen's hang-up tells
                      hang_up_case{"keyboard_from_dev_null", {"sh", "-c", "exec \"$0\" </dev/null"}, false,
                                   128 + SIGHUP},
                      hang_up_case{"su_c", {"su", "-s", "/bin/sh", "-c", "exec \"$0\"", "nobody"}, true, 1}),
    table::case_name());

// Another process takes the terminal over and revokes it (vhangup): no
// signal reaches qelt, even as the session's leader, but the terminal has
// hung up all the same.
TEST(RevokedTerminal, EndsAsAHangUp)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "taking a terminal over and revoking it needs root";
    terminal_session qelt(with({}));
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
    pid_t thief = fork();
    if (thief == 0) {
        setsid();
        signal(SIGHUP, SIG_IGN);
        if (ioctl(qelt.terminal(), TIOCSCTTY, 1) != 0 || vhangup() != 0)
            _exit(1);
        _exit(0);
    }
    int thief_status = 0;
    waitpid(thief, &thief_status, 0);
    ASSERT_TRUE(WIFEXITED(thief_status) && WEXITSTATUS(thief_status) == 0) << "could not revoke the terminal";
    exit_result result = qelt.wait_for_exit(5);
    EXPECT_FALSE(result.exited) << "exit status " << result.status;
    EXPECT_EQ(result.signal, SIGHUP);
}

// Another session takes the terminal as its own controlling terminal,
// without a hang-up: qelt's terminal is no longer its own, and it ends as
// a hang-up ends it, at its next step at the latest.
TEST(TakenTerminal, EndsAsAHangUp)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "taking another session's terminal needs root";
    terminal_session qelt(with({}));
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
    int taken[2];
    ASSERT_EQ(pipe(taken), 0);
    pid_t thief = fork();
    if (thief == 0) {
        close(taken[0]);
        setsid();
        signal(SIGHUP, SIG_IGN);
        char done = ioctl(qelt.terminal(), TIOCSCTTY, 1) == 0 ? 'y' : 'n';
        if (write(taken[1], &done, 1) != 1)
            _exit(1);
        sleep(10);
        _exit(0);
    }
    close(taken[1]);
    struct ender {
        pid_t pid;
        ~ender()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } end_thief{thief};
    char done = 'n';
    ASSERT_EQ(read(taken[0], &done, 1), 1);
    close(taken[0]);
    ASSERT_EQ(done, 'y') << "could not take the terminal";
    exit_result result = qelt.wait_for_exit(5);
    EXPECT_FALSE(result.exited) << "exit status " << result.status;
    EXPECT_EQ(result.signal, SIGHUP);
}

// /dev/null bound over /dev/tty, as some containers have it, while the
// standard descriptors are the terminal: the screen is drawn there all the
// same, and SPACE decides.
TEST(DevTtyIsNoTerminal, DrawsOnTheStandardTerminal)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "binding over /dev/tty needs root";
    launch how = with({});
    how.wrapper = {"unshare", "-m", "sh", "-c", "mount --bind /dev/null /dev/tty && exec \"$@\"", "sh"};
    terminal_session qelt(how);
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
    expect_prompt_screen(qelt, 80);
    qelt.type(" ");
    exit_result result = qelt.wait_for_exit(5);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(qelt.row_text(12), expect::stop_message);
    EXPECT_TRUE(same_mode(qelt.mode_before_start(), qelt.terminal_mode()));
}

// With SIGHUP ignored from the start (trap '' HUP), a hang-up is the end of
// the input, as documented: the countdown runs out.
TEST(UntoldHangUpIgnored, RunsOut)
{
    file_remover status_file{temporary_file("")};
    unlink(status_file.name.c_str());
    launch how = with({});
    how.wrapper = {"sh", "-c", "trap '' HUP; \"$@\"; echo $? >" + status_file.name, "sh"};
    terminal_session qelt(how);
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
    qelt.hang_up();
    EXPECT_EQ(script_status(status_file.name, 15), 0);
}

// The children of a process, as the kernel lists them.
std::vector<pid_t> children_of(pid_t parent)
{
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    std::vector<pid_t> children;
    for (pid_t child; in >> child;)
        children.push_back(child);
    return children;
}

struct left_behind_case : table::named_case {
    bool other_program_sets_its_mode;  // after the kill, as a new program would
    bool sigttou_ignored = false;      // `trap '' TTOU` in the script around qelt
    bool shell_exits = false;          // then the session's leader ends too
};

class LeftBehind : public ::testing::TestWithParam<left_behind_case> {};

// `sh -c 'qelt; ...'` run from a shell, and the sh killed from outside: the
// shell takes its terminal back and qelt's group is orphaned, out of the
// foreground for good. qelt ends as by SIGHUP, draws nothing more, and puts
// back the mode it found only while the terminal is still in its own.
TEST_P(LeftBehind, EndsAsByHangUpAndPutsBackOnlyItsOwnMode)
{
    const left_behind_case& c = GetParam();
    // Orphans come to this process, which can then tell how qelt ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    launch how = with({});
    how.job_control = job::foreground;
    how.shell_outlives_job = true;
    how.wrapper = {"sh", "-c", std::string(c.sigttou_ignored ? "trap '' TTOU; " : "") + "\"$@\"; true", "sh"};
    terminal_session qelt(how);
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
    std::vector<pid_t> children = children_of(qelt.program_pid());
    ASSERT_EQ(children.size(), 1u);
    pid_t program = children[0];
    struct kill_at_end {
        pid_t pid;
        ~kill_at_end()
        {
            if (pid > 0 && kill(pid, SIGKILL) == 0)
                waitpid(pid, nullptr, 0);
        }
    } reaper{program};
    kill(qelt.program_pid(), SIGKILL);
    ASSERT_TRUE(qelt.wait_for_shell_prompt(5));
    struct termios other = qelt.mode_before_start();
    other.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    other.c_cc[VMIN] = 1;
    if (c.other_program_sets_its_mode)
        qelt.set_terminal_mode(other);
    if (c.shell_exits)
        qelt.shell_exit();
    qelt.read_pending_output();
    size_t drawn_before = qelt.output().size();

    int status = 0;
    double deadline = monotonic_seconds() + 5;
    pid_t ended = 0;
    while ((ended = waitpid(program, &status, WNOHANG)) == 0 && monotonic_seconds() < deadline)
        qelt.read_pending_output();
    if (ended != program) {
        std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
        std::string line;
        std::getline(stat, line);
        FAIL() << "qelt was still running 5 s after it was left behind: " << line;
    }
    reaper.pid = 0;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << "wait status " << status;
    qelt.read_pending_output();
    EXPECT_EQ(qelt.output().size(), drawn_before)
        << "it drew after it was left behind: " << qelt.output().substr(drawn_before);
    EXPECT_TRUE(same_mode(c.other_program_sets_its_mode ? other : qelt.mode_before_start(), qelt.terminal_mode()))
        << "the wrong mode was left on the terminal";
}

INSTANTIATE_TEST_SUITE_P(Shells, LeftBehind,
                         ::testing::Values(left_behind_case{"shell_leaves_the_mode_as_it_is", false},
                                           left_behind_case{"another_program_set_its_mode", true},
                                           // no job-control signal can tell qelt
                                           left_behind_case{"sigttou_ignored", false, true},
                                           // as dash does: its prompt, then its end
                                           left_behind_case{"then_the_session_leader_ends", false, false, true}),
                         table::case_name());

struct changed_mode_case : table::named_case {
    tcflag_t input_flags;
    tcflag_t local_flags;
    std::vector<std::string> arguments;
};

class ModeChangedByAnother : public ::testing::TestWithParam<changed_mode_case> {};

// `stty istrip` and the like from another terminal while qelt runs in the
// foreground: qelt takes its own mode back at its next step, and at the end
// puts back the caller's, not the changed one.
TEST_P(ModeChangedByAnother, IsNotTheModePutBack)
{
    const changed_mode_case& c = GetParam();
    for (int attempt = 0; attempt < 3; ++attempt) {
        terminal_session qelt(with(c.arguments));
        ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
        struct termios changed = qelt.terminal_mode();
        changed.c_iflag |= c.input_flags;
        changed.c_lflag |= c.local_flags;
        qelt.set_terminal_mode(changed);
        if (!qelt.wait_for_mode_change(changed, 5))
            continue;  // counted: it had already ended
        qelt.type(" ");
        exit_result result = qelt.wait_for_exit(5);
        ASSERT_TRUE(result.exited);
        if (result.status == 0 && !c.arguments.empty())
            continue;  // counted: it ran out before the SPACE
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(same_mode(qelt.mode_before_start(), qelt.terminal_mode())) << "the changed mode was put back";
        return;
    }
    FAIL() << "the counted run ended first three times";
}

INSTANTIATE_TEST_SUITE_P(
    Flags, ModeChangedByAnother,
    ::testing::Values(changed_mode_case{"istrip", ISTRIP, 0, {}}, changed_mode_case{"ixon", IXON, 0, {}},
                      changed_mode_case{"igncr", IGNCR, 0, {}}, changed_mode_case{"icanon", 0, ICANON, {}},
                      changed_mode_case{"istrip_counted", ISTRIP, 0, {"65535"}}),
    table::case_name());

// Another process sets the interrupt key to `x` while qelt has the
// terminal: qelt takes its own mode back, its control characters too, so
// that `x` is a key like any other and the SPACE behind it decides.
TEST(ModeChangedByAnother, ItsControlCharactersAreTakenBackToo)
{
    terminal_session qelt(with({}));
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
    struct termios changed = qelt.terminal_mode();
    changed.c_cc[VINTR] = 'x';
    qelt.set_terminal_mode(changed);
    ASSERT_TRUE(qelt.wait_for_mode_change(changed, 5)) << "qelt did not take its mode back";
    qelt.type("x ");
    exit_result result = qelt.wait_for_exit(5);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(same_mode(qelt.mode_before_start(), qelt.terminal_mode()));
}

// `ulimit -f 0` and standard output a file: the first line break cannot be
// written, which must not decide the status (the kernel's SIGXFSZ).
TEST(FullFile, DecidesNothing)
{
    for (const char* typed : {" ", ""}) {
        SCOPED_TRACE(*typed ? "SPACE" : "no key");
        file_remover output{temporary_file("")};
        launch how = typing_ahead({"0"}, typed);
        how.output = stream::file;
        how.stdout_file = output.name;
        how.no_file_size = true;
        terminal_session qelt(how);
        exit_result result = qelt.wait_for_exit(10);
        EXPECT_TRUE(result.exited) << "signal " << result.signal;
        EXPECT_EQ(result.status, *typed ? 1 : 0);
        EXPECT_TRUE(same_mode(qelt.mode_before_start(), qelt.terminal_mode()));
    }
}

// SIGSTOP (not Ctrl+Z) and `bg` at any moment of a counted run: once the
// shell has the terminal back, nothing of qelt may reach it until `fg`.
// The window is a few instructions wide, so the hand-over is repeated for
// a while, again and again in each run.
TEST(StoppedAndSentToTheBackground, WritesNothingThere)
{
    double until = monotonic_seconds() + 20;
    int hand_overs = 0;
    while (monotonic_seconds() < until) {
        launch how = with({"65535"});
        how.job_control = job::foreground;
        terminal_session qelt(how);
        ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
        for (int stops = 0; !qelt.has_exited() && monotonic_seconds() < until;) {
            usleep(static_cast<useconds_t>(hand_overs * 7919 % 3000));
            kill(qelt.program_pid(), SIGSTOP);
            if (!qelt.wait_for_stops(++stops, 5))
                break;  // it had ended
            ASSERT_TRUE(qelt.wait_for_shell_prompt(5));
            qelt.read_pending_output();
            size_t before = qelt.output().size();
            qelt.shell_bg();
            ++hand_overs;
            // Out of the foreground it stops again at its next write.
            if (!qelt.wait_for_stops(++stops, 5))
                break;
            qelt.read_pending_output();
            ASSERT_EQ(qelt.output().size(), before)
                << "written from the background at hand-over " << hand_overs << ": " << qelt.output().substr(before);
            qelt.shell_fg();
        }
        if (!qelt.has_exited()) {
            qelt.shell_fg();
            qelt.type(" ");
            qelt.wait_for_exit(5);
        }
    }
    RecordProperty("hand_overs", hand_overs);
    EXPECT_GT(hand_overs, 10);
}

}  // namespace
