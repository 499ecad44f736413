#include "terminal_ownership.h"

#include "keyboard.h"
#include "posix_console.h"
#include "screen.h"
#include "signals.h"

#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

void sleep_a_while()
{
    struct timespec moment = {0, 50 * 1000 * 1000};
    nanosleep(&moment, nullptr);
}

// Asking to be the foreground from the background makes the terminal stop
// us with SIGTTOU, and ask again once we are continued: the kernel checks
// and stops in one step, so no `fg` between the two can be missed. Once we
// are the foreground, the request changes nothing. When no stop can come
// (SIGTTOU ignored or blocked, which would let the request through, or an
// orphaned process group, which no shell can continue), we look again a
// moment later instead.
void wait_to_be_brought_back()
{
    if (!the.may_wait_stopped || tcsetpgrp(0, the.own_group) != 0)
        sleep_a_while();
}

// Returns once qelt is in the keyboard's foreground, or the keyboard has
// hung up (which makes it nobody's).
void wait_for_foreground()
{
    while (!in_foreground(0))
        wait_to_be_brought_back();
}

}  // namespace

bool in_foreground(int fd)
{
    pid_t group = tcgetpgrp(fd);
    return group < 0 || group == the.own_group;
}

void hold_terminal()
{
    the.hold_due = false;
    the.checks_since_hold = 0;
    bool screen_lost = the.away;
    the.away = 0;
    if (the.input_is_terminal) {
        wait_for_foreground();
        // Zeroed first: a C library may hand the kernel's mode over as it
        // is, with fewer control characters than its own struct has room for.
        struct termios found = {};
        if (tcgetattr(0, &found) != 0)
            return;  // hung up: nothing to hold
        if (!is_own_mode(found)) {
            take_keyboard(found);
            screen_lost = true;
        }
    }
    if (screen_lost && the.cleared && in_foreground(the.screen_fd))
        draw_again();
}

void take_terminal_at_start()
{
    if (the.input_is_terminal && !in_foreground(0)) {
        release_signals();
        wait_for_foreground();
        hold_signals();
    }
    hold_terminal();
}

void note_stop()
{
    struct termios mode = {};
    if (the.mode_saved && tcgetattr(0, &mode) == 0 && same_mode(mode, the.own_mode))
        the.queued_under_own_mode = bytes_waiting();
}
