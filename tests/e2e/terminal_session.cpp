/*
 * Runs a program on a pseudo-terminal and plays its operator and, if asked, the job-control shell
 * above it. The constructor prepares terminal and streams and forks; the child starts a session
 * and either executes the program or stays as a small shell that forks it as a job. What comes out
 * of the master side goes through pump into both the raw output_ and a libvterm screen, so a test
 * sees new output only while something pumps, as the waiting methods do. The shell is driven over
 * two pipes: the job's pid and a byte for each stop come back, and commands of fixed size go out.
 * The slave side stays open here too, so the terminal's mode can still be read after the program
 * has ended.
 */
#include "terminal_session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

// The monotonic clock keeps deadlines right when the time of day is set meanwhile. 2 s and
// 500000000 ns give 2.5.
double monotonic_seconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Compares the four flag words and the control characters; line speeds and line discipline are
// left out, so modes that differ only there count as the same.
bool same_mode(const struct termios& a, const struct termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag
        && a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

const char* qelt_binary()
{
    // A variable that is set but empty counts as not set.
    const char* chosen = getenv("QELT_BINARY_UNDER_TEST");
    return chosen && *chosen ? chosen : QELT_BINARY;
}

// An emulator may run the program with real-time signals of its own
// numbering: qemu's user mode keeps the host C library's two lowest for
// itself and gives the program's 32 as the host's 34.
int realtime_signal_offset()
{
    const char* offset = getenv("QELT_HOST_REALTIME_SIGNAL_OFFSET");
    return offset ? std::atoi(offset) : 0;
}

// Numbers below 32 are the same on both sides. With an offset of 2, 32 becomes 34 and 15 stays 15.
int host_signal(int program_signal)
{
    return program_signal >= 32 ? program_signal + realtime_signal_offset() : program_signal;
}

// The way back, for the signal a wait status names: with an offset of 2, 34 is the program's 32.
int program_signal(int host_signal)
{
    return host_signal >= 32 ? host_signal - realtime_signal_offset() : host_signal;
}

// With an offset of 2 and a SIGRTMAX of 64, the program's 62 is the last that can be sent; 63
// would need 65.
bool signal_reaches_program(int program_signal)
{
    return host_signal(program_signal) <= SIGRTMAX;
}

namespace {

// Filled in before the fork. The two pointers lead into the constructor's own variables, which the
// child keeps in its copy of the memory.
struct child_plan {
    int slave;
    int input;     // descriptor to become 0, or -1 for closed
    int output;    // descriptor to become 1, or -1 for closed
    int error;     // descriptor to become 2
    int report;    // job control: where the shell writes the program's pid, then a byte a stop
    int commands;  // job control: where the shell reads what to do
    const launch* how;
    char** argv;
};

[[noreturn]] void exec_qelt(const child_plan& plan)
{
    // Without a core limit of zero, a death by SIGQUIT could leave a core file behind.
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (plan.how->no_file_size)
        setrlimit(RLIMIT_FSIZE, &no_core);
    if (plan.how->clean_environment) {
        char* no_variables[] = {nullptr};
        execve(plan.argv[0], plan.argv, no_variables);
    }
    execvp(plan.argv[0], plan.argv);
    // The status a shell gives for a command not found. _exit keeps the child from running the
    // test program's exit handlers and flushing its copied buffers.
    _exit(127);
}

// Ends as the job ended: the same status, or death by the same signal.
[[noreturn]] void end_like(int status)
{
    // The signal may be ignored here, as SIGTSTP is in the shell, so its default action is put
    // back before it is raised.
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

// Whether the process is stopped, as the kernel has it now; the shell's
// own notice of a stop may still be on its way.
bool is_stopped(pid_t pid)
{
    char path[64], line[512] = {};
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    int fd = open(path, O_RDONLY);
    ssize_t got = fd >= 0 ? read(fd, line, sizeof line - 1) : -1;
    if (fd >= 0)
        close(fd);
    // The line reads like "41 (qelt) T 40". The name may itself hold a ")", so the last one is
    // sought, and the state letter stands two places after it. A process that is gone, or a failed
    // read, counts as not stopped.
    const char* after_name = got > 0 ? strrchr(line, ')') : nullptr;
    return after_name && after_name[2] == 'T';
}

// Acts as an interactive shell with job control does: runs the program as a
// job in a process group of its own, in the foreground or the background.
// When the job stops, the shell takes the terminal back and puts back its
// own mode; `fg` gives the terminal to the job again, but not its mode.
[[noreturn]] void run_as_shell(const child_plan& plan)
{
    // With SIGTTOU ignored the shell may set the terminal's foreground and mode while it is in the
    // background itself; otherwise the kernel would stop it for that.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    struct termios shell_mode;
    tcgetattr(plan.slave, &shell_mode);
    // The line editor's mode is set before the fork, so a job started in the background finds it.
    // shell_mode keeps the ordinary one, to be put back for `fg` and after a stop in the
    // foreground.
    if (plan.how->shell_line_editor) {
        struct termios editor = shell_mode;
        editor.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        editor.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
        editor.c_cc[VMIN] = 1;
        tcsetattr(plan.slave, TCSANOW, &editor);
    }
    bool foreground = plan.how->job_control == job::foreground;
    pid_t program = fork();
    if (program == 0) {
        // Child and shell both set the group and the foreground, so it does not matter which of
        // them runs first.
        setpgid(0, 0);
        if (foreground)
            tcsetpgrp(plan.slave, getpid());
        // Ignored signals stay ignored across exec, so the defaults must come back here. This has
        // to follow tcsetpgrp, which the child calls from the background and which would stop it
        // under SIGTTOU's default.
        for (int s : {SIGTTOU, SIGTTIN, SIGTSTP})
            signal(s, SIG_DFL);
        close(plan.commands);
        close(plan.report);
        close(plan.slave);
        exec_qelt(plan);
    }
    setpgid(program, program);
    if (foreground)
        tcsetpgrp(plan.slave, program);
    // The pid is the first thing on this pipe; the constructor waits for it before any stop is
    // counted.
    if (write(plan.report, &program, sizeof program) != sizeof program)
        _exit(126);
    bool stopped = false;
    for (;;) {
        int status = 0;
        // WNOHANG leaves the loop free to read commands too; WUNTRACED makes stops known as well
        // as the end.
        pid_t done = waitpid(program, &status, WNOHANG | WUNTRACED);
        if (done == program && WIFSTOPPED(status)) {
            stopped = true;
            if (write(plan.report, "s", 1) != 1)
                _exit(126);
            // Only a job that had the foreground hands the terminal back; one that stops in the
            // background changes nothing. The stop's byte is already sent by now, so a test that
            // has seen it must still wait for the foreground and then for the mode.
            if (foreground) {
                tcsetpgrp(plan.slave, getpgrp());
                tcsetattr(plan.slave, TCSADRAIN, &shell_mode);
                foreground = false;
            }
        } else if (done == program && plan.how->shell_outlives_job) {
            // The job is reaped by now, so waitpid does not report it again and this runs once.
            // The shell then stays until it is told to exit.
            tcsetpgrp(plan.slave, getpgrp());
            foreground = false;
        } else if (done == program) {
            end_like(status);
        }
        struct pollfd ready = {plan.commands, POLLIN, 0};
        // The 2 ms are the loop's pace: about how late a stop or an end is noticed when no command
        // comes.
        if (poll(&ready, 1, 2) <= 0)
            continue;
        char command[1 + sizeof(int)];
        if (read(plan.commands, command, sizeof command) != sizeof command)
            continue;
        int argument = 0;
        std::memcpy(&argument, command + 1, sizeof argument);
        // The job may have stopped after the waitpid above. Asking the kernel now makes sure that
        // a command which comes right after the stop still sends SIGCONT.
        stopped = stopped || is_stopped(program);
        if (command[0] == 'f') {
            // Without a line editor the mode is left as it stands, so a job that comes back must
            // set its own again.
            if (plan.how->shell_line_editor)
                tcsetattr(plan.slave, TCSADRAIN, &shell_mode);
            tcsetpgrp(plan.slave, program);
            foreground = true;
        }
        if (command[0] == 't') {
            tcsetpgrp(plan.slave, getpgrp());
            foreground = false;
            continue;  // the job goes on running, out of the foreground
        }
        // Goes to the job's whole group. A SIGTERM sent to a stopped job stays pending until the
        // SIGCONT below lets it act.
        if (command[0] == 'k')
            kill(-program, host_signal(argument));
        if (command[0] == 'x')
            _exit(0);
        // Shared by `fg`, `bg` and kill; `bg` has no branch of its own because this is all it
        // does. A job that is running gets no SIGCONT, as under bash.
        if (stopped) {
            kill(-program, SIGCONT);
            stopped = false;
        }
    }
}

// Runs in the child between fork and exec.
[[noreturn]] void become_qelt(const child_plan& plan)
{
    // Makes the child leader of a new session and group without a controlling terminal, which
    // TIOCSCTTY requires. Its pid thereby also names its group, as wait_for_shell_prompt and the
    // destructor rely on.
    setsid();
    if (plan.how->controlling_terminal)
        ioctl(plan.slave, TIOCSCTTY, 0);
    int moved[3] = {plan.input, plan.output, plan.error};
    // Out of the way of 0 to 2 first, so that dup2 cannot overwrite one.
    for (int& fd : moved)
        if (fd >= 0)
            fd = fcntl(fd, F_DUPFD, 10);
    for (int target = 0; target < 3; ++target) {
        if (moved[target] >= 0)
            dup2(moved[target], target);
        else
            close(target);
    }
    // The flag belongs to the open file, not to the descriptor: when input is the terminal,
    // outputs that share that open file become non-blocking too.
    if (plan.how->nonblocking_input)
        fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    // An inherited copy of a pipe's writing end would keep its reader from ever seeing the end of
    // the data.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != plan.report && fd != plan.slave && fd != plan.commands)
            close(fd);
    // Stays ignored across exec, and run_as_shell does not reset it.
    if (plan.how->ignore_hangup)
        signal(SIGHUP, SIG_IGN);
    if (plan.how->job_control != job::none)
        run_as_shell(plan);
    close(plan.slave);
    exec_qelt(plan);
}

// Returns the program's end, or -1 for a closed stream, and leaves the test's end in pipe_end.
// `reading` is meant from the program's side: true for its standard input.
int open_stream(stream kind, const std::string& file, int slave, int flags, int* pipe_end, bool reading)
{
    switch (kind) {
    case stream::terminal:
        return slave;
    case stream::file:
        return open(file.c_str(), flags, 0600);
    case stream::closed:
        return -1;
    case stream::pipe:
    case stream::closed_pipe:
    case stream::full_pipe: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        *pipe_end = reading ? ends[1] : ends[0];
        int theirs = reading ? ends[0] : ends[1];
        fcntl(theirs, F_SETFD, 0);
        // Filled without blocking, first in blocks and then byte by byte, until not one more fits:
        // a pipe of 65536 bytes takes 16 blocks of 4096. Blocking is then put back, so that the
        // program's own write waits.
        if (kind == stream::full_pipe) {
            fcntl(theirs, F_SETFL, O_NONBLOCK);
            char block[4096] = {};
            while (write(theirs, block, sizeof block) > 0 || errno == EINTR) {
            }
            while (write(theirs, block, 1) > 0) {
            }
            fcntl(theirs, F_SETFL, 0);
        }
        return theirs;
    }
    }
    return -1;
}

// Gives 0 to 15 for a palette colour, -1 for the terminal's default and -2 for anything else.
int palette_colour(const VTermColor& colour, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return -1;
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15)
        return -2;
    // ANSI numbers red first, the text palette blue first.
    int ansi = colour.indexed.idx;
    // Swaps the bits worth 1 and 4 and keeps 2 and the bright bit 8: ANSI red 1 becomes 4, cyan 6
    // becomes 3, bright red 9 becomes 12.
    int low = ansi & 7;
    return (ansi & 8) | (low & 2) | ((low & 1) << 2) | ((low & 4) >> 2);
}

}  // namespace

terminal_session::terminal_session(const launch& how)
{
    struct winsize size = {};
    size.ws_row = static_cast<unsigned short>(how.rows);
    size.ws_col = static_cast<unsigned short>(how.columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    // A copy of the master held elsewhere would keep hang_up from hanging up the terminal.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    vterm_ = vterm_new(how.rows, how.columns);
    vterm_set_utf8(vterm_, 0);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_reset(screen_, 1);

    // Goes to the emulator alone and not into output_, so a clear in it is not counted by
    // wait_for_clears.
    if (!how.shown_before.empty())
        vterm_input_write(vterm_, how.shown_before.data(), how.shown_before.size());
    if (!how.typed_ahead.empty())
        type_ahead(how.typed_ahead);
    // Must come after type_ahead, which waits for an echo that held output would not let through.
    if (how.output_held)
        tcflow(slave_, TCOOFF);

    std::vector<std::string> words = how.wrapper;
    words.push_back(how.binary.empty() ? qelt_binary() : how.binary);
    words.insert(words.end(), how.arguments.begin(), how.arguments.end());
    // The pointers lead into `words`, which must not change from here on.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);

    // Comes after the keys typed ahead, so those were taken in under the terminal's first mode.
    if (how.tostop || how.input_flags) {
        struct termios mode = terminal_mode();
        if (how.tostop)
            mode.c_lflag |= TOSTOP;
        mode.c_iflag |= how.input_flags;
        tcsetattr(slave_, TCSANOW, &mode);
    }
    child_plan plan = {slave_, -1, -1, slave_, -1, -1, &how, argv.data()};
    plan.input = open_stream(how.input, how.stdin_file, slave_, O_RDONLY, &input_pipe_, true);
    plan.output = open_stream(how.output, how.stdout_file, slave_, O_WRONLY | O_CREAT | O_TRUNC,
                              &output_pipe_, false);
    // Errors otherwise go to the terminal; a program without a controlling terminal gets a pipe
    // for them, read by read_errors, unless the launch asks for the terminal.
    if (how.errors_to_output)
        plan.error = plan.output;
    else if (!how.controlling_terminal && !how.errors_to_terminal)
        plan.error = open_stream(stream::pipe, "", slave_, 0, &error_pipe_, false);
    int report[2] = {-1, -1};
    int commands[2] = {-1, -1};
    if (how.job_control != job::none && (pipe(report) != 0 || pipe(commands) != 0))
        throw std::runtime_error("pipe failed");
    plan.report = report[1];
    plan.commands = commands[0];

    // Taken after the launch's own changes and before the fork, so the program cannot have touched
    // it yet.
    mode_before_start_ = terminal_mode();
    start_ = monotonic_seconds();
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0)
        become_qelt(plan);
    // While this process held the writing end of an output pipe, read_pipe could not see its end.
    for (int theirs : {plan.input, plan.output, plan.error})
        if (theirs >= 0 && theirs != slave_)
            close(theirs);
    program_ = pid_;
    if (how.job_control != job::none) {
        // With this copy closed, a shell that dies early ends the read below, which then throws
        // instead of waiting for ever.
        close(report[1]);
        close(commands[0]);
        shell_commands_ = commands[1];
        if (read(report[0], &program_, sizeof program_) != sizeof program_)
            throw std::runtime_error("the shell did not start qelt");
        stop_reports_ = report[0];
    }
    // A pipe whose reader is gone: closed before qelt writes a line break.
    if (how.output == stream::closed_pipe) {
        close(output_pipe_);
        output_pipe_ = -1;
    }
}

// Types the keys and waits until the terminal has taken them in under its
// present mode, which it does a moment later: its echo shows when.
void terminal_session::type_ahead(const std::string& bytes)
{
    // Counts bytes and does not compare them. In a mode without echo the five seconds run out and
    // it goes on without an error.
    size_t before = output_.size();
    type(bytes);
    double deadline = monotonic_seconds() + 5;
    while (output_.size() < before + bytes.size() && monotonic_seconds() < deadline)
        pump(5);
}

void terminal_session::release_output()
{
    tcflow(slave_, TCOON);
}

void terminal_session::close_input_pipe()
{
    if (input_pipe_ >= 0)
        close(input_pipe_);
    input_pipe_ = -1;
}

void terminal_session::resize(int rows, int columns)
{
    struct winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The kernel sends SIGWINCH to the foreground group; the emulator has to be told separately or
    // its screen would keep the old size.
    ioctl(master_, TIOCSWINSZ, &size);
    vterm_set_size(vterm_, rows, columns);
}

// Reads the pipe to its end, or until the deadline passes.
std::string terminal_session::read_pipe(int fd, double seconds)
{
    std::string text;
    double deadline = monotonic_seconds() + seconds;
    while (fd >= 0) {
        double left = deadline - monotonic_seconds();
        struct pollfd ready = {fd, POLLIN, 0};
        // The added millisecond rounds up: 0.0004 s left would otherwise be a timeout of 0 and a
        // busy loop.
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left * 1000) + 1) <= 0)
            break;
        char bytes[4096];
        ssize_t got = read(fd, bytes, sizeof bytes);
        if (got <= 0)
            break;
        text.append(bytes, static_cast<size_t>(got));
    }
    return text;
}

std::string terminal_session::read_errors(double seconds)
{
    return read_pipe(error_pipe_, seconds);
}

std::string terminal_session::read_output_pipe(double seconds)
{
    return read_pipe(output_pipe_, seconds);
}

std::string terminal_session::drain_output_pipe()
{
    std::string text;
    char bytes[4096];
    // Takes only what is in the pipe now, without waiting for more, which also makes room in a
    // pipe that was full.
    fcntl(output_pipe_, F_SETFL, O_NONBLOCK);
    ssize_t got;
    while ((got = read(output_pipe_, bytes, sizeof bytes)) > 0)
        text.append(bytes, static_cast<size_t>(got));
    fcntl(output_pipe_, F_SETFL, 0);
    return text;
}

void terminal_session::tell_shell(char command, int argument)
{
    char message[1 + sizeof(int)] = {command};
    std::memcpy(message + 1, &argument, sizeof argument);
    if (write(shell_commands_, message, sizeof message) != sizeof message)
        throw std::runtime_error("the shell does not listen");
}

void terminal_session::shell_fg()
{
    tell_shell('f', 0);
}

void terminal_session::shell_take_terminal()
{
    tell_shell('t', 0);
}

void terminal_session::shell_bg()
{
    tell_shell('b', 0);
}

void terminal_session::shell_exit()
{
    tell_shell('x', 0);
}

void terminal_session::shell_kill(int signal_number)
{
    tell_shell('k', signal_number);
}

// The master side may ask which group the terminal's foreground is.
bool terminal_session::wait_for_shell_prompt(double seconds)
{
    double deadline = monotonic_seconds() + seconds;
    // pid_ is the shell here and leads its own group, so it has the terminal once the foreground
    // group equals pid_.
    while (tcgetpgrp(master_) != pid_) {
        if (monotonic_seconds() > deadline)
            return false;
        pump(2);
    }
    return true;
}

void terminal_session::shell_prints(const std::string& text)
{
    // Written to the slave side, so it passes through the terminal's output settings and arrives
    // like the program's own output.
    if (write(slave_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("the shell could not print");
    read_pending_output();
}

void terminal_session::read_pending_output()
{
    while (pump(20)) {
    }
}

void terminal_session::hang_up()
{
    // Closing the master hangs up the terminal. The -1 then makes pump merely wait and keeps the
    // destructor from closing it again.
    close(master_);
    master_ = -1;
}

void terminal_session::set_terminal_mode(const struct termios& mode)
{
    tcsetattr(slave_, TCSANOW, &mode);
}

std::string terminal_session::left_in_input()
{
    struct termios mode = terminal_mode(), reading = mode;
    // Out of line mode an unfinished line can be read too, and VMIN and VTIME of 0 make read
    // return at once when nothing is left. TCSANOW keeps the queued input, which TCSAFLUSH would
    // discard. The bytes are used up by this.
    reading.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    reading.c_cc[VMIN] = 0;
    reading.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &reading);
    std::string text;
    char bytes[4096];
    for (ssize_t got; (got = read(slave_, bytes, sizeof bytes)) > 0;)
        text.append(bytes, static_cast<size_t>(got));
    tcsetattr(slave_, TCSANOW, &mode);
    return text;
}

bool terminal_session::has_exited()
{
    // Reaps once only; reaped_ keeps later calls, and the destructor, from using a pid that may by
    // then belong to another process. The time kept is when the end was noticed.
    if (!reaped_ && waitpid(pid_, &wait_status_, WNOHANG) == pid_) {
        reaped_ = true;
        exit_seconds_ = monotonic_seconds();
    }
    return reaped_;
}

bool terminal_session::wait_until_stopped(double seconds)
{
    double deadline = monotonic_seconds() + seconds;
    while (!is_stopped(program_)) {
        if (monotonic_seconds() > deadline)
            return false;
        pump(2);
    }
    return true;
}

bool terminal_session::wait_for_stops(int count, double seconds)
{
    double deadline = monotonic_seconds() + seconds;
    // `count` is a total since the start: after a wait for 1, a wait for 2 needs one more stop.
    while (stops_ < count) {
        double left = deadline - monotonic_seconds();
        struct pollfd ready = {stop_reports_, POLLIN, 0};
        if (left <= 0 || stop_reports_ < 0)
            return false;
        // Keeps the terminal's output moving, since the shell's TCSADRAIN waits for it.
        pump(0);
        char byte;
        if (poll(&ready, 1, 2) == 1 && read(stop_reports_, &byte, 1) == 1)
            ++stops_;
    }
    return true;
}

bool terminal_session::wait_until_running(double seconds)
{
    double deadline = monotonic_seconds() + seconds;
    while (is_stopped(program_)) {
        if (monotonic_seconds() > deadline)
            return false;
        pump(2);
    }
    return true;
}

// Whatever a test left running ends with it: the session's leader leads
// its own process group, and a job of the shell leads one of its own, so
// their groups hold every process they started there, a stopped one too.
terminal_session::~terminal_session()
{
    // Each pid is signalled besides its group because a child that has not yet reached setsid
    // leads no group. SIGKILL ends stopped processes too, so the waitpid that follows returns.
    if (!reaped_ && pid_ > 0) {
        if (program_ != pid_) {
            kill(-program_, SIGKILL);
            kill(program_, SIGKILL);
        }
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    vterm_free(vterm_);
    for (int fd : {master_, slave_, input_pipe_, output_pipe_, error_pipe_, shell_commands_, stop_reports_})
        if (fd >= 0)
            close(fd);
}

// Written to the master as a keyboard would, so the terminal's mode decides what a key does:
// "\x1a" becomes SIGTSTP under ISIG and is plain input without it.
void terminal_session::type(const std::string& bytes)
{
    ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("typing into the terminal failed");
}

void terminal_session::send_signal(int signal_number)
{
    // Goes to the one process and not to its group, unlike shell_kill.
    kill(program_, host_signal(signal_number));
}

// Reads what the program wrote, waiting at most timeout_ms for the first
// byte; false when nothing came.
bool terminal_session::pump(int timeout_ms)
{
    // After hang_up there is nothing to read, but the wait is kept so that the callers' loops do
    // not spin.
    if (master_ < 0) {
        poll(nullptr, 0, timeout_ms);
        return false;
    }
    struct pollfd ready = {master_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0 || !(ready.revents & POLLIN))
        return false;
    char bytes[4096];
    ssize_t got = read(master_, bytes, sizeof bytes);
    if (got <= 0)
        return false;
    output_.append(bytes, static_cast<size_t>(got));
    vterm_input_write(vterm_, bytes, static_cast<size_t>(got));
    return true;
}

bool terminal_session::read_until(const std::function<bool()>& shown, double seconds)
{
    double deadline = monotonic_seconds() + seconds;
    // The condition is tested before the deadline, so one that already holds succeeds even with no
    // time left. pump returns at the first bytes, and the test is then made again.
    while (!shown()) {
        double left = deadline - monotonic_seconds();
        if (left <= 0)
            return false;
        pump(static_cast<int>(left * 1000) + 1);
    }
    return true;
}

bool terminal_session::wait_for_row(int row, const std::string& text, double seconds)
{
    // Compares only the start of the row: "10 9" also matches "10 9 8".
    return read_until([&] { return row_text(row).compare(0, text.size(), text) == 0; }, seconds);
}

bool terminal_session::wait_for_clears(int times, double seconds)
{
    // Searches everything from the start each time, since a sequence may be split between two
    // reads; the count is thus a total for the session.
    auto clears = [this] {
        int count = 0;
        for (size_t at = output_.find("\033[2J"); at != std::string::npos; at = output_.find("\033[2J", at + 1))
            ++count;
        return count;
    };
    return read_until([&] { return clears() >= times; }, seconds);
}

bool terminal_session::wait_for_queued_input(int bytes, double seconds)
{
    double deadline = monotonic_seconds() + seconds;
    int waiting = 0;
    // In line mode the kernel counts only finished lines here, so a key without ENTER would not
    // show.
    while (ioctl(slave_, FIONREAD, &waiting) != 0 || waiting < bytes) {
        if (monotonic_seconds() > deadline)
            return false;
        pump(2);
    }
    return true;
}

bool terminal_session::stays_quiet(double seconds)
{
    // The raw bytes are counted, so output that leaves the picture unchanged also breaks the
    // quiet. The full time is always waited out.
    size_t before = output_.size();
    double deadline = monotonic_seconds() + seconds;
    while (monotonic_seconds() < deadline)
        pump(10);
    return output_.size() == before;
}

bool terminal_session::wait_for_text(const std::string& text, double seconds)
{
    // Rows are joined by line breaks, so a text that wraps onto the next row is not found.
    return read_until([&] { return screen_text().find(text) != std::string::npos; }, seconds);
}

exit_result terminal_session::wait_for_exit(double seconds)
{
    exit_result result;
    double deadline = monotonic_seconds() + seconds;
    // Pumping while it waits keeps the program from blocking on a full terminal. On a timeout the
    // result is returned untouched.
    while (!has_exited()) {
        if (monotonic_seconds() > deadline)
            return result;
        pump(5);
    }
    // The program has ended: all it wrote is already in the terminal.
    while (pump(0)) {
    }
    int status = wait_status_;
    result.seconds = exit_seconds_ - start_;
    result.exited = WIFEXITED(status);
    // After a death by SIGTERM the status is -1 and the signal 15; after an ordinary end the
    // signal is 0.
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? program_signal(WTERMSIG(status)) : 0;
    return result;
}

screen_cell terminal_session::cell(int row, int column) const
{
    VTermScreenCell raw;
    // Rows and columns count from 1 here and from 0 in the emulator: row 6, column 1 is {5, 0}.
    VTermPos position = {row - 1, column - 1};
    vterm_screen_get_cell(screen_, position, &raw);
    screen_cell result;
    result.character = raw.chars[0] == 0 ? ' ' : static_cast<char>(raw.chars[0]);
    result.foreground = palette_colour(raw.fg, true);
    result.background = palette_colour(raw.bg, false);
    result.bold = raw.attrs.bold != 0;
    result.blink = raw.attrs.blink != 0;
    return result;
}

std::string terminal_session::row_text(int row) const
{
    int rows = 0, columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    std::string text;
    for (int column = 1; column <= columns; ++column)
        text += cell(row, column).character;
    // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole text is erased and
    // the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string terminal_session::screen_text() const
{
    int rows = 0, columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    std::string text;
    for (int row = 1; row <= rows; ++row)
        text += row_text(row) + "\n";
    return text;
}

struct termios terminal_session::terminal_mode() const
{
    struct termios mode;
    tcgetattr(slave_, &mode);
    return mode;
}

bool terminal_session::wait_for_mode_change(const struct termios& from, double seconds)
{
    double deadline = monotonic_seconds() + seconds;
    // Returns at the first difference from `from`, whoever made it; wait_for_mode is for when the
    // mode to come is known.
    while (same_mode(from, terminal_mode())) {
        if (monotonic_seconds() > deadline)
            return false;
        pump(2);
    }
    return true;
}

bool terminal_session::wait_for_mode(const struct termios& mode, double seconds)
{
    double deadline = monotonic_seconds() + seconds;
    while (!same_mode(mode, terminal_mode())) {
        if (monotonic_seconds() > deadline)
            return false;
        pump(2);
    }
    return true;
}
