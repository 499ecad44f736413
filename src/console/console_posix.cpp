// Console services over a POSIX terminal.
//
// The screen is the controlling terminal, opened as /dev/tty, so coloured
// texts reach it even when standard output is redirected; colours are ANSI
// SGR sequences. The keyboard is standard input, put into non-canonical,
// unechoed mode when it is a terminal. Every way out of the process puts the
// terminal's input mode and colours back as they were found.
#include "console.h"

#include "attribute.h"
#include "output_text.h"
#include "pause_schedule.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace {

// --- Writing ---------------------------------------------------------------

// Writes all of it, or as much as the descriptor takes; errors are dropped.
void write_out(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

// --- Screen and colours ----------------------------------------------------

int screen_fd = 2;
bool screen_is_own = false;  // our own open of /dev/tty, not a shared descriptor
bool screen_takes_colour = false;

// The attribute byte, with each field "default" (the terminal's own colour)
// until a colour is set for it.
struct attribute {
    uint8_t byte;
    bool foreground_is_default;
    bool background_is_default;
};

attribute current = {0x07, true, true};
attribute emitted = current;
// Cleared when the terminal's colours may differ from `emitted`: at start,
// and after the process was stopped and resumed.
volatile sig_atomic_t emitted_is_known = 0;

bool same_attribute(const attribute& a, const attribute& b)
{
    return a.byte == b.byte && a.foreground_is_default == b.foreground_is_default
        && a.background_is_default == b.background_is_default;
}

// The palette numbers blue first, ANSI red first: swap bits 0 and 2.
int ansi_colour(int palette_colour)
{
    int low = palette_colour & 7;
    return (low & 2) | ((low & 1) << 2) | ((low & 4) >> 2);
}

// "ESC[0;<fg>;<bg>[;5]m": a full reset first, so no earlier blink stays.
size_t format_sgr(char* out, size_t room, const attribute& a)
{
    int foreground = 39;
    if (!a.foreground_is_default)
        foreground = ((a.byte & 8) ? 90 : 30) + ansi_colour(a.byte);
    int background = a.background_is_default ? 49 : 40 + ansi_colour(a.byte >> 4);
    int length = snprintf(out, room, "\033[0;%d;%d%sm", foreground, background,
                          (a.byte & 0x80) ? ";5" : "");
    return length < 0 ? 0 : static_cast<size_t>(length);
}

// The SGR sequence that brings the terminal to the current colours, if it
// is not there already.
size_t colour_change(char* out, size_t room, bool always)
{
    if (!screen_takes_colour)
        return 0;
    if (!always && emitted_is_known && same_attribute(current, emitted))
        return 0;
    emitted = current;
    emitted_is_known = 1;
    return format_sgr(out, room, current);
}

void open_screen()
{
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        screen_fd = fd;
        screen_is_own = true;
        screen_takes_colour = true;
        return;
    }
    // No terminal (a service, a cron job): the texts go to standard error,
    // coloured only if that is a terminal after all.
    screen_fd = 2;
    screen_takes_colour = isatty(2) == 1;
}

// --- Standard output -------------------------------------------------------

void write_stdout(const char* bytes, size_t length)
{
    write_out(1, bytes, length);
}

line_output standard_output = {write_stdout, true, {}, 0};

void open_stdout()
{
    struct stat status;
    standard_output.unbuffered = fstat(1, &status) != 0 || S_ISCHR(status.st_mode);
}

// --- Keyboard --------------------------------------------------------------

bool input_is_terminal = false;
bool input_has_ended = false;
int lookahead = -1;  // the byte key_waiting saw and read_key will return

struct termios saved_mode;
bool mode_was_saved = false;

void enter_input_mode()
{
    if (!mode_was_saved)
        return;
    struct termios mode = saved_mode;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // ENTER must arrive as 13 and LF stay 10.
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    // A read returns at once, with a byte or without.
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    // TCSANOW keeps the keys typed ahead.
    tcsetattr(0, TCSANOW, &mode);
}

void open_keyboard()
{
    if (isatty(0) == 1 && tcgetattr(0, &saved_mode) == 0) {
        mode_was_saved = true;
        input_is_terminal = true;
    }
}

// Reads the next byte into the look-ahead if one can be had at once.
void look_for_byte()
{
    // poll first: when no byte is waiting, which is nearly always, that is
    // the one system call of the check, and a cheaper one than a read.
    struct pollfd ready = {0, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0)
        return;
    if (ready.revents & POLLNVAL) {
        input_has_ended = true;
        return;
    }
    unsigned char byte = 0;
    ssize_t got = read(0, &byte, 1);
    if (got == 1) {
        lookahead = byte;
        return;
    }
    // A terminal in this mode reads 0 bytes when none is waiting; a file or
    // pipe does so only at its end. Any error but a passing one ends it too.
    bool passing = got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
    if ((got == 0 && !input_is_terminal) || (got < 0 && !passing))
        input_has_ended = true;
}

void wait_for_input()
{
    struct pollfd ready = {0, POLLIN, 0};
    poll(&ready, 1, -1);
}

// --- Restoring the terminal --------------------------------------------------

// Safe in a signal handler: only tcsetattr, fcntl and write. From a signal
// the colour reset must not wait: output held by Ctrl+S would otherwise keep
// the process from ever ending. Only our own descriptor is made
// non-blocking, and only for this one write.
void restore_terminal(bool without_waiting)
{
    if (mode_was_saved)
        tcsetattr(0, TCSANOW, &saved_mode);
    if (!screen_takes_colour)
        return;
    int flags = without_waiting && screen_is_own ? fcntl(screen_fd, F_GETFL) : -1;
    bool switch_mode = flags != -1;
    if (switch_mode)
        fcntl(screen_fd, F_SETFL, flags | O_NONBLOCK);
    write_out(screen_fd, "\033[0m", 4);
    if (switch_mode)
        fcntl(screen_fd, F_SETFL, flags);
}

void unblock(int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void set_handler(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// Puts the terminal back, then dies of the same signal, so the caller sees
// 128+n and never a decision.
void on_ending_signal(int signal_number)
{
    restore_terminal(true);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    unblock(signal_number);
    _exit(128 + signal_number);
}

// Ctrl+Z: the terminal is normal while stopped; on resume the input mode
// comes back and the colours are sent again with the next text.
void on_stop_signal(int)
{
    int saved_errno = errno;
    restore_terminal(true);
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    unblock(SIGTSTP);
    // Resumed here.
    set_handler(SIGTSTP, on_stop_signal);
    enter_input_mode();
    emitted_is_known = 0;
    errno = saved_errno;
}

const int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
    SIGXCPU, SIGXFSZ, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
};

void install_signal_handlers()
{
    // A closed pipe on standard output must not decide the exit status.
    signal(SIGPIPE, SIG_IGN);
    for (int signal_number : ending_signals)
        set_handler(signal_number, on_ending_signal);
    set_handler(SIGTSTP, on_stop_signal);
}

// A closed standard descriptor would otherwise be taken by the next open and
// make /dev/tty look like standard input or output.
void keep_standard_descriptors_open()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
}

}  // namespace

// --- The console operations ---------------------------------------------------

void console_start()
{
    keep_standard_descriptors_open();
#if defined(__linux__)
    // Wake from pauses on time rather than up to 50 microseconds late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    open_screen();
    open_stdout();
    open_keyboard();
    install_signal_handlers();
    enter_input_mode();
}

void clear_screen()
{
    if (!screen_takes_colour)
        return;
    char sequence[64];
    size_t length = colour_change(sequence, sizeof sequence, true);
    const char erase_and_home[] = "\033[2J\033[H";
    for (char c : erase_and_home)
        if (c != '\0' && length < sizeof sequence)
            sequence[length++] = c;
    write_out(screen_fd, sequence, length);
}

void set_foreground(int16_t colour)
{
    current.byte = with_foreground(current.byte, colour);
    current.foreground_is_default = false;
}

void set_background(int16_t colour)
{
    current.byte = with_background(current.byte, colour);
    current.background_is_default = false;
}

// One write per text, colour change included, so each text is on its way to
// the terminal before the launcher does anything else.
void console_print(const char* format, ...)
{
    char text[512];
    size_t length = colour_change(text, sizeof text, false);
    va_list arguments;
    va_start(arguments, format);
    length += format_into(text + length, sizeof text - length, format, arguments);
    va_end(arguments);
    write_out(screen_fd, text, length);
}

void stdout_print(const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    size_t length = format_into(text, sizeof text, format, arguments);
    va_end(arguments);
    standard_output.print(text, length);
}

int16_t key_waiting()
{
    if (lookahead < 0 && !input_has_ended)
        look_for_byte();
    return lookahead >= 0 ? 1 : 0;
}

int16_t read_key()
{
    while (!key_waiting() && !input_has_ended)
        wait_for_input();
    int byte = lookahead;
    lookahead = -1;
    return static_cast<int16_t>(byte < 0 ? 0 : byte);
}

// The end point comes from the time of day (whose seconds and hundredths are
// the same in every time zone); the wait itself runs on the monotonic clock,
// so setting the clock during a pause does not stretch it.
void pause_seconds(int16_t n)
{
    struct timespec wall, deadline;
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    int64_t length = pause_length_ns(wall.tv_nsec, n);
    int64_t end = deadline.tv_nsec + length;
    deadline.tv_sec += static_cast<time_t>(end / nanoseconds_per_second);
    deadline.tv_nsec = static_cast<long>(end % nanoseconds_per_second);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void terminate(int16_t status)
{
    standard_output.flush();
    restore_terminal(false);
    _exit(status & 0xFF);
}
