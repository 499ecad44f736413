// One countdown at a time on a terminal. Two qelts on one terminal (two
// start-up units on one console) would share its keys, and one SPACE would
// stop only one of them: the second waits until the first has ended, then
// runs its own whole countdown. The lock is a record lock on the terminal
// device itself, which the kernel drops when its holder ends, however it
// ends, so a dead qelt never blocks one.
#pragma once

// True when this process now holds the terminal's lock, or there is no
// terminal keyboard to lock. Never waits.
bool try_terminal_lock();

// Waits for the lock, with the caller's signals, nothing of the terminal
// changed yet: says so in one line that names the process waited for. A
// countdown that is stopped (Ctrl+Z) is not waited for: this qelt says so
// and ends with status 1, as SPACE would, so that no second board starts.
void wait_for_terminal_lock();
