// The keyboard: standard input. A terminal is read in the launcher's own
// mode, made from the mode it had: non-canonical, unechoed, every byte as
// typed, a read that never waits. Anything else is read byte by byte as it
// comes.
#pragma once

#include "console_state.h"

#include <termios.h>

void open_keyboard();

// The launcher's mode, made from the one the terminal had.
struct termios own_mode_from(const struct termios& mode);
// The mode gives the terminal everything the launcher's mode does.
bool is_own_mode(const struct termios& mode);
// Takes the keyboard in the launcher's mode: `found` becomes the mode to
// put back. The bytes waiting came in under `found`, but for the ones that
// had come in under our own mode before a stop.
void take_keyboard(const struct termios& found);
// Puts the launcher's mode back after another process changed it while we
// held the terminal: the mode to put back stays the caller's.
void retake_keyboard(const struct termios& found);
// Puts back the mode it had, if the terminal is ours to change:
// `foreground_seen` when the main flow has just seen us in its foreground,
// with nothing since (never in a handler, which cannot know). Safe in a
// signal handler.
void leave_keyboard(bool foreground_seen = false);
// From outside the foreground, with no one left to bring us back: puts
// back the mode it had, but only if the terminal is still in ours, so that
// a program that has set its own since keeps it.
void leave_keyboard_if_still_ours();
// Bytes read to find where a key cut short ends, and not handed on, go
// back to the front of the terminal's input queue for the next program,
// where the terminal lets us put them there.
void give_back_read_ahead();

// Safe in a signal handler: when a stop takes the terminal away, the bytes
// queued under qelt's mode are counted, so they are not taken for keys
// typed under the shell's mode afterwards.
void note_stop();

// At one look at the keyboard: adds the bytes of the next key that is
// already waiting, if any.
void take_key(key_bytes& keys);

// Until the monotonic deadline, or less, notes when bytes arrive at the
// keyboard, reading none of them. False when a signal ended the watch.
bool watch_keyboard_until(const struct timespec& deadline);
