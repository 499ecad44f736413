// Faults and bad input around the real binary: whatever happens, the exit
// status is the decision's (or death by the signal that was sent), and the
// terminal is left as it was found.
#include "launch_helpers.h"
#include "terminal_session.h"

#include "named_case.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The last SGR sequence the program sent, "" when it sent none.
std::string last_colour_sequence(const std::string& output)
{
    size_t at = output.rfind("\033[");
    while (at != std::string::npos) {
        size_t end = output.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && output[end] == 'm')
            return output.substr(at, end + 1 - at);
        at = at == 0 ? std::string::npos : output.rfind("\033[", at - 1);
    }
    return "";
}

struct fault_case : table::named_case {
    launch how;
    std::function<void(terminal_session&)> during;  // what happens while it runs
    int status;            // expected exit status (when no signal is expected)
    int signal;            // expected terminating signal, 0 for none
    const char* numbers;   // expected countdown row, nullptr: not checked
    std::string stdin_contents = "";  // written to a file for standard input
    double ends_within = 0;           // seconds from the end of `during` to the end; 0: not checked
    bool terminal_remains = true;     // false: it hung up, and has no mode to compare
};

void wait_for_legend(terminal_session& qelt)
{
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 10)) << qelt.screen_text();
}

std::function<void(terminal_session&)> after_legend(std::function<void(terminal_session&)> then)
{
    return [then](terminal_session& qelt) {
        wait_for_legend(qelt);
        then(qelt);
    };
}

launch reading(std::vector<std::string> arguments, stream input, std::string file = "")
{
    launch how = with(std::move(arguments));
    how.input = input;
    how.stdin_file = std::move(file);
    return how;
}

launch writing(std::vector<std::string> arguments, stream output, std::string file, std::string typed)
{
    launch how = typing_ahead(std::move(arguments), std::move(typed));
    how.output = output;
    how.stdout_file = std::move(file);
    return how;
}

void nothing(terminal_session&) {}

std::vector<fault_case> signal_cases()
{
    const std::pair<const char*, int> signals[] = {
        {"sigterm", SIGTERM}, {"sigint", SIGINT}, {"sighup", SIGHUP}, {"sigquit", SIGQUIT}};
    std::vector<fault_case> cases;
    // Every signal whose default action ends the process puts the terminal
    // back first.
    const std::pair<std::string, int> rarer[] = {
        {"sigtrap", SIGTRAP}, {"sigstkflt", SIGSTKFLT}, {"sigio", SIGIO}, {"sigpwr", SIGPWR},
        {"sigsys", SIGSYS}, {"sigusr1", SIGUSR1}, {"sigusr2", SIGUSR2}, {"sigabrt", SIGABRT},
        {"sigxcpu", SIGXCPU}, {"sigvtalrm", SIGVTALRM}, {"sigprof", SIGPROF}, {"sigalrm", SIGALRM},
        // sent by another process, as against a write's to a closed pipe
        {"sigpipe", SIGPIPE},
        {"sigxfsz", SIGXFSZ}, {"sigill", SIGILL}, {"sigbus", SIGBUS}, {"sigfpe", SIGFPE}, {"sigsegv", SIGSEGV},
        // 32 to 34: the C library's own real-time signals (glibc 32 and 33,
        // musl all three), which a user can send all the same.
        {"signal_32", 32}, {"signal_33", 33}, {"signal_34", 34}, {"signal_35", 35},
        {"sigrtmin_plus_3", SIGRTMIN + 3}, {"sigrtmax", SIGRTMAX}};
    for (const auto& r : rarer) {
        int number = r.second;
        cases.push_back({r.first + "_during_timed_pause", with({}),
                         after_legend([number](terminal_session& qelt) { qelt.send_signal(number); }), 0,
                         number, "", "", 2});
    }
    for (const auto& s : signals) {
        int number = s.second;
        auto send = [number](terminal_session& qelt) { qelt.send_signal(number); };
        // Output held on the terminal: the program is stuck in its first
        // write to the screen when the signal comes, and must not stay
        // stuck in writing its colour reset.
        launch held = with({});
        held.output_held = true;
        cases.push_back({std::string(s.first) + "_during_banner", held,
                         [send](terminal_session& qelt) {
                             qelt.wait_for_mode_change(qelt.mode_before_start(), 10);
                             send(qelt);
                         },
                         0, number, nullptr});
        cases.push_back({std::string(s.first) + "_during_timed_pause", with({}), after_legend(send), 0,
                         number, ""});
        cases.push_back({std::string(s.first) + "_during_counted_polls", with({"65535"}),
                         after_legend(send), 0, number, nullptr});
    }
    // The texts on standard error, which is a terminal but not the
    // controlling one, and its output held: a handler writes only what can
    // go out at once.
    launch held_errors = with({});
    held_errors.controlling_terminal = false;
    held_errors.errors_to_terminal = true;
    held_errors.output_held = true;
    cases.push_back({"sigterm_with_held_output_on_standard_error", held_errors,
                     [](terminal_session& qelt) {
                         qelt.wait_for_mode_change(qelt.mode_before_start(), 10);
                         qelt.send_signal(SIGTERM);
                     },
                     0, SIGTERM, nullptr, "", 2});
    // Standard output redirected: a SIGXFSZ that another process sent ends
    // qelt, where the kernel's own for a full file decides nothing.
    launch to_a_file = with({});
    to_a_file.output = stream::file;
    to_a_file.stdout_file = "/dev/null";
    cases.push_back({"sigxfsz_from_another_with_output_redirected", to_a_file,
                     [](terminal_session& qelt) {
                         ASSERT_TRUE(qelt.wait_for_text("Stop execution.", 10)) << qelt.screen_text();
                         qelt.send_signal(SIGXFSZ);
                     },
                     0, SIGXFSZ, nullptr});
    auto ctrl_c = [](terminal_session& qelt) { qelt.type("\x03"); };
    cases.push_back({"ctrl_c_typed_during_timed_pause", with({}), after_legend(ctrl_c), 0, SIGINT, ""});
    cases.push_back({"ctrl_c_typed_during_counted_polls", with({"65535"}), after_legend(ctrl_c), 0,
                     SIGINT, nullptr});
    auto ctrl_backslash = [](terminal_session& qelt) { qelt.type("\x1c"); };
    cases.push_back({"ctrl_backslash_typed", with({}), after_legend(ctrl_backslash), 0, SIGQUIT, ""});
    return cases;
}

std::vector<fault_case> stdout_cases()
{
    std::vector<fault_case> cases;
    const std::pair<const char*, std::pair<stream, const char*>> outputs[] = {
        {"stdout_pipe_reader_gone", {stream::closed_pipe, ""}},
        {"stdout_dev_full", {stream::file, "/dev/full"}},
        {"stdout_closed", {stream::closed, ""}},
    };
    // A reader that never drains standard output holds the program in its
    // last write, but never with the terminal in the program's mode.
    cases.push_back({"stdout_full_pipe_terminal_back_first", writing({"0"}, stream::full_pipe, "", " "),
                     [](terminal_session& qelt) {
                         ASSERT_TRUE(qelt.wait_for_text("BBS execution terminated.", 5));
                         ASSERT_TRUE(qelt.wait_for_mode(qelt.mode_before_start(), 5));
                         EXPECT_FALSE(qelt.has_exited()) << "the line breaks were not held";
                         qelt.drain_output_pipe();
                     },
                     1, 0, "", "", 2});
    for (const auto& o : outputs) {
        // No line break reaches the screen, so the numbers follow the
        // legend on row 2 and row 10 stays empty.
        cases.push_back({std::string(o.first) + "_space", writing({"0"}, o.second.first, o.second.second, " "),
                         nothing, 1, 0, ""});
        cases.push_back({std::string(o.first) + "_run_out", writing({"0"}, o.second.first, o.second.second, ""),
                         nothing, 0, 0, ""});
    }
    return cases;
}

std::vector<fault_case> stdin_cases()
{
    std::vector<fault_case> cases;
    cases.push_back({"stdin_dev_null_counted", reading({"0"}, stream::file, "/dev/null"), nothing, 0, 0,
                     all_numbers});
    cases.push_back({"stdin_dev_null_timed", reading({}, stream::file, "/dev/null"), nothing, 0, 0,
                     all_numbers});
    cases.push_back({"stdin_closed", reading({"0"}, stream::closed), nothing, 0, 0, all_numbers});
    cases.push_back({"stdin_directory", reading({"0"}, stream::file, "/"), nothing, 0, 0, all_numbers});
    cases.push_back({"stdin_pipe_never_written_never_closed", reading({"65535"}, stream::pipe), nothing,
                     0, 0, all_numbers});
    launch nonblocking_pipe = reading({"0"}, stream::pipe);
    nonblocking_pipe.nonblocking_input = true;
    cases.push_back({"stdin_nonblocking_pipe", nonblocking_pipe, nothing, 0, 0, all_numbers});
    launch nonblocking_terminal = typing_ahead({"0"}, " ");
    nonblocking_terminal.nonblocking_input = true;
    cases.push_back({"stdin_nonblocking_terminal_space", nonblocking_terminal, nothing, 1, 0, ""});
    // Bytes that trickle in as the countdown shows its numbers, then the end.
    cases.push_back({"stdin_slow_pipe_then_closed", reading({}, stream::pipe),
                     [](terminal_session& qelt) {
                         ASSERT_TRUE(qelt.wait_for_row(10, "10", 5));
                         ASSERT_EQ(write(qelt.input_pipe(), "a", 1), 1);
                         ASSERT_TRUE(qelt.wait_for_row(10, "10 9", 5));
                         ASSERT_EQ(write(qelt.input_pipe(), "b\n", 2), 2);
                         ASSERT_TRUE(qelt.wait_for_row(10, "10 9 8 7", 5));
                         qelt.close_input_pipe();
                     },
                     0, 0, all_numbers});
    cases.push_back({"stdin_slow_pipe_then_space", reading({}, stream::pipe),
                     [](terminal_session& qelt) {
                         ASSERT_TRUE(qelt.wait_for_row(10, "10", 5));
                         ASSERT_EQ(write(qelt.input_pipe(), "a", 1), 1);
                         ASSERT_TRUE(qelt.wait_for_row(10, "10 9 8", 5));
                         ASSERT_EQ(write(qelt.input_pipe(), " ", 1), 1);
                     },
                     1, 0, nullptr});
    // 65536 polls a step, one byte a poll: the first 13 or 32 decides at
    // the step its position gives.
    launch from_file = reading({"65535"}, stream::file);
    cases.push_back({"stdin_many_ignored_bytes_then_space", from_file, nothing, 1, 0, "10 9 8",
                     std::string(200000, 'x') + " \r"});
    cases.push_back({"stdin_many_ignored_bytes_then_enter", from_file, nothing, 0, 0, "10 9 8 7 6 5 4 3 2",
                     std::string(600000, 'y') + "\r "});
    cases.push_back({"stdin_megabyte_of_ignored_bytes", from_file, nothing, 0, 0, all_numbers,
                     std::string(1 << 20, '\0') + " "});
    return cases;
}

std::vector<fault_case> other_cases()
{
    std::vector<fault_case> cases;
    cases.push_back({"terminal_resized_during_countdown", with({}),
                     [](terminal_session& qelt) {
                         ASSERT_TRUE(qelt.wait_for_row(10, "10", 5));
                         qelt.resize(20, 40);
                         ASSERT_TRUE(qelt.wait_for_row(10, "10 9", 5));
                         qelt.resize(30, 100);
                         qelt.type(" ");
                     },
                     1, 0, nullptr});
    return cases;
}

launch as_job(job kind, std::vector<std::string> arguments = {})
{
    launch how = with(std::move(arguments));
    how.job_control = kind;
    return how;
}

// Stops the job with Ctrl+Z and waits until the shell has the terminal back.
void suspend(terminal_session& qelt)
{
    qelt.type("\x1a");
    ASSERT_TRUE(qelt.wait_until_stopped(5));
    ASSERT_TRUE(qelt.wait_for_shell_prompt(5));
    ASSERT_TRUE(qelt.wait_for_mode(qelt.mode_before_start(), 5));
}

// As a shell with job control runs it. Outside the terminal's foreground
// group a signal ends the program at once without touching the terminal,
// and when it continues in the foreground it takes its mode again.
std::vector<fault_case> job_control_cases()
{
    std::vector<fault_case> cases;
    // `sh -c 'timeout 2 qelt'`: timeout runs qelt in a process group of
    // its own, which stops at its first mode change; timeout's SIGTERM and
    // SIGCONT must then end it.
    launch under_timeout = as_job(job::foreground);
    under_timeout.wrapper = {"sh", "-c", "timeout 2 \"$@\"", "sh"};
    cases.push_back({"timeout_in_a_script", under_timeout, nothing, 124, 0, nullptr, "", 6});
    const std::pair<const char*, int> kills[] = {{"sigterm", SIGTERM}, {"sigint", SIGINT}, {"sighup", SIGHUP}};
    for (const auto& k : kills) {
        int number = k.second;
        cases.push_back({std::string("ctrl_z_then_kill_") + k.first, as_job(job::foreground),
                         [number](terminal_session& qelt) {
                             wait_for_legend(qelt);
                             suspend(qelt);
                             qelt.shell_kill(number);
                         },
                         0, number, nullptr, "", 2});
    }
    cases.push_back({"background_then_kill", as_job(job::background),
                     [](terminal_session& qelt) {
                         ASSERT_TRUE(qelt.wait_until_stopped(5)) << "not stopped by its mode change";
                         qelt.shell_kill(SIGTERM);
                     },
                     0, SIGTERM, nullptr, "", 2});
    launch quiet_background = as_job(job::background);
    quiet_background.tostop = true;
    quiet_background.input = stream::file;
    quiet_background.stdin_file = "/dev/null";
    cases.push_back({"tostop_background_stdin_dev_null_then_kill", quiet_background,
                     [](terminal_session& qelt) {
                         ASSERT_TRUE(qelt.wait_until_stopped(5)) << "not stopped by its first write";
                         qelt.shell_kill(SIGTERM);
                     },
                     0, SIGTERM, nullptr, "", 2});
    cases.push_back({"background_then_fg_runs_normally", as_job(job::background),
                     [](terminal_session& qelt) {
                         ASSERT_TRUE(qelt.wait_until_stopped(5));
                         qelt.shell_fg();
                         wait_for_legend(qelt);
                         qelt.type(" ");
                     },
                     1, 0, nullptr, "", 3});
    // Stopped from outside: the shell puts back its own mode, and `fg`
    // does not bring back the program's. ENTER must still arrive as 13.
    cases.push_back({"sigstop_then_fg_takes_its_mode_again", as_job(job::foreground),
                     [](terminal_session& qelt) {
                         wait_for_legend(qelt);
                         kill(qelt.program_pid(), SIGSTOP);
                         ASSERT_TRUE(qelt.wait_until_stopped(5));
                         ASSERT_TRUE(qelt.wait_for_shell_prompt(5));
                         ASSERT_TRUE(qelt.wait_for_mode(qelt.mode_before_start(), 5));
                         qelt.shell_fg();
                         ASSERT_TRUE(qelt.wait_for_mode_change(qelt.mode_before_start(), 5));
                         EXPECT_FALSE(qelt.terminal_mode().c_lflag & ECHO);
                         qelt.type("z\r");
                     },
                     0, 0, nullptr, "", 3});
    cases.push_back({"sigstop_mode_put_back_then_sigcont", with({}),
                     [](terminal_session& qelt) {
                         wait_for_legend(qelt);
                         kill(qelt.program_pid(), SIGSTOP);
                         ASSERT_TRUE(qelt.wait_until_stopped(5));
                         qelt.set_terminal_mode(qelt.mode_before_start());
                         kill(qelt.program_pid(), SIGCONT);
                         ASSERT_TRUE(qelt.wait_for_mode_change(qelt.mode_before_start(), 5));
                         qelt.type("\r");
                     },
                     0, 0, nullptr, "", 3});
    // nohup: SIGHUP ignored at the start stays ignored; with the terminal
    // gone the input has ended and the countdown runs out.
    launch nohup = with({});
    nohup.ignore_hangup = true;
    fault_case hung_up = {"nohup_then_hang_up_runs_out", nohup, after_legend([](terminal_session& qelt) {
                              qelt.hang_up();
                          }),
                          0, 0, nullptr, "", 14};
    hung_up.terminal_remains = false;
    cases.push_back(hung_up);
    hung_up.name = "hang_up_without_nohup";
    hung_up.how = with({});
    hung_up.signal = SIGHUP;
    hung_up.ends_within = 2;
    cases.push_back(hung_up);
    return cases;
}

std::vector<fault_case> all_cases()
{
    std::vector<fault_case> cases;
    for (auto part : {signal_cases, stdout_cases, stdin_cases, job_control_cases, other_cases}) {
        std::vector<fault_case> more = part();
        cases.insert(cases.end(), more.begin(), more.end());
    }
    return cases;
}

class Fault : public ::testing::TestWithParam<fault_case> {};

TEST_P(Fault, LeavesTheDecisionAndTheTerminalIntact)
{
    const fault_case& c = GetParam();
    if (c.signal && !signal_reaches_program(c.signal))
        GTEST_SKIP() << "the emulator has no host signal for the program's signal " << c.signal;
    // Counted polls may, on a slow machine, run out before the signal is
    // sent; only then is the run repeated.
    launch how = c.how;
    if (!c.stdin_contents.empty())
        how.stdin_file = temporary_file(c.stdin_contents);
    struct file_remover {
        std::string name;
        ~file_remover() { if (!name.empty()) unlink(name.c_str()); }
    } remove_input{c.stdin_contents.empty() ? "" : how.stdin_file};
    for (int attempt = 0; attempt < 3; ++attempt) {
        terminal_session qelt(how);
        struct termios before = qelt.mode_before_start();
        c.during(qelt);
        if (::testing::Test::HasFatalFailure())
            return;
        double after_during = monotonic_seconds();
        exit_result result = qelt.wait_for_exit(30);
        double took = monotonic_seconds() - after_during;
        if (c.ends_within > 0) {
            EXPECT_LT(took, c.ends_within) << "did not end in time";
        }
        if (c.terminal_remains)
            qelt.release_output();
        qelt.wait_for_exit(1);
        if (c.signal && result.exited && result.status == 0 && qelt.row_text(10) == all_numbers)
            continue;
        if (c.signal) {
            EXPECT_FALSE(result.exited) << "exit status " << result.status;
            EXPECT_EQ(result.signal, c.signal);
        } else {
            EXPECT_TRUE(result.exited) << "signal " << result.signal;
            EXPECT_EQ(result.status, c.status);
        }
        if (c.numbers) {
            EXPECT_EQ(qelt.row_text(10), c.numbers);
        }
        if (!c.terminal_remains)
            return;
        EXPECT_TRUE(same_mode(before, qelt.terminal_mode())) << "the input mode was not restored";
        std::string colours = last_colour_sequence(qelt.output());
        EXPECT_TRUE(colours.empty() || colours == "\033[0m") << "left in colour";
        return;
    }
    FAIL() << "the countdown ran out before the signal came, three times";
}

INSTANTIATE_TEST_SUITE_P(Cases, Fault, ::testing::ValuesIn(all_cases()),
                         table::case_name());

// Ctrl+Z under a shell with job control: the terminal is normal while the
// program is stopped, and the countdown goes on unechoed after it resumes.
TEST(Suspend, TerminalIsNormalWhileStoppedAndRawAgainAfterResume)
{
    launch how = with({});
    how.job_control = job::foreground;
    terminal_session qelt(how);
    struct termios before = qelt.mode_before_start();
    wait_for_legend(qelt);
    qelt.type("\x1a");
    ASSERT_TRUE(qelt.wait_until_stopped(5));
    struct termios stopped = qelt.terminal_mode();
    EXPECT_TRUE(same_mode(before, stopped));
    EXPECT_TRUE(stopped.c_lflag & ECHO);
    // The shell puts its own mode back anyway; the colours are qelt's to reset.
    qelt.read_pending_output();
    EXPECT_EQ(last_colour_sequence(qelt.output()), "\033[0m") << "stopped in colour";
    qelt.shell_fg();
    ASSERT_TRUE(qelt.wait_until_running(5));
    qelt.wait_for_mode_change(before, 5);
    EXPECT_FALSE(qelt.terminal_mode().c_lflag & ECHO);
    qelt.type("z ");
    exit_result result = qelt.wait_for_exit(5);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(qelt.screen_text().find('z'), std::string::npos) << "a key was echoed";
    EXPECT_TRUE(same_mode(before, qelt.terminal_mode()));
}

// After Ctrl+Z, some shell output and `fg`, the screen is drawn again as
// it was: the prompt and the numbers so far in their places and colours,
// none of the shell's lines; the countdown goes on on row 10.
TEST(Suspend, ResumedInTheForegroundDrawsTheScreenAgain)
{
    launch how = with({});
    how.job_control = job::foreground;
    terminal_session qelt(how);
    ASSERT_TRUE(qelt.wait_for_row(10, "10 9", 5)) << qelt.screen_text();
    suspend(qelt);
    for (int line = 0; line < 12; ++line)
        qelt.shell_prints("\033[0;35;44mshell$ ls\r\nfile\r\n");
    ASSERT_NE(qelt.screen_text().find("shell$"), std::string::npos);
    qelt.shell_fg();
    ASSERT_TRUE(qelt.wait_for_row(3, "QELT v1.02", 5)) << qelt.screen_text();
    ASSERT_TRUE(qelt.wait_for_row(10, "10 9", 5)) << qelt.screen_text();
    EXPECT_EQ(qelt.screen_text().find("shell$"), std::string::npos) << qelt.screen_text();
    expect_prompt_screen(qelt, 80);
    for (int column = 1; column <= 5; ++column) {
        EXPECT_EQ(qelt.cell(10, column).foreground, dark_grey) << column;
        EXPECT_EQ(qelt.cell(10, column).background, black) << column;
    }
    qelt.type(" ");
    exit_result result = qelt.wait_for_exit(5);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(qelt.row_text(12), "BBS execution terminated.");
    EXPECT_EQ(qelt.cell(12, 1).foreground, yellow);
    EXPECT_EQ(qelt.cell(12, 1).background, black);
    EXPECT_EQ(qelt.row_text(14), "");
    EXPECT_TRUE(same_mode(qelt.mode_before_start(), qelt.terminal_mode()));
}

// With standard output away from the screen, what is drawn again is the
// same run-on text as before.
TEST(Suspend, ResumedWithStdoutToAFileDrawsTheRunOnTextAgain)
{
    std::string output = temporary_file("");
    launch how = with({});
    how.job_control = job::foreground;
    how.output = stream::file;
    how.stdout_file = output;
    terminal_session qelt(how);
    ASSERT_TRUE(qelt.wait_for_text("immediately.10 ", 5)) << qelt.screen_text();
    suspend(qelt);
    qelt.shell_prints("shell$ ls\r\nfile\r\n");
    qelt.shell_fg();
    ASSERT_TRUE(qelt.wait_for_row(1, "QELT v1.02", 5)) << qelt.screen_text();
    qelt.type(" ");
    exit_result result = qelt.wait_for_exit(5);
    unlink(output.c_str());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(qelt.screen_text().find("shell$"), std::string::npos) << qelt.screen_text();
    EXPECT_EQ(run_on_text(qelt, 2, 80).substr(0, expect::run_on_prompt.size()), expect::run_on_prompt)
        << qelt.screen_text();
}

// Without a terminal, standard output and standard error into one log (a
// service's journal, cron): the line breaks come at once, in order, and the
// log reads exactly as the screen would.
TEST(SharedLog, ReadsLineByLineAsTheScreenWould)
{
    const std::string lines = "\r\n\r\nQELT v1.02 - one last chance to say no\r\n\r\n"
                              "   [SPACE]  Stop execution.\r\n   [ENTER]  Execute immediately.\r\n\r\n\r\n\r\n"
                              "10 9 8 7 6 5 4 3 2 1 0 \r\n\r\nExecuting BBS setup...\r\n\r\n";
    for (stream kind : {stream::file, stream::pipe}) {
        SCOPED_TRACE(kind == stream::file ? "a file" : "a pipe");
        std::string log = temporary_file("");
        launch how = reading({"0"}, stream::file, "/dev/null");
        how.controlling_terminal = false;
        how.output = kind;
        how.stdout_file = log;
        how.errors_to_output = true;
        terminal_session qelt(how);
        std::string piped = kind == stream::pipe ? qelt.read_output_pipe(10) : "";
        exit_result result = qelt.wait_for_exit(10);
        std::string written = kind == stream::file ? file_contents(log) : piped;
        unlink(log.c_str());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(written, lines);
    }
}

struct no_terminal_case : table::named_case {
    std::string input;
    int status;
    const char* message;
};

class NoTerminal : public ::testing::TestWithParam<no_terminal_case> {};

TEST_P(NoTerminal, DecidesAndWritesPlainTextToStandardError)
{
    const no_terminal_case& c = GetParam();
    launch how = reading({"0"}, stream::file, temporary_file(c.input));
    how.controlling_terminal = false;
    how.output = stream::file;
    how.stdout_file = "/dev/null";
    terminal_session qelt(how);
    std::string errors = qelt.read_errors(10);
    exit_result result = qelt.wait_for_exit(10);
    unlink(how.stdin_file.c_str());
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(errors.find('\033'), std::string::npos);
    std::string numbers = c.status == 0 ? std::string(all_numbers) + " " : "";
    EXPECT_EQ(errors, expect::run_on_prompt + numbers + c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, NoTerminal,
    ::testing::Values(no_terminal_case{"no_key", "", 0, "Executing BBS setup..."},
                      no_terminal_case{"space", " ", 1, "BBS execution terminated."}),
    table::case_name());

struct argument_case : table::named_case {
    std::vector<std::string> arguments;
    int count;
};

std::vector<std::string> many(size_t how_many, std::string first)
{
    std::vector<std::string> arguments(how_many, "9");
    arguments[0] = std::move(first);
    return arguments;
}

class Argument : public ::testing::TestWithParam<argument_case> {};

// The count shows in where a SPACE from a file is read: after count other
// bytes it is the last poll of the first step (no number shown), after
// count + 1 the first poll of the second (the 10 shown).
TEST_P(Argument, GivesTheCountOfItsLeadingNumber)
{
    const argument_case& c = GetParam();
    const std::pair<size_t, const char*> probes[] = {
        {static_cast<size_t>(c.count), ""},
        {static_cast<size_t>(c.count) + 1, "10"},
    };
    for (const auto& probe : probes) {
        launch how = reading(c.arguments, stream::file, temporary_file(std::string(probe.first, 'x') + " "));
        terminal_session qelt(how);
        exit_result result = qelt.wait_for_exit(20);
        unlink(how.stdin_file.c_str());
        EXPECT_EQ(result.status, 1) << probe.first << " bytes before SPACE";
        EXPECT_EQ(qelt.row_text(10), probe.second) << probe.first << " bytes before SPACE";
    }
}

// Linux takes at most 131072 bytes in one argument, its end included.
INSTANTIATE_TEST_SUITE_P(
    Texts, Argument,
    ::testing::Values(
        // (10^131060 - 1) / 9 * 10^10 + 2065549522 is 1234 modulo 2^32.
        argument_case{"long_digit_string_wraps", {std::string(131060, '1') + "2065549522"}, 1234},
        argument_case{"long_digit_string_negative_after_wrap", {std::string(131071, '1')}, 0},
        argument_case{"long_digit_string_large_after_wrap", {std::string(131071, '7')}, 65535},
        argument_case{"bytes_above_127_before", {"\xff\xfe" "5"}, 0},
        argument_case{"bytes_above_127_after", {"5\xff\xfe"}, 5},
        argument_case{"control_characters_skipped", {"\t\n\v\f\r 42"}, 42},
        argument_case{"control_character_not_skipped", {"\x01" "42"}, 0},
        argument_case{"escape_sequence", {"\033[31m7"}, 0},
        argument_case{"many_arguments", many(70000, "3"), 3},
        argument_case{"more_arguments_than_16_bits_count", many(65537, "6"), 6}),
    table::case_name());

}  // namespace
