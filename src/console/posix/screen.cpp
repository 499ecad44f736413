#include "screen.h"

#include "keyboard.h"
#include "palette.h"
#include "posix_console.h"
#include "signals.h"
#include "terminal_ownership.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char colour_reset[] = "\033[0m";
const char own_background[] = "\033[49m";
const char erase_and_home[] = "\033[2J\033[H";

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

bool same_file(int a, int b)
{
    struct stat first, second;
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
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

bool ready_for_output(int fd)
{
    struct pollfd ready = {fd, POLLOUT, 0};
    return poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT);
}

}  // namespace

void open_screen()
{
    // Non-blocking, so that no write can wait where no signal could end the
    // wait (write_out waits in poll instead). No O_CLOEXEC: qelt starts no
    // program, and some C libraries pay a system call more for it.
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK);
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

void open_stdout()
{
    the.stdout_reaches_screen = the.screen_is_own ? is_controlling_terminal(1) : same_file(1, 2);
    struct stat status;
    standard_output.unbuffered =
        the.stdout_reaches_screen || fstat(1, &status) != 0 || S_ISCHR(status.st_mode);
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

void write_screen()
{
    if (!the.handlers_installed) {
        // Our own descriptor never waits, and in the foreground a write
        // cannot stop the process.
        if (the.screen_is_own && in_foreground(the.screen_fd)) {
            ssize_t written = write(the.screen_fd, the.pending, the.pending_length);
            if (written > 0) {
                the.pending_length -= static_cast<size_t>(written);
                memmove(the.pending, the.pending + written, the.pending_length);
            }
        }
        install_signal_handlers();
    }
    write_out(the.screen_fd, the.pending, the.pending_length);
    the.pending_length = 0;
}

void send_to_screen(const char* bytes, size_t length)
{
    if (the.pending_length + length > sizeof the.pending)
        write_screen();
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

void bring_colours_to(const console_colours& c)
{
    if (the.takes_colour && (!the.colours_known || !same_colours(c, the.sent)))
        send_colours(c);
}

void send_clear()
{
    if (!the.takes_colour)
        return;
    the.initial_colours = current_colours;
    send_colours(current_colours);
    send_to_screen(erase_and_home, sizeof erase_and_home - 1);
    the.cleared = true;
    the.drawn_length = 0;
    the.drawn_complete = true;
}

// The next text sends its own colours again.
void send_line_break(const char* bytes, size_t length)
{
    if (the.takes_colour && the.colours_known && !the.sent.background_is_initial) {
        send_to_screen(own_background, sizeof own_background - 1);
        the.colours_known = 0;
    }
    send_to_screen(bytes, length);
}

// The countdown goes on in its place after a shell had the screen.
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
    the.colours_known = 0;  // where the drawing left them is not kept apart
}

void send_colour_reset()
{
    if (the.takes_colour)
        send_to_screen(colour_reset, sizeof colour_reset - 1);
}

// Safe in a signal handler: only tcgetpgrp, tcgetattr, poll and write, and
// a write of what there is room for (our own descriptor never waits).
void reset_colours_from_signal()
{
    if (!the.takes_colour || !may_write_screen() || !ready_for_output(the.screen_fd))
        return;
    if (write(the.screen_fd, colour_reset, sizeof colour_reset - 1) < 0) {
        // Dropped: the terminal has no room for it.
    }
    the.colours_known = 0;
}
