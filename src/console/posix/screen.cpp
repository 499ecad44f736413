#include "screen.h"

#include "direct_calls.h"
#include "palette.h"
#include "posix_console.h"
#include "terminal_facts.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char colour_reset[] = "\033[0m";
const char own_background[] = "\033[49m";
const char erase_and_home[] = "\033[2J\033[H";
const char line_break_bytes[] = "\r\n";

// Queues bytes for the screen. What cannot be written now, out of the
// foreground, is drawn again once the terminal is held.
void send_to_screen(const char* bytes, size_t length)
{
    if (the.pending_length + length > sizeof the.pending) {
        write_screen();
        if (the.pending_length + length > sizeof the.pending)
            the.pending_length = 0;  // drawn again once the terminal is held
    }
    if (length > sizeof the.pending) {
        write_out(the.screen_fd, bytes, length);
        return;
    }
    memcpy(the.pending + the.pending_length, bytes, length);
    the.pending_length += length;
}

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
    for (const char* prefix = "\033[0;"; *prefix; ++prefix)
        *at++ = *prefix;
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

// Sends the colours unless the terminal has them already.
void bring_colours_to(const console_colours& c)
{
    if (the.takes_colour && (!the.colours_known || !same_colours(c, the.sent)))
        send_colours(c);
}

bool same_file(int a, int b)
{
    struct stat first, second;
    return file_status(a, first) == 0 && file_status(b, second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

bool ready_for_output(int fd)
{
    struct pollfd ready = {fd, POLLOUT, 0};
    return poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT);
}

// --- The cursor, followed as the terminal moves it ---------------------

void read_screen_size()
{
    struct winsize size = {};
    if (ioctl(the.screen_fd, TIOCGWINSZ, &size) != 0)
        size.ws_row = size.ws_col = 0;
    the.rows = size.ws_row;
    the.columns = size.ws_col;
}

void cursor_home()
{
    the.cursor_row = the.cursor_column = 1;
    the.wrap_pending = false;
}

// CR LF: column 1 of the next row, or of a new bottom row.
void cursor_to_next_row()
{
    the.cursor_column = 1;
    the.wrap_pending = false;
    if (the.cursor_row < the.rows)
        ++the.cursor_row;
}

// A text's characters, one cell each. Past the last column the terminal
// waits for the next character before it wraps.
void cursor_over(size_t cells)
{
    for (size_t i = 0; i < cells && the.columns > 0; ++i) {
        if (the.wrap_pending) {
            the.cursor_column = 1;
            the.wrap_pending = false;
            if (the.cursor_row < the.rows)
                ++the.cursor_row;
        }
        if (the.cursor_column >= the.columns)
            the.wrap_pending = true;
        else
            ++the.cursor_column;
    }
}

// How many characters fit before one would wrap at the bottom row and
// scroll a row in; all of them when the size is not known.
size_t cells_before_scrolling()
{
    if (the.rows <= 0 || the.columns <= 0)
        return static_cast<size_t>(-1);
    int row = the.cursor_row < the.rows ? the.cursor_row : the.rows;
    size_t below = static_cast<size_t>(the.rows - row) * static_cast<size_t>(the.columns);
    return the.wrap_pending ? below : below + static_cast<size_t>(the.columns - the.cursor_column + 1);
}

// A row that scrolls in takes the background current at that moment: one
// of ours, unless the terminal's own was sent since.
bool scrolls_in_colour()
{
    return the.colours_known && !the.sent.background_is_initial;
}

// The next text sends its own colours again.
void break_line()
{
    if (scrolls_in_colour()) {
        send_to_screen(own_background, sizeof own_background - 1);
        the.colours_known = 0;
    }
    send_to_screen(line_break_bytes, sizeof line_break_bytes - 1);
    cursor_to_next_row();
}

void send_text(const char* text, size_t length, const console_colours& colours)
{
    while (length > 0) {
        bring_colours_to(colours);
        size_t part = length;
        if (scrolls_in_colour()) {
            size_t room = cells_before_scrolling();
            if (room == 0) {
                break_line();
                continue;
            }
            part = room < length ? room : length;
        }
        send_to_screen(text, part);
        cursor_over(part);
        text += part;
        length -= part;
    }
}

// --- What was drawn, kept to be drawn again -----------------------------

enum : unsigned char { drawn_text = 1, drawn_line_break = 2 };

void keep_drawn(const unsigned char* bytes, size_t length)
{
    if (!the.cleared || !the.drawn_complete)
        return;
    if (the.drawn_length + length > sizeof the.drawn) {
        the.drawn_complete = false;
        return;
    }
    memcpy(the.drawn + the.drawn_length, bytes, length);
    the.drawn_length += length;
}

// A text as its colours, its length and its characters.
void keep_drawn_text(const char* text, size_t length, const console_colours& c)
{
    while (length > 0) {
        size_t part = length < 255 ? length : 255;
        unsigned char head[] = {drawn_text, c.attribute,
                                static_cast<unsigned char>(c.foreground_is_initial | (c.background_is_initial << 1)),
                                static_cast<unsigned char>(part)};
        size_t before = the.drawn_length;
        keep_drawn(head, sizeof head);
        keep_drawn(reinterpret_cast<const unsigned char*>(text), part);
        if (!the.drawn_complete)
            the.drawn_length = before;
        text += part;
        length -= part;
    }
}

void draw_kept()
{
    for (size_t at = 0; at < the.drawn_length;) {
        if (the.drawn[at] == drawn_line_break) {
            break_line();
            ++at;
            continue;
        }
        console_colours c = {the.drawn[at + 1], (the.drawn[at + 2] & 1) != 0, (the.drawn[at + 2] & 2) != 0};
        size_t length = the.drawn[at + 3];
        send_text(reinterpret_cast<const char*>(the.drawn + at + 4), length, c);
        at += 4 + length;
    }
}

}  // namespace

int open_terminal()
{
    // Non-blocking, so that no write can wait where no signal could end the
    // wait (write_out waits in poll instead). No O_CLOEXEC: qelt starts no
    // program, and some C libraries pay a system call more for it.
    return open_file("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK);
}

namespace {

// A descriptor of our own of the terminal that standard output or input
// is, non-blocking as /dev/tty's: opened again through /proc, or else a
// copy of the caller's.
int reopen_standard_terminal()
{
    const int standard[] = {1, 0, 2};
    for (int fd : standard) {
        if (isatty(fd) != 1)
            continue;
        char path[] = "/proc/self/fd/0";
        path[sizeof path - 2] = static_cast<char>('0' + fd);
        int own = open_file(path, O_WRONLY | O_NOCTTY | O_NONBLOCK);
        return own >= 0 ? own : dup(fd);
    }
    return -1;
}

}  // namespace

// /dev/tty that opens but is no terminal (/dev/null bound over it, as some
// containers have it) would swallow the whole screen: the terminal that
// standard output or input is takes its place. The size's ioctl tells.
void open_screen(int fd)
{
    struct winsize size = {};
    if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) != 0) {
        bool no_terminal = errno == ENOTTY;
        size.ws_row = size.ws_col = 0;
        if (no_terminal) {
            close(fd);
            fd = reopen_standard_terminal();
            the.screen_reopened = fd >= 0;
            if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) != 0)
                size.ws_row = size.ws_col = 0;
        }
    }
    if (fd >= 0) {
        the.screen_fd = fd;
        the.screen_is_own = true;
        the.takes_colour = true;
        the.rows = size.ws_row;
        the.columns = size.ws_col;
        return;
    }
    // No terminal (a service, a cron job): the texts go to standard error,
    // coloured only if that is a terminal after all.
    the.screen_fd = 2;
    the.takes_colour = isatty(2) == 1;
}

void open_stdout()
{
    the.stdout_reaches_screen = the.screen_is_own
        ? is_controlling_terminal(1) || (the.screen_reopened && same_file(1, the.screen_fd))
        : same_file(1, 2);
    if (the.stdout_reaches_screen && the.screen_is_own) {
        standard_output.unbuffered = true;  // the terminal: neither a file nor buffered
        return;
    }
    struct stat status;
    bool known = file_status(1, status) == 0;
    standard_output.unbuffered = the.stdout_reaches_screen || !known || S_ISCHR(status.st_mode);
}

void write_out(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd room = {fd, POLLOUT, 0};
            if (poll(&room, 1, -1) < 0 && errno != EINTR)
                return;
            continue;
        }
        if (written <= 0)
            return;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

namespace {

// What the last hold saw serves one write; any other looks again.
bool screen_in_foreground()
{
    bool seen = the.foreground_seen;
    the.foreground_seen = false;
    return seen || in_foreground(the.screen_fd);
}

}  // namespace

// Starts the terminal's output again: a stop by tcflow, and one by the
// Ctrl+S of a mode with IXON or by the Linux console's Hold key, which
// the kernel undoes when a mode without IXON follows one with it.
void restart_output()
{
    tcflow(the.screen_fd, TCOON);
    struct termios mode;
    if (tcgetattr(the.screen_fd, &mode) != 0)
        return;
    struct termios with_ixon = mode, without_ixon = mode;
    with_ixon.c_iflag |= IXON;
    without_ixon.c_iflag &= ~static_cast<tcflag_t>(IXON);
    tcsetattr(the.screen_fd, TCSANOW, &with_ixon);
    tcsetattr(the.screen_fd, TCSANOW, &without_ixon);
    if (mode.c_iflag & IXON)
        tcsetattr(the.screen_fd, TCSANOW, &mode);
}

enum class room { came, key_came, gave_up };

// Waits for the screen to take more. Output found stopped before the
// prompt was shown, or at the ending, is started again, so that neither
// waits for a stop that qelt can undo. A stop that comes while the
// countdown runs (the Hold key, another program's tcflow) is waited out,
// as DOS's Pause key makes the countdown wait, but a key ends the wait,
// for the look to take it.
room wait_for_room()
{
    if (!the.prompt_shown || the.ending)
        restart_output();
    bool keys_end_it = !the.ending && the.input_is_terminal && !the.input_has_ended;
    if (keys_end_it && (the.keys.count > 0 || the.keys.in_string || the.keys.skipping))
        return room::key_came;
    struct pollfd ready[2] = {{the.screen_fd, POLLOUT, 0}, {0, POLLIN, 0}};
    int found = poll(ready, keys_end_it ? 2 : 1, the.ending ? 5000 : -1);
    if (found < 0)
        return errno == EINTR ? room::came : room::gave_up;
    if (found == 0)
        return room::gave_up;  // the ending's output, stuck for good: dropped
    return keys_end_it && ready[1].revents ? room::key_came : room::came;
}

// A stop may come at any moment, and a `bg` after it. The terminal breaks
// off a write that a stop interrupts, and the continue signal's handler
// does not let it start again by itself (no SA_RESTART), so the look at
// the foreground before each write holds for all of it.
bool write_screen()
{
    size_t written = 0;
    while (written < the.pending_length) {
        if (the.screen_is_own && (the.away || !screen_in_foreground())) {
            the.pending_length -= written;
            memmove(the.pending, the.pending + written, the.pending_length);
            return false;
        }
        ssize_t now = write(the.screen_fd, the.pending + written, the.pending_length - written);
        if (now > 0 && the.away && the.screen_is_own) {
            // A stop came while writing: where the bytes went is not known,
            // and all of it is drawn again once the terminal is held.
            return false;
        }
        if (now > 0) {
            written += static_cast<size_t>(now);
        } else if (now < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            room waited = wait_for_room();
            if (waited == room::gave_up)
                break;
            if (waited == room::key_came) {
                // The rest waits for the next write, the key for the look.
                the.pending_length -= written;
                memmove(the.pending, the.pending + written, the.pending_length);
                return true;
            }
        } else if (now == 0 || errno != EINTR) {
            break;  // the terminal takes nothing: dropped
        }
    }
    the.pending_length = 0;
    the.prompt_shown = true;
    return true;
}

// The terminal's spare descriptor and /dev/null are opened at the first
// continue, which most runs never see (open, dup and dup2 are safe in a
// signal handler). The standard descriptors are made sure of before the
// screen is opened above them, so dup gives a number above them too, as
// F_DUPFD 3 would; the C library's fcntl, 400 bytes for this one call,
// would make the program's code a page longer.
void park_screen()
{
    if (!the.screen_is_own)
        return;
    if (the.screen_spare < 0)
        the.screen_spare = dup(the.screen_fd);
    if (the.null_fd < 0)
        the.null_fd = open_file("/dev/null", O_WRONLY);
    if (the.screen_spare >= 0 && the.null_fd >= 0) {
        dup2(the.null_fd, the.screen_fd);
        the.screen_parked = 1;
    }
}

// The flag is cleared before the descriptor is pointed back: a continue
// that comes between the two parks it again and sets the flag again.
void unpark_screen()
{
    if (!the.screen_parked)
        return;
    the.screen_parked = 0;
    dup2(the.screen_spare, the.screen_fd);
}

void draw_coloured_text(const char* text, size_t length, const console_colours& colours)
{
    if (the.takes_colour)
        keep_drawn_text(text, length, colours);
    send_text(text, length, colours);
}

void send_clear()
{
    if (!the.takes_colour)
        return;
    the.initial_colours = current_colours;
    send_colours(current_colours);
    send_to_screen(erase_and_home, sizeof erase_and_home - 1);
    cursor_home();
    the.cleared = true;
    the.drawn_length = 0;
    the.drawn_complete = true;
}

// Standard output's line breaks, each CR LF.
void send_line_break(const char* bytes, size_t length)
{
    static const unsigned char kept = drawn_line_break;
    for (size_t i = 0; i + 1 < length; i += 2) {
        if (bytes[i + 1] != '\n')
            continue;
        break_line();
        if (the.takes_colour)
            keep_drawn(&kept, 1);
    }
}

// The countdown goes on in its place after a shell had the screen, or
// after the terminal changed its size. What was queued is all kept.
void draw_again()
{
    if (!the.cleared || !the.drawn_complete || !the.takes_colour)
        return;
    read_screen_size();
    the.pending_length = 0;
    send_colours(the.initial_colours);
    send_to_screen(erase_and_home, sizeof erase_and_home - 1);
    cursor_home();
    draw_kept();
    write_screen();
}

void send_colour_reset()
{
    if (the.takes_colour)
        send_to_screen(colour_reset, sizeof colour_reset - 1);
}

// Safe in a signal handler: only tcgetpgrp, poll and write, and a write of
// what there is room for (our own descriptor never waits). Outside the
// foreground the terminal is someone else's: nothing is written there.
void reset_colours_from_signal()
{
    if (!the.takes_colour || !in_foreground(the.screen_fd) || !ready_for_output(the.screen_fd))
        return;
    if (write(the.screen_fd, colour_reset, sizeof colour_reset - 1) < 0) {
        // Dropped: the terminal has no room for it.
    }
    the.colours_known = 0;
}
