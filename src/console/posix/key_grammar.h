// Keys as a terminal sends them, told apart by the grammar of control
// sequences (ECMA-48) rather than by a list:
//
//   CSI    ESC [, parameter bytes 0x30-0x3F, intermediate bytes 0x21-0x2F
//          and one final byte 0x40-0x7E, of any length
//   SS3    ESC O and one byte 0x21-0x7E
//   Alt    ESC before a complete CSI or SS3: that key with Alt held
//   UTF-8  a character beyond ASCII: its lead byte and continuation bytes
//
// and the two forms that terminals send outside that grammar: the Linux
// console's F1-F5 (ESC [ [ and a letter) and rxvt's shifted keys, which end
// in '$'. Each of these is one key. SPACE and CR belong to none of them, so
// they are never taken into a sequence.
//
// What a key gives the launcher: a key of the PC's table its two bytes, 0
// and its PC code; keypad ENTER (SS3 M) 13; a character beyond ASCII one
// byte, its lead byte; any other sequence nothing at all.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum class key_state : uint8_t {
    incomplete,  // the bytes so far may still become a key
    complete,    // one key, `length` bytes long
    none,        // no sequence starts here: the first byte is a key alone
};

struct terminal_key {
    key_state state;
    size_t length;           // when complete
    uint8_t count;           // bytes it gives: 0, 1 or 2
    unsigned char bytes[2];
};

// What the bytes hold at their start.
terminal_key decode_key(const unsigned char* bytes, size_t count);
