#include "terminal_ownership.h"

#include "direct_calls.h"
#include "keyboard.h"
#include "posix_console.h"
#include "screen.h"
#include "signals.h"
#include "terminal_facts.h"
#include "terminal_lock.h"

#include <errno.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

void sleep_a_while()
{
    struct timespec moment = {0, 50 * 1000 * 1000};
    sleep_for(moment);
}

// The terminal refuses an orphaned group's change of its mode (EIO), where
// it would stop any other group outside its foreground. Asked with the mode
// it has, so that nothing changes if it is let through.
bool group_is_orphaned()
{
    struct termios mode = {};
    return tcgetattr(the.job_terminal, &mode) == 0 && tcsetattr(the.job_terminal, TCSANOW, &mode) != 0
        && errno == EIO;
}

// Asking to be the foreground from the background makes the terminal stop
// us with SIGTTOU, and ask again once we are continued: the kernel checks
// and stops in one step, so no `fg` between the two can be missed. Once we
// are the foreground, the request changes nothing. An orphaned group is
// refused instead (ENOTTY), and so is everyone on a terminal that hung up.
// When no stop can come (SIGTTOU ignored or blocked, which would let the
// request through), we look again a moment later.
void wait_to_be_brought_back()
{
    if (!the.may_wait_stopped) {
        sleep_a_while();
        return;
    }
    if (tcsetpgrp(the.job_terminal, the.own_group) == 0 || errno == EINTR)
        return;  // continued: we look again
    if (group_is_orphaned())
        end_left_behind();
    sleep_a_while();
}

// Whether we are in the foreground of the terminal that was our
// controlling terminal. One that no longer is (another session took it as
// its own, or ours lost it when its leader ended) refuses to say (ENOTTY,
// where a hung-up one says EIO): then nobody is left who could act on our
// decision, and we end as left behind.
bool in_job_foreground()
{
    pid_t group = tcgetpgrp(the.job_terminal);
    if (group < 0 && errno == ENOTTY)
        end_left_behind();
    return group < 0 || group == the.own_group;
}

// Returns once qelt is in the terminal's foreground, or the terminal has
// hung up (which makes it nobody's). True when it had to wait.
bool wait_for_foreground(bool known_in_foreground = false)
{
    if (the.job_terminal < 0 || known_in_foreground || in_job_foreground())
        return false;
    do
        wait_to_be_brought_back();
    while (!in_job_foreground());
    return true;
}

// A screen that is not the keyboard is not read, so its hang-up is seen here.
void notice_screen_hang_up()
{
    if (the.screen_is_own && !the.keyboard_is_controlling && has_hung_up(the.screen_fd))
        the.hung_up = true;
}

// Zeroed first: a C library may hand the kernel's mode over as it is, with
// fewer control characters than its own struct has room for.
bool hold_keyboard_mode(bool was_away)
{
    struct termios found = {};
    if (tcgetattr(0, &found) != 0)
        return false;  // hung up: nothing to hold
    if (was_away || !the.mode_saved) {
        if (is_own_mode(found))
            return false;
        take_keyboard(found);
        return true;
    }
    if (same_mode(found, the.own_mode))
        return false;
    retake_keyboard(found);
    return true;
}

// `known_in_foreground` when that was seen with nothing since.
void hold(bool known_in_foreground)
{
    the.hold_due = false;
    the.checks_since_hold = 0;
    bool was_away = the.away;
    bool screen_lost = was_away || the.resized;
    the.away = 0;
    the.resized = 0;
    unpark_screen();
    if (wait_for_foreground(known_in_foreground && !was_away))
        was_away = screen_lost = true;
    the.foreground_seen = the.job_terminal >= 0 && the.screen_is_own;
    notice_screen_hang_up();
    if (the.input_is_terminal && hold_keyboard_mode(was_away))
        screen_lost = true;
    if (screen_lost && the.cleared && in_foreground(the.screen_fd))
        draw_again();
}

}  // namespace

void hold_terminal()
{
    hold(false);
}

// Out of the foreground at the start, or while another countdown has the
// terminal, the signals are let through for the wait, so that the shell's
// can end it: nothing of the terminal is changed yet.
void take_terminal_at_start()
{
    bool in_foreground_now = the.job_terminal < 0 || in_foreground(the.job_terminal);
    bool locked = in_foreground_now && try_terminal_lock();
    if (!locked) {
        release_signals();
        wait_for_foreground();
        wait_for_terminal_lock();
        hold_signals();
    }
    hold(in_foreground_now && locked);
}
