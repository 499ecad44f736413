// The Windows console's key events and attributes as plain values, so that
// what the console gets and gives can be tested without a console.
#pragma once

#include <stddef.h>
#include <stdint.h>

// One key event of the console's input, as ReadConsoleInput gives it.
struct console_key_event {
    bool key_down;
    uint16_t virtual_key;
    uint32_t control_key_state;
    unsigned char character;  // 0: the key has none
    uint16_t scan_code = 0;   // the key's scan code, as the event gives it
};

// The bytes one press of the key gives a program, as on the PC keyboard:
// its character; for a key without one, 0 and the PC code of the key with
// its modifiers; for Alt with a letter or a digit (not AltGr, which is
// Ctrl with Alt and types characters) and for Shift+Tab, 0 and the PC's
// code too; nothing for a key release, a modifier alone or any other key
// without a character. Returns how many bytes (0 to 2) are in out.
size_t key_event_bytes(const console_key_event& event, unsigned char out[2]);

// The attribute byte to start from: the console's attributes at start,
// foreground and background only, with the top bit (blink on the PC, a
// bright background on Windows) cleared.
uint8_t initial_attribute(uint16_t console_attributes);

// The console attributes that show the attribute byte: the PC's blink bit
// has no form on the console and is left out.
uint16_t console_attributes(uint8_t attribute);
