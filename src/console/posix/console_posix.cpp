// Console services over a POSIX terminal (posix_console.h lists the
// pieces). The screen is the controlling terminal, the keyboard standard
// input, in the launcher's own mode while it is a terminal. Every way out
// of the process puts the terminal back as it was found, and whoever else
// had the terminal meanwhile, the launcher takes it back at its next step.
#include "console.h"

#include "console_state.h"
#include "keyboard.h"
#include "pause_schedule.h"
#include "posix_console.h"
#include "screen.h"
#include "signals.h"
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
            int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
}

}  // namespace

// Only what the prompt needs comes before it: the terminal found, the
// signals held and the terminal taken. The signal handlers are installed
// behind the prompt's first write (write_screen).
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
    the.own_group = getpgrp();
    hold_signals();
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
    bring_colours_to(current_colours);
    send_to_screen(text, length);
}

void write_standard_output(const char* bytes, size_t length)
{
    if (the.stdout_reaches_screen)
        send_line_break(bytes, length);
    else
        write_out(1, bytes, length);
}

void take_waiting_keys(key_bytes& keys)
{
    write_screen();
    hold_terminal_at_check();
    if (keys.empty() && !the.input_has_ended)
        take_key(keys);
}

// The end point comes from the time of day (whose seconds and hundredths are
// the same in every time zone); the wait itself runs on the monotonic clock,
// so setting the clock during a pause does not stretch it. A signal wakes
// the pause, and the terminal is held again at once.
void pause_seconds(int16_t n)
{
    write_screen();
    hold_terminal_if_changed();
    struct timespec wall, deadline;
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    int64_t end = deadline.tv_nsec + pause_length_ns(wall.tv_nsec, n);
    deadline.tv_sec += static_cast<time_t>(end / nanoseconds_per_second);
    deadline.tv_nsec = static_cast<long>(end % nanoseconds_per_second);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        hold_terminal();
        write_screen();
    }
    the.hold_due = true;
}

// The input mode first, so that keys typed from here on are the shell's,
// then the screen's last output with the colour reset in the same write.
void restore_console()
{
    leave_keyboard();
    send_colour_reset();
    write_screen();
}

void exit_process(int16_t status)
{
    _exit(status & 0xFF);
}
