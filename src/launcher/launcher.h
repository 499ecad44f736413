// The launch prompt: the entry routine, the screen-writing routines, the
// prompt screen and the countdown that ends the process with status 0
// (execute) or 1 (stop).
#pragma once

#include <stdint.h>

// Program state, settled once from the command line before the countdown.
extern int16_t timed_pacing;  // not 0: one-second steps; 0: counted polls
extern uint16_t poll_count;   // polls per counted step, less one

// The version shown in the banner.
extern const float program_version;

// Exit statuses the caller acts on.
constexpr int16_t status_execute = 0;
constexpr int16_t status_stop = 1;

// Clears the screen, draws the prompt, settles the pacing and counts down.
// Never returns. argv holds argc entries followed by a null entry.
[[noreturn]] void launcher_entry(int16_t argc, const char* const* argv);

// Screen-writing routines.
void set_colours(int16_t foreground, int16_t background);
void put_coloured(int16_t foreground, const char* text);
void line_break();

// The signed decimal number at the start of text, C-style: leading white
// space skipped, one optional sign, 32-bit wrap-around.
int32_t decimal_value(const char* text);

// Sets timed_pacing and poll_count from the command line.
void settle_pacing(int16_t argc, const char* const* argv);

// The two blocks of the prompt screen.
void draw_banner();
void draw_key_legend();

// Counts down from 10 to 0 and ends the process with the decision.
[[noreturn]] void run_countdown();
