// Console services over a POSIX terminal (posix_console.h lists the
// pieces). The screen is the controlling terminal, the keyboard standard
// input, in the launcher's own mode while it is a terminal. Every way out
// of the process puts the terminal back as it was found, and whoever else
// had the terminal meanwhile, the launcher takes it back at its next step.
#include "console.h"

#include "console_state.h"
#include "direct_calls.h"
#include "keyboard.h"
#include "pause_schedule.h"
#include "posix_console.h"
#include "screen.h"
#include "signals.h"
#include "terminal_facts.h"
#include "terminal_ownership.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

posix_console the;

namespace {

// A closed standard descriptor would otherwise be taken by the next open and
// make /dev/tty look like standard input or output. One poll tells which
// are closed (POLLNVAL).
void keep_standard_descriptors_open()
{
    struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (poll(standard, 3, 0) <= 0)
        return;
    for (int fd = 0; fd <= 2; ++fd) {
        if (standard[fd].revents & POLLNVAL) {
            int opened = open_file("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
}

// An open takes the lowest free number, so the terminal's descriptor above
// 2 shows the three standard ones open, as they nearly always are. Below,
// it took the place of a closed one: that place and any other closed one
// go to /dev/null, and the terminal is opened again above them.
void open_screen_above_standard_descriptors()
{
    int terminal = open_terminal();
    if (terminal >= 0 && terminal <= 2) {
        close(terminal);
        keep_standard_descriptors_open();
        terminal = open_terminal();
    } else if (terminal < 0) {
        keep_standard_descriptors_open();
    }
    open_screen(terminal);
}

// Before a write: holds the terminal when a stop or a resize came since
// the last hold, or someone else has the terminal now.
void hold_to_write()
{
    if (the.away || the.resized || !(the.foreground_seen || in_foreground(the.screen_fd)))
        hold_terminal();
}

// Writes what is drawn. The signal handlers are installed before the
// first write, so that a signal can end any wait for room on the screen,
// and so that the countdown's writes follow the prompt's closely: each
// write that comes after the terminal's other side began to take the last
// one wakes a kernel worker on another processor, the dearest part of a
// short run. Nothing is written from outside the foreground: a stop may
// have come since the last hold, and the screen's write looks at the
// foreground itself, before each write; when it finds us outside, the
// terminal is held again first.
void flush_screen()
{
    if (!the.handlers_installed)
        install_signal_handlers();
    while (the.pending_length > 0) {
        if (the.away || the.resized)
            hold_terminal();
        if (write_screen())
            return;
        hold_terminal();
    }
}

// A terminal that hung up ends us as the hang-up it is, whoever the kernel
// told of it; with SIGHUP ignored, its input has ended.
void act_on_hang_up()
{
    if (the.hung_up && !the.hangup_ignored)
        end_by_hang_up();
    the.input_has_ended = the.input_has_ended || the.hung_up;
}

}  // namespace

// Only what the prompt needs comes before it: the terminal found, the
// signals held and the terminal taken. The signal handlers are installed
// just before the prompt's first write (flush_screen).
void console_start()
{
    open_screen_above_standard_descriptors();
    open_stdout();
    open_keyboard();
    the.own_group = getpgrp();
    bool screen_is_controlling = the.screen_is_own && (!the.screen_reopened || is_controlling_terminal(the.screen_fd));
    the.job_terminal = the.keyboard_is_controlling ? 0 : screen_is_controlling ? the.screen_fd : -1;
    hold_signals();
    watch_parent();
    take_terminal_at_start();
}

void clear_screen()
{
    hold_terminal_if_changed();
    send_clear();
}

void draw_text(const char* text, size_t length)
{
    hold_terminal_if_changed();
    draw_coloured_text(text, length, current_colours);
}

void write_standard_output(const char* bytes, size_t length)
{
    if (the.stdout_reaches_screen)
        send_line_break(bytes, length);
    else
        write_out(1, bytes, length);
}

// Nearly every look finds nothing to write, no hang-up and no key: then it
// costs the tests of those and one poll.
void take_waiting_keys(key_bytes& keys)
{
    if (the.pending_length > 0 || !the.handlers_installed)
        flush_screen();
    hold_terminal_at_check();
    if (the.hung_up)
        act_on_hang_up();
    if (keys.empty() && !the.input_has_ended) {
        take_key(keys);
        if (the.hung_up)
            act_on_hang_up();
    }
}

// The end point comes from the time of day (whose seconds and hundredths are
// the same in every time zone); the wait itself runs on the monotonic clock,
// so setting the clock during a pause does not stretch it. A signal wakes
// the pause, and the terminal is held again at once.
void pause_seconds(int16_t n)
{
    flush_screen();
    hold_terminal_if_changed();
    the.foreground_seen = false;
#if defined(__linux__)
    // Wake from pauses on time rather than up to 50 microseconds late.
    static bool slack_set = false;
    if (!slack_set)
        slack_set = set_process_option(PR_SET_TIMERSLACK, 1UL) == 0;
#endif
    struct timespec wall, deadline;
    read_clock(CLOCK_REALTIME, wall);
    read_clock(CLOCK_MONOTONIC, deadline);
    int64_t end = deadline.tv_nsec + pause_length_ns(wall.tv_nsec, n);
    deadline.tv_sec += static_cast<time_t>(end / nanoseconds_per_second);
    deadline.tv_nsec = static_cast<long>(end % nanoseconds_per_second);
    // Keys that come meanwhile are left in the queue, but when they came
    // is noted: what came together is one key, what came apart is keys.
    while (!watch_keyboard_until(deadline)
           || sleep_until(CLOCK_MONOTONIC, deadline) == -EINTR) {
        hold_terminal();
        flush_screen();
    }
    the.hold_due = true;
}

// The input mode first, so that keys typed from here on are the shell's,
// with any bytes read ahead given back in front of them, then the screen's
// last output with the colour reset in the same write.
void restore_console()
{
    the.ending = true;
    do {
        if (the.pending_length > 0)
            hold_to_write();
        give_back_read_ahead();
        leave_keyboard(the.foreground_seen && the.keyboard_is_controlling && !the.away);
        send_colour_reset();
    } while (!write_screen());
}

void exit_process(int16_t status)
{
    _exit(status & 0xFF);
}
