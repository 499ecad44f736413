// The keyboard: standard input. A terminal is read in the launcher's own
// mode, made from the mode it had: non-canonical, unechoed, every byte as
// typed, a read that never waits. Anything else is read byte by byte as it
// comes.
#pragma once

#include "console_state.h"

#include <termios.h>

// Only the controlling terminal has a session (/dev/tty names no device of
// its own to compare with); anything else, a terminal or not, has none.
bool is_controlling_terminal(int fd);

void open_keyboard();

bool same_mode(const struct termios& a, const struct termios& b);

// The launcher's mode, made from the one the terminal had.
struct termios own_mode_from(const struct termios& mode);
// The mode gives the terminal everything the launcher's mode does.
bool is_own_mode(const struct termios& mode);
// Takes the keyboard in the launcher's mode: `found` becomes the mode to
// put back. The bytes waiting came in under `found`, but for the ones that
// had come in under our own mode before a stop.
void take_keyboard(const struct termios& found);
// Puts back the mode it had, if the terminal is ours to change. Safe in a
// signal handler.
void leave_keyboard();
// How many bytes wait in the terminal's input queue. Safe in a signal handler.
int bytes_waiting();

// At one look at the keyboard: adds the bytes of the next key that is
// already waiting, if any.
void take_key(key_bytes& keys);
