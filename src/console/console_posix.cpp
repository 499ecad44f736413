// Console services over a POSIX terminal.
//
// The screen is the controlling terminal, opened as /dev/tty, so coloured
// texts reach it even when standard output is redirected; colours are ANSI
// SGR sequences. What is drawn is gathered and written out at each pause,
// each look at the keyboard and the end, so a step costs one write. The
// keyboard is standard input, put into non-canonical, unechoed mode when it
// is a terminal. Every way out of the process puts the terminal back as it
// was found, and a stop and resume under job control gives the terminal
// back to the shell and takes it again.
#include "console.h"

#include "console_state.h"
#include "palette.h"
#include "pause_schedule.h"
#include "terminal_keys.h"
#include "typed_ahead.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace {

// Everything this console keeps, in one place. The signal handlers read
// the fields marked "handlers" and write only the sig_atomic_t ones; all
// the rest belongs to the main flow.
struct posix_console {
    // The screen: our own descriptor of /dev/tty, or standard error when
    // there is no terminal. (handlers: screen_fd, screen_is_own, takes_colour)
    int screen_fd = 2;
    bool screen_is_own = false;
    bool takes_colour = false;

    // Output for the screen not written yet.
    char pending[1024];
    size_t pending_length = 0;

    // Everything sent to the screen since the clear, to draw it again when
    // the process is resumed; `drawn_complete` is false if it did not fit.
    bool cleared = false;
    char drawn[4096];
    size_t drawn_length = 0;
    bool drawn_complete = true;
    console_colours initial_colours = {0x07, true, true};

    // The colours the terminal was last sent. (handlers: colours_known)
    console_colours sent = {0x07, true, true};
    volatile sig_atomic_t colours_known = 0;

    // Standard output is the same terminal (or, without one, the same
    // stream) as the screen: its line breaks join the screen's output.
    bool stdout_reaches_screen = false;

    // The keyboard. (handlers: mode_saved, saved_mode)
    bool input_is_terminal = false;
    bool input_has_ended = false;
    bool mode_saved = false;
    struct termios saved_mode;
    typed_ahead typed;
    // Bytes read from the terminal and not handed on yet: the start of
    // what may be a key sequence.
    unsigned char raw[longest_key_sequence];
    size_t raw_count = 0;

    // Set by the SIGCONT handler; the main flow then takes the terminal
    // back. (handlers: resumed)
    volatile sig_atomic_t resumed = 0;
};

posix_console the;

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

void write_pending()
{
    write_out(the.screen_fd, the.pending, the.pending_length);
    the.pending_length = 0;
}

// Queues bytes for the screen and keeps them for a redraw.
void send_to_screen(const char* bytes, size_t length)
{
    if (the.pending_length + length > sizeof the.pending)
        write_pending();
    if (length > sizeof the.pending) {
        write_out(the.screen_fd, bytes, length);
    } else {
        memcpy(the.pending + the.pending_length, bytes, length);
        the.pending_length += length;
    }
    if (!the.cleared)
        return;
    if (the.drawn_length + length > sizeof the.drawn) {
        the.drawn_complete = false;
        return;
    }
    memcpy(the.drawn + the.drawn_length, bytes, length);
    the.drawn_length += length;
}

// --- Job control -----------------------------------------------------------

// True unless the terminal belongs to another process group. A descriptor
// that is not our controlling terminal is never subject to job control.
bool in_foreground(int fd)
{
    pid_t group = tcgetpgrp(fd);
    return group < 0 || group == getpgrp();
}

// Writing to the terminal cannot stop the process: it is in the
// foreground, or background output is allowed (no `stty tostop`).
bool may_write_screen()
{
    if (in_foreground(the.screen_fd))
        return true;
    struct termios mode;
    return tcgetattr(the.screen_fd, &mode) == 0 && !(mode.c_lflag & TOSTOP);
}

// --- Colours ---------------------------------------------------------------

// The palette numbers blue first, ANSI red first: swap bits 0 and 2.
int ansi_colour(int palette_colour)
{
    int low = palette_colour & 7;
    return (low & 2) | ((low & 1) << 2) | ((low & 4) >> 2);
}

bool same_colours(const console_colours& a, const console_colours& b)
{
    return a.attribute == b.attribute && a.foreground_is_initial == b.foreground_is_initial
        && a.background_is_initial == b.background_is_initial;
}

// "ESC[0;<fg>;<bg>[;1][;5]m": a full reset first, so no earlier bold or
// blink stays. Nobody can read a terminal's own colours, so on its own
// background white is its own foreground in bold and light grey its own
// foreground: readable on a dark theme and on a light one alike.
size_t format_sgr(char* out, const console_colours& c)
{
    int colour = c.attribute & 0x0F;
    bool own_foreground = c.foreground_is_initial
        || (c.background_is_initial && (colour == white || colour == light_grey));
    bool bold = !c.foreground_is_initial && c.background_is_initial && colour == white;
    int foreground = own_foreground ? 39 : ((colour & 8) ? 90 : 30) + ansi_colour(colour);
    int background = c.background_is_initial ? 49 : 40 + ansi_colour(c.attribute >> 4);
    char* at = out;
    const char* prefix = "\033[0;";
    while (*prefix)
        *at++ = *prefix++;
    *at++ = static_cast<char>('0' + foreground / 10);
    *at++ = static_cast<char>('0' + foreground % 10);
    *at++ = ';';
    *at++ = static_cast<char>('0' + background / 10);
    *at++ = static_cast<char>('0' + background % 10);
    if (bold) {
        *at++ = ';';
        *at++ = '1';
    }
    if (c.attribute & 0x80) {
        *at++ = ';';
        *at++ = '5';
    }
    *at++ = 'm';
    return static_cast<size_t>(at - out);
}

void send_colours(const console_colours& c)
{
    char sequence[24];
    send_to_screen(sequence, format_sgr(sequence, c));
    the.sent = c;
    the.colours_known = 1;
}

void bring_colours_to(const console_colours& c)
{
    if (the.takes_colour && (!the.colours_known || !same_colours(c, the.sent)))
        send_colours(c);
}

const char colour_reset[] = "\033[0m";
const char erase_and_home[] = "\033[2J\033[H";

// --- Standard output -------------------------------------------------------

bool same_file(int a, int b)
{
    struct stat first, second;
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

// Only the controlling terminal has a session (/dev/tty names no device of
// its own to compare with).
bool is_controlling_terminal(int fd)
{
    return isatty(fd) == 1 && tcgetsid(fd) != -1;
}

void open_stdout()
{
    the.stdout_reaches_screen = the.screen_is_own ? is_controlling_terminal(1) : same_file(1, 2);
    struct stat status;
    standard_output.unbuffered =
        the.stdout_reaches_screen || fstat(1, &status) != 0 || S_ISCHR(status.st_mode);
}

// --- Keyboard --------------------------------------------------------------

struct termios input_mode()
{
    struct termios mode = the.saved_mode;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // ENTER must arrive as 13 and LF stay 10; Ctrl+S and Ctrl+Q are keys
    // like any other, not flow control that would freeze the countdown.
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    // A read returns at once, with a byte or without.
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    return mode;
}

bool same_mode(const struct termios& a, const struct termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag
        && a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Switches the terminal to our mode. The bytes waiting at that moment came
// in under the mode before, and if that one turned CR into LF, an LF among
// exactly those bytes was an ENTER.
void enter_input_mode()
{
    struct termios before;
    if (!the.mode_saved || tcgetattr(0, &before) != 0)
        return;
    struct termios mode = input_mode();
    if (same_mode(before, mode))
        return;
    // TCSANOW keeps the keys typed ahead.
    while (tcsetattr(0, TCSANOW, &mode) != 0 && errno == EINTR) {
    }
    int waiting = 0;
    if (ioctl(0, FIONREAD, &waiting) != 0)
        waiting = 0;
    the.typed.switched(waiting, (before.c_iflag & ICRNL) && !(before.c_iflag & (INLCR | IGNCR)));
}

void leave_input_mode()
{
    if (the.mode_saved && in_foreground(0))
        tcsetattr(0, TCSANOW, &the.saved_mode);
}

void open_keyboard()
{
    if (isatty(0) == 1 && tcgetattr(0, &the.saved_mode) == 0) {
        the.mode_saved = true;
        the.input_is_terminal = true;
    }
}

// Reads one byte if one can be had at once; -1 if none.
int read_waiting_byte()
{
    // poll first: when no byte is waiting, which is nearly always, that is
    // the one system call of the check, and a cheaper one than a read.
    struct pollfd ready = {0, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0)
        return -1;
    bool hung_up = ready.revents & (POLLHUP | POLLERR);
    if ((ready.revents & POLLNVAL) || (hung_up && !(ready.revents & POLLIN))) {
        the.input_has_ended = true;
        return -1;
    }
    unsigned char byte = 0;
    ssize_t got = read(0, &byte, 1);
    if (got == 1)
        return the.typed.take(byte);
    // A terminal in our mode reads 0 bytes when none is waiting; a file or
    // pipe does so only at its end, and a terminal once it has hung up.
    // Any error but a passing one ends the input too.
    bool passing = got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
    if ((got == 0 && (!the.input_is_terminal || hung_up)) || (got < 0 && !passing))
        the.input_has_ended = true;
    return -1;
}

bool read_raw_byte()
{
    int byte = read_waiting_byte();
    if (byte < 0)
        return false;
    the.raw[the.raw_count++] = static_cast<unsigned char>(byte);
    return true;
}

// The next key of the terminal: a key sequence is read on only as far as
// its bytes are already waiting, and handed on as the PC's two bytes.
void take_terminal_key(key_bytes& keys)
{
    if (the.raw_count == 0 && !read_raw_byte())
        return;
    while (the.raw[0] == 27 && the.raw_count < sizeof the.raw
           && match_key_sequence(the.raw, the.raw_count).match == sequence_match::incomplete
           && read_raw_byte()) {
    }
    unsigned char key[2];
    size_t key_length = 0;
    size_t used = hand_on_key(the.raw, the.raw_count, key, &key_length);
    for (size_t i = 0; i < key_length; ++i)
        keys.push(key[i]);
    the.raw_count -= used;
    memmove(the.raw, the.raw + used, the.raw_count);
}

// --- Resuming --------------------------------------------------------------

// Clears the screen and sends again all that was drawn since our clear, so
// the countdown goes on in its place after a shell had the screen.
void draw_again()
{
    if (!the.cleared || !the.drawn_complete || !the.takes_colour)
        return;
    the.pending_length = 0;  // all of it is in `drawn`
    char sequence[32];
    size_t length = format_sgr(sequence, the.initial_colours);
    memcpy(sequence + length, erase_and_home, sizeof erase_and_home - 1);
    length += sizeof erase_and_home - 1;
    write_out(the.screen_fd, sequence, length);
    write_out(the.screen_fd, the.drawn, the.drawn_length);
    the.colours_known = 1;  // where the drawing left them: `sent`
}

// After a stop, once we have the terminal again: our input mode, and the
// screen as we left it. In the background the shell keeps the terminal; a
// later `fg` continues us again.
void take_terminal_back()
{
    if (!the.resumed)
        return;
    the.resumed = 0;
    if (!in_foreground(the.input_is_terminal ? 0 : the.screen_fd))
        return;
    enter_input_mode();
    draw_again();
}

// --- Signals ---------------------------------------------------------------

// Safe in a signal handler: only tcgetpgrp, tcgetattr, tcsetattr, fcntl and
// write.
// Outside the foreground the shell owns the terminal and has put back its
// own mode, so nothing is changed; the colour reset is written only when
// that cannot stop the process, and never waits: output held on the
// terminal would otherwise keep the process from ending.
void put_terminal_back_from_signal()
{
    leave_input_mode();
    if (!the.takes_colour || !may_write_screen())
        return;
    int flags = the.screen_is_own ? fcntl(the.screen_fd, F_GETFL) : -1;
    if (flags != -1)
        fcntl(the.screen_fd, F_SETFL, flags | O_NONBLOCK);
    write_out(the.screen_fd, colour_reset, sizeof colour_reset - 1);
    if (flags != -1)
        fcntl(the.screen_fd, F_SETFL, flags);
    the.colours_known = 0;
}

void unblock(int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// SIGTTOU is held while a handler runs, so that putting the terminal back
// can never stop the process. Returns the action before.
struct sigaction set_handler(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction action = {}, before = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTTOU);
    sigaction(signal_number, &action, &before);
    return before;
}

// A signal that was ignored when we started stays ignored (nohup, a
// background job of a shell without job control). The signals are blocked
// meanwhile, and one that came stays pending until it is ignored again,
// which discards it.
void catch_unless_ignored(int signal_number, void (*handler)(int))
{
    struct sigaction before = set_handler(signal_number, handler, 0);
    if (before.sa_handler == SIG_IGN)
        sigaction(signal_number, &before, nullptr);
}

// Puts the terminal back, then dies of the same signal, so the caller sees
// 128+n and never a decision.
void on_ending_signal(int signal_number)
{
    put_terminal_back_from_signal();
    signal(signal_number, SIG_DFL);
    // The signal is blocked while its own handler runs, so raise() returns;
    // the unblock delivers it and the process ends there.
    raise(signal_number);
    unblock(signal_number);
    _exit(128 + signal_number);
}

// Ctrl+Z: the terminal is normal while stopped. What comes back on resume
// is the SIGCONT handler's part.
void on_stop_signal(int)
{
    int saved_errno = errno;
    put_terminal_back_from_signal();
    signal(SIGTSTP, SIG_DFL);
    // Blocked inside its own handler, as above: the process stops at the
    // unblock and goes on from there when continued.
    raise(SIGTSTP);
    unblock(SIGTSTP);
    set_handler(SIGTSTP, on_stop_signal, 0);
    errno = saved_errno;
}

// However the process was stopped (Ctrl+Z, SIGSTOP, SIGTTOU), the main
// flow takes the terminal back at its next step.
void on_continue_signal(int)
{
    the.resumed = 1;
}

// Every signal whose default action ends the process, SIGPIPE aside: a
// closed pipe on standard output must not decide the exit status.
const int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGSYS,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
#if defined(SIGLOST)
    SIGLOST,
#endif
};

void install_signal_handlers()
{
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    signal(SIGPIPE, SIG_IGN);
    for (int signal_number : ending_signals)
        catch_unless_ignored(signal_number, on_ending_signal);
#if defined(SIGRTMIN)
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        catch_unless_ignored(signal_number, on_ending_signal);
#endif
    catch_unless_ignored(SIGTSTP, on_stop_signal);
    set_handler(SIGCONT, on_continue_signal, SA_RESTART);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// --- Start-up ----------------------------------------------------------------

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

void open_screen()
{
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        the.screen_fd = fd;
        the.screen_is_own = true;
        the.takes_colour = true;
        return;
    }
    // No terminal (a service, a cron job): the texts go to standard error,
    // coloured only if that is a terminal after all.
    the.screen_fd = 2;
    the.takes_colour = isatty(2) == 1;
}

}  // namespace

// --- The console operations and primitives ------------------------------------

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
    take_terminal_back();
    if (!the.takes_colour)
        return;
    the.initial_colours = current_colours;
    send_colours(current_colours);
    send_to_screen(erase_and_home, sizeof erase_and_home - 1);
    the.cleared = true;
    the.drawn_length = 0;
    the.drawn_complete = true;
}

void draw_text(const char* text, size_t length)
{
    take_terminal_back();
    bring_colours_to(current_colours);
    send_to_screen(text, length);
}

void write_standard_output(const char* bytes, size_t length)
{
    if (the.stdout_reaches_screen) {
        take_terminal_back();
        send_to_screen(bytes, length);
    } else {
        write_out(1, bytes, length);
    }
}

void take_waiting_keys(key_bytes& keys)
{
    write_pending();
    take_terminal_back();
    if (!keys.empty() || the.input_has_ended)
        return;
    if (the.input_is_terminal) {
        take_terminal_key(keys);
        return;
    }
    int byte = read_waiting_byte();
    if (byte >= 0)
        keys.push(static_cast<unsigned char>(byte));
}

// The end point comes from the time of day (whose seconds and hundredths are
// the same in every time zone); the wait itself runs on the monotonic clock,
// so setting the clock during a pause does not stretch it. A resume wakes the
// pause, and the screen is drawn again at once.
void pause_seconds(int16_t n)
{
    write_pending();
    take_terminal_back();
    struct timespec wall, deadline;
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    int64_t end = deadline.tv_nsec + pause_length_ns(wall.tv_nsec, n);
    deadline.tv_sec += static_cast<time_t>(end / nanoseconds_per_second);
    deadline.tv_nsec = static_cast<long>(end % nanoseconds_per_second);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        take_terminal_back();
        write_pending();
    }
}

// The input mode first, so that keys typed from here on are the shell's,
// then the screen's last output with the colour reset in the same write.
void restore_console()
{
    take_terminal_back();
    leave_input_mode();
    if (the.takes_colour)
        send_to_screen(colour_reset, sizeof colour_reset - 1);
    write_pending();
}

void exit_process(int16_t status)
{
    _exit(status & 0xFF);
}
