// Reads a terminal's keyboard key by key (key_grammar.h). A sequence is
// one key only when its bytes came together (arrivals.h): a key cut short,
// by the bytes waiting or by a gap between them, is handed on byte by
// byte, its first byte now and the rest at the checks that follow. A
// complete key that gives no byte costs no check: the same check goes on
// to the next key. A string (a terminal's late reply) is one such key
// however long, but only once it is complete, ended by BEL, ST, CAN or
// SUB among bytes that came together; short of its end its bytes are
// keys. Nothing is read beyond the key handed on but what it takes to find
// where a key cut short ends; those bytes are held, and given back at the
// end.
#pragma once

#include <stddef.h>

// Where the bytes come from: the next byte that can be read at once, or -1
// when none can. With `joined`, only a byte that came together with the
// one read before it (which may mean waiting a moment for it to come).
using key_byte_source = int (*)(bool joined);

struct key_reader {
    // Bytes read and not handed on yet: the start of what may be a key,
    // all of them come together.
    unsigned char held[128];
    size_t count = 0;
    // Inside a CSI, or a string, that came together and is too long to
    // hold: a machine's, never an operator's. Its bytes are dropped up to
    // its end, or to the first byte that came apart from it.
    bool skipping = false;
    bool in_string = false;
    bool after_escape = false;

    // Hands on the bytes of the next key that gives any: 0, 1 or 2 of them
    // in out.
    size_t next_key(unsigned char out[2], key_byte_source next_byte);

private:
    bool read_on(key_byte_source next_byte, bool joined);
    bool skip_long_sequence(key_byte_source next_byte, size_t* taken);
    bool skip_string(key_byte_source next_byte, size_t* taken);
    bool take_string(key_byte_source next_byte, size_t* taken);
    void drop(size_t length);
};
