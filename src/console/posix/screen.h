// Output to the terminal: what is drawn is gathered and written out at each
// pause, each look at the keyboard and at the end, so a step costs one
// write. Colours are ANSI SGR sequences. Every text and line break drawn
// since the clear is kept, to draw the screen again after someone else had
// the terminal or it changed its size. Every row that scrolls in, by a
// line break or by a text that wraps at the bottom, comes in on the
// terminal's own background.
#pragma once

#include "console_state.h"

#include <stddef.h>

// The screen: /dev/tty, so that coloured texts reach it even when standard
// output is redirected, or standard error without a controlling terminal.
// open_terminal's descriptor, or -1 where it has none.
int open_terminal();
void open_screen(int terminal);
// Whether standard output reaches the screen, and whether it is buffered.
void open_stdout();

// Writes all of it, waiting for room when the descriptor has none just
// now; errors are dropped.
void write_out(int fd, const char* bytes, size_t length);
// From the continue handler on, until the terminal is held again, writes
// to the screen go nowhere. Safe in a signal handler.
void park_screen();
void unpark_screen();

// Writes what is pending for the screen, unless a stop came since the
// terminal was last held or another group has it: false then, and it stays
// pending. While the terminal's output is stopped it waits, and a key
// that comes ends the wait (true, with the rest still pending).
bool write_screen();

// Draws the text in the colours and keeps it for drawing the screen again.
void draw_coloured_text(const char* text, size_t length, const console_colours& colours);
// The erase that clears the screen in the current colours, cursor home.
void send_clear();
// A line break on the terminal's own background: when it scrolls, the new
// row takes the background current at that moment.
void send_line_break(const char* bytes, size_t length);
// Clears the screen and draws again all that was drawn since our clear,
// for the terminal's size now.
void draw_again();

// The colour reset at the end, queued with the last output.
void send_colour_reset();
// The colour reset from a signal handler: written only from the foreground
// and when it can go out at once, so a handler never waits on output held
// on the terminal.
void reset_colours_from_signal();
