// What the shared console code (console_shared.cpp) and each platform's
// console source hand each other. A platform source supplies the
// primitives declared here, under these names on every platform, and
// defines the operations of console.h that are its alone: console_start,
// clear_screen and pause_seconds.
#pragma once

#include "line_output.h"

#include <stddef.h>
#include <stdint.h>

// The current colours: the attribute byte, and for a terminal, whose own
// colours nobody can read, whether each half is still the initial one.
struct console_colours {
    uint8_t attribute;
    bool foreground_is_initial;
    bool background_is_initial;
};

// Bytes of keys taken from the platform and not read yet.
struct key_bytes {
    unsigned char bytes[16];
    uint8_t first;
    uint8_t count;

    bool empty() const { return count == 0; }
    void push(unsigned char byte)
    {
        if (count < sizeof bytes)
            bytes[(first + count++) % sizeof bytes] = byte;
    }
    unsigned char pop()
    {
        unsigned char byte = bytes[first];
        first = static_cast<uint8_t>((first + 1) % sizeof bytes);
        --count;
        return byte;
    }
};

// Shared state, defined in console_shared.cpp; console_start sets it up.
extern console_colours current_colours;
extern line_output standard_output;  // writes through write_standard_output

// --- Primitives of each platform ------------------------------------------

// Draws the text at the cursor in the current colours.
void draw_text(const char* text, size_t length);

// Writes bytes of standard output: the line breaks, already as CR LF.
void write_standard_output(const char* bytes, size_t length);

// Called at every look at the keyboard. When keys is empty and the input
// has not ended, adds the bytes of the next key that is already waiting;
// never waits for one.
void take_waiting_keys(key_bytes& keys);

// Puts the console back as it was found: the screen's output written out,
// the input mode and the colours.
void restore_console();

// Ends the process with the low 8 bits of status.
[[noreturn]] void exit_process(int16_t status);
