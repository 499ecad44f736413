// Keys as a terminal sends them, told apart by the grammar of control
// sequences (ECMA-48) rather than by a list:
//
//   CSI    ESC [, parameter bytes 0x30-0x3F, intermediate bytes 0x21-0x2F
//          and one final byte 0x40-0x7E, of any length
//   SS3    ESC O and one byte 0x21-0x7E
//   Alt    ESC before a complete CSI or SS3: that key with Alt held
//   UTF-8  a character beyond ASCII: its lead byte and continuation bytes
//   string OSC, DCS, SOS, PM and APC (ESC ], P, X, ^, _): a terminal's
//          reply, ended by BEL, ST (ESC and a backslash), CAN or SUB
//
// and the forms that terminals send outside that grammar: the Linux
// console's F1-F5 (ESC [ [ and a letter), rxvt's shifted keys, which end
// in '$', and the mouse report of X10 (ESC [ M and three raw bytes). Each
// of these is one key. SPACE and CR belong to none of them but a mouse
// report and a string, which give nothing.
//
// The grammar reads the bytes it is given as if they came together; which
// bytes did is the reader's to know (key_reader.h).
//
// What a key gives the launcher: a key of the PC's table its two bytes, 0
// and its PC code; keypad ENTER (SS3 M) 13; SPACE or ENTER in the keyboard
// protocol of kitty (CSI 32 u, CSI 13 u), pressed or repeated and without
// Ctrl, Alt or Super, 32 or 13; a character beyond ASCII one byte, its lead
// byte; the same two in xterm's modifyOtherKeys (CSI 27 ; m ; 32 ~), with
// no modifier but Shift; any other sequence nothing at all.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum class key_state : uint8_t {
    incomplete,  // the bytes so far may still become a key
    complete,    // one key, `length` bytes long
    none,        // no sequence starts here: the first byte is a key alone
    string,      // a string may begin with these `length` bytes: one
                 // event once its end has come (key_reader)
};

struct terminal_key {
    key_state state;
    size_t length;           // when complete
    // When complete: the length it would have if more bytes were waiting
    // (a mouse report is ESC [ M and three bytes; ESC [ M alone is st's
    // Ctrl+Delete). The same as length for every other key.
    size_t longest;
    uint8_t count;           // bytes it gives: 0, 1 or 2
    unsigned char bytes[2];
};

// What the bytes hold at their start.
terminal_key decode_key(const unsigned char* bytes, size_t count);

// Whether the byte ends a string, as ST (ESC and a backslash) does.
inline bool ends_string(unsigned char byte)
{
    return byte == 0x07 || byte == 0x18 || byte == 0x1A;
}
