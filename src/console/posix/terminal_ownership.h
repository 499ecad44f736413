// Holding the terminal. qelt takes it back by checking, not by trusting
// signals: a stop that never happens (no shell to continue an orphaned
// process group), a shell's `bg` and `fg` that send no SIGCONT where qelt
// would need one, a start in the background, another process that changes
// the mode while qelt has the terminal. The console asks at every step
// (below).
#pragma once

#include "posix_console.h"

// Out of the foreground no key can reach qelt, so it waits stopped (the
// terminal's SIGTTOU), as full-screen programs do, until it is brought
// back; when nothing can bring it back any more, it ends as a hang-up
// would. In the foreground, a terminal not in qelt's mode has it put back
// and the screen drawn again. The mode to put back at the end is the
// caller's: the one found at the start or, after a stop or a time in the
// background, the one the shell gave it on the way back.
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
    if (the.checks_since_hold > 0 || the.hold_due || the.away || the.resized)
        hold_terminal();
}
