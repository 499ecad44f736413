#include "key_reader.h"

#include "key_grammar.h"

#include <string.h>

namespace {

// A check goes on past keys that give nothing for at most as many bytes as
// a terminal's input queue holds, so a flood of them cannot hold it.
constexpr size_t most_bytes_a_check = 4096;

constexpr unsigned char escape = 27;

}  // namespace

bool key_reader::read_on(int (*next_waiting_byte)())
{
    int byte = next_waiting_byte();
    if (byte < 0)
        return false;
    held[count++] = static_cast<unsigned char>(byte);
    return true;
}

void key_reader::drop(size_t length)
{
    count -= length;
    memmove(held, held + length, count);
}

// Returns false while the sequence goes on beyond the bytes waiting.
bool key_reader::skip_long_sequence(int (*next_waiting_byte)())
{
    for (;;) {
        int byte = next_waiting_byte();
        if (byte < 0)
            return false;
        if (byte >= 0x21 && byte <= 0x3F)
            continue;  // a parameter or intermediate byte
        skipping = false;
        if (byte < 0x40 || byte > 0x7E) {
            held[0] = static_cast<unsigned char>(byte);  // not part of it: the next key's
            count = 1;
        }
        return true;
    }
}

// The next byte of a string: a held one first, then one waiting; -1 when
// none is.
int key_reader::next_string_byte(int (*next_waiting_byte)())
{
    if (count == 0)
        return next_waiting_byte();
    int byte = held[0];
    drop(1);
    return byte;
}

// Drops the string's bytes up to its end. ESC and a backslash (ST) end it
// and are dropped with it; any other ESC ends it too and begins the next
// key. Returns false while the string goes on beyond the bytes waiting.
bool key_reader::skip_string(int (*next_waiting_byte)(), size_t* taken)
{
    for (;;) {
        int byte = next_string_byte(next_waiting_byte);
        if (byte < 0)
            return false;
        ++*taken;
        if (after_escape) {
            after_escape = false;
            in_string = false;
            if (byte != '\\') {
                memmove(held + 2, held, count);
                held[0] = escape;
                held[1] = static_cast<unsigned char>(byte);
                count += 2;
            }
            return true;
        }
        if (byte == escape) {
            after_escape = true;
        } else if (ends_string(static_cast<unsigned char>(byte))) {
            in_string = false;
            return true;
        }
        if (*taken >= most_bytes_a_check)
            return false;
    }
}

size_t key_reader::next_key(unsigned char out[2], int (*next_waiting_byte)())
{
    for (size_t taken = 0; taken < most_bytes_a_check;) {
        if (in_string && !skip_string(next_waiting_byte, &taken))
            return 0;
        if (skipping && !skip_long_sequence(next_waiting_byte))
            return 0;
        if (count == 0 && !read_on(next_waiting_byte))
            return 0;
        terminal_key key = decode_key(held, count);
        while ((key.state == key_state::incomplete && !skipping)
               || (key.state == key_state::complete && key.longest > count)) {
            if (count == sizeof held) {
                count = 0;
                skipping = true;
            } else if (read_on(next_waiting_byte)) {
                key = decode_key(held, count);
            } else {
                break;
            }
        }
        if (skipping) {
            taken += sizeof held;
            continue;
        }
        if (key.state == key_state::string) {
            drop(key.length);
            taken += key.length;
            in_string = true;
            continue;
        }
        if (key.state != key_state::complete) {
            out[0] = held[0];
            drop(1);
            return 1;
        }
        drop(key.length);
        taken += key.length;
        if (key.count > 0) {
            memcpy(out, key.bytes, key.count);
            return key.count;
        }
    }
    return 0;
}
