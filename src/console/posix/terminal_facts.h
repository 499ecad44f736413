// Facts about the terminal that every other piece of the POSIX console
// asks: who has it, whether it is ours, and how two of its modes compare.
// They change nothing, and each is safe in a signal handler.
#pragma once

#include <termios.h>

// True unless the terminal belongs to another process group. A descriptor
// that is not our controlling terminal is never subject to job control.
bool in_foreground(int fd);

// Only the controlling terminal has a session (/dev/tty names no device of
// its own to compare with); anything else, a terminal or not, has none.
bool is_controlling_terminal(int fd);

// The terminal has hung up: its other side is gone or it was revoked. A
// hung-up terminal reports it to every poll, whatever was asked.
bool has_hung_up(int fd);

bool same_mode(const struct termios& a, const struct termios& b);
