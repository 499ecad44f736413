// Holding the terminal. qelt takes it back by checking, not by trusting
// signals: a stop that never happens (no shell to continue an orphaned
// process group), a shell's `bg` and `fg` that send no SIGCONT where qelt
// would need one, a start in the background. The console asks at every
// step (below).
#pragma once

#include "posix_console.h"

// True unless the terminal belongs to another process group. A descriptor
// that is not our controlling terminal is never subject to job control.
bool in_foreground(int fd);

// Out of the foreground no key can reach qelt, so it waits stopped (the
// terminal's SIGTTOU), as full-screen programs do, until it is brought
// back. In the foreground, a terminal not in qelt's mode gives the mode to
// put back, takes qelt's and has the screen drawn again.
void hold_terminal();

// The first hold, with the signals held. Out of the foreground qelt waits
// with the caller's signals, since nothing of the terminal is changed yet,
// so that a `kill %1` ends it there as it would any program.
void take_terminal_at_start();

// At every look at the keyboard: holds the terminal after a pause, and in
// counted pacing every 1024th look, since a hold costs two system calls
// and a look one.
inline void hold_terminal_at_check()
{
    if (the.hold_due || ++the.checks_since_hold >= 1024)
        hold_terminal();
}

// Before drawing and pausing: holds the terminal unless it was held with
// nothing in between, no look at the keyboard, no pause and no signal. In
// counted pacing that is once for every number drawn.
inline void hold_terminal_if_changed()
{
    if (the.checks_since_hold > 0 || the.hold_due || the.away)
        hold_terminal();
}

// Safe in a signal handler: when a stop takes the terminal away, the bytes
// queued under qelt's mode are counted, so they are not taken for keys
// typed under the shell's mode afterwards.
void note_stop();
