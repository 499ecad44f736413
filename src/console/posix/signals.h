// What each signal does to the terminal. A signal that ends the process
// puts the terminal back first and ends it by the same signal, so the
// caller sees 128+n and never a decision; Ctrl+Z leaves the terminal
// normal while stopped; a signal ignored at the start stays ignored.
#pragma once

#include <stddef.h>

// At start, every signal but SIGTTOU is held while the terminal is taken
// and the prompt drawn, until the handlers are in place just before the
// prompt is written; a signal that comes meanwhile waits and is handled
// then.
void hold_signals();
// The caller's signal mask again, with or without the handlers.
void release_signals();
// Installs the handlers, then releases the signals held since the start.
void install_signal_handlers();

// Ends the process as a hang-up would, by SIGHUP whatever its handler, with
// the terminal put back as far as it still can be.
[[noreturn]] void end_by_hang_up();

// Ends the process as the kernel ends a stopped orphaned group, by SIGHUP,
// when nobody is left to act on the decision: the terminal is no longer
// ours, or our parent is gone. Its mode is put back only if the terminal
// is still in ours, and nothing more reaches it. Safe in a signal handler.
[[noreturn]] void end_left_behind();

// Asks the kernel to tell us when our parent ends (Linux), and ends at once
// if it already has.
void watch_parent();
