#include "terminal_session.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

double monotonic_seconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool same_mode(const struct termios& a, const struct termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag
        && a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

namespace {

// Runs in the child between fork and exec.
[[noreturn]] void become_qelt(int slave, const launch& how, char** argv)
{
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    int input = how.stdin_file.empty() ? slave : open(how.stdin_file.c_str(), O_RDONLY);
    int output = how.stdout_file.empty()
        ? slave
        : open(how.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(input, 0);
    dup2(output, 1);
    dup2(slave, 2);
    for (int fd = 3; fd < 256; ++fd)
        close(fd);
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    execv(QELT_BINARY, argv);
    _exit(127);
}

int palette_colour(const VTermColor& colour, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return -1;
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15)
        return -2;
    // ANSI numbers red first, the text palette blue first.
    int ansi = colour.indexed.idx;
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
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    vterm_ = vterm_new(how.rows, how.columns);
    vterm_set_utf8(vterm_, 0);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_reset(screen_, 1);

    if (!how.typed_ahead.empty())
        type(how.typed_ahead);

    std::vector<std::string> words{QELT_BINARY};
    words.insert(words.end(), how.arguments.begin(), how.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);

    start_ = monotonic_seconds();
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0)
        become_qelt(slave_, how, argv.data());
}

terminal_session::~terminal_session()
{
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    vterm_free(vterm_);
    close(master_);
    close(slave_);
}

void terminal_session::type(const std::string& bytes)
{
    ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("typing into the terminal failed");
}

void terminal_session::send_signal(int signal_number)
{
    kill(pid_, signal_number);
}

// Reads what the program wrote, waiting at most timeout_ms for the first
// byte; false when nothing came.
bool terminal_session::pump(int timeout_ms)
{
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

bool terminal_session::wait_for_row(int row, const std::string& text, double seconds)
{
    double deadline = monotonic_seconds() + seconds;
    while (row_text(row).compare(0, text.size(), text) != 0) {
        double left = deadline - monotonic_seconds();
        if (left <= 0)
            return false;
        pump(static_cast<int>(left * 1000) + 1);
    }
    return true;
}

bool terminal_session::wait_for_text(const std::string& text, double seconds)
{
    double deadline = monotonic_seconds() + seconds;
    while (screen_text().find(text) == std::string::npos) {
        double left = deadline - monotonic_seconds();
        if (left <= 0)
            return false;
        pump(static_cast<int>(left * 1000) + 1);
    }
    return true;
}

exit_result terminal_session::wait_for_exit(double seconds)
{
    exit_result result;
    double deadline = monotonic_seconds() + seconds;
    int status = 0;
    while (!reaped_) {
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            result.seconds = monotonic_seconds() - start_;
            break;
        }
        if (monotonic_seconds() > deadline)
            return result;
        pump(5);
    }
    // The program has ended: all it wrote is already in the terminal.
    while (pump(0)) {
    }
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

screen_cell terminal_session::cell(int row, int column) const
{
    VTermScreenCell raw;
    VTermPos position = {row - 1, column - 1};
    vterm_screen_get_cell(screen_, position, &raw);
    screen_cell result;
    result.character = raw.chars[0] == 0 ? ' ' : static_cast<char>(raw.chars[0]);
    result.foreground = palette_colour(raw.fg, true);
    result.background = palette_colour(raw.bg, false);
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

double terminal_session::seconds_since_start() const
{
    return monotonic_seconds() - start_;
}
