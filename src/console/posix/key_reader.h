// Reads a terminal's keyboard key by key (key_grammar.h). The bytes of a
// key are read on only as far as they are already waiting: a key cut short
// is handed on byte by byte, its first byte now and the rest at the checks
// that follow. A complete key that gives no byte costs no check: the same
// check goes on to the next key. A string (a terminal's late reply) is one
// such key however long, and however many checks its bytes take to come.
// Nothing is read beyond the key handed on but what it takes to find where
// a key cut short ends; those bytes are held, and given back at the end.
#pragma once

#include <stddef.h>

struct key_reader {
    // Bytes read and not handed on yet: the start of what may be a key.
    unsigned char held[64];
    size_t count = 0;
    // Inside a CSI too long to hold, which names no key: its bytes, never
    // 13 or 32, are dropped up to its final byte.
    bool skipping = false;
    // Inside a string: its bytes are dropped up to its end; an ESC in it
    // may be the first half of its end.
    bool in_string = false;
    bool after_escape = false;

    // Hands on the bytes of the next key that gives any: 0, 1 or 2 of them
    // in out. next_waiting_byte gives the next byte that can be read at once,
    // or -1 when none can.
    size_t next_key(unsigned char out[2], int (*next_waiting_byte)());

private:
    bool read_on(int (*next_waiting_byte)());
    bool skip_long_sequence(int (*next_waiting_byte)());
    bool skip_string(int (*next_waiting_byte)(), size_t* taken);
    int next_string_byte(int (*next_waiting_byte)());
    void drop(size_t length);
};
