// The console services: the launcher's only contact with the machine.
//
// Colours live in one attribute byte: bits 0-3 foreground, 4-6 background,
// 7 blink, numbered in the 16-colour text palette (0 black, 1 blue, 2 green,
// 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 their bright forms;
// palette.h names them).
//
// console_shared.cpp implements what is the same everywhere over the
// primitives of console_state.h, which each platform's console (posix/,
// win32/, dos/ beside this file, one picked by CMake) supplies with the
// rest. The unit tests link a model console in place of all of it.
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
#define QELT_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QELT_PRINTF_FORMAT(fmt, args)
#endif

// Fills the screen with blanks in the current colours and homes the cursor.
void clear_screen();

// attribute := (attribute AND 70h) OR (colour AND 8Fh)
void set_foreground(int16_t colour);

// attribute := (attribute AND 8Fh) OR ((colour AND 7) * 16)
void set_background(int16_t colour);

// Draws the formatted text at the cursor in the current colours; the cursor
// ends behind it, wrapping at the right edge and scrolling at the bottom.
void console_print(const char* format, ...) QELT_PRINTF_FORMAT(1, 2);

// Writes the formatted text to standard output, each "\n" as CR LF.
// Unbuffered when standard output is a character device, else buffered
// until 512 bytes are waiting or until terminate. Write errors are dropped.
void stdout_print(const char* format, ...) QELT_PRINTF_FORMAT(1, 2);

// Nonzero when a byte can be read from standard input at once. Never waits
// and consumes nothing.
int16_t key_waiting();

// The next byte of standard input, 0 to 255, without echo. Called only
// right after key_waiting reported a byte, so it never waits.
int16_t read_key();

// Waits until the time of day's hundredths reach min(starting hundredths, 90)
// in the n-th second after the start.
void pause_seconds(int16_t n);

// Writes out buffered standard output, puts the terminal back as it was
// found and ends the process with the low 8 bits of status.
[[noreturn]] void terminate(int16_t status);

// Platform start-up: sets up screen, keyboard and standard output before
// the launcher's entry routine runs.
void console_start();
