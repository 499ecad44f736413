#include "key_reader.h"

#include "key_grammar.h"

#include <string.h>

namespace {

// A check goes on past keys that give nothing for at most as many bytes as
// a terminal's input queue holds, so a flood of them cannot hold it.
constexpr size_t most_bytes_a_check = 4096;

constexpr unsigned char escape = 27;

// Where the string that begins the bytes ends: its length with its end; 0
// while it may still end further on; -1 when an ESC in it begins
// something else, so that it never was a complete string.
long string_end(const unsigned char* bytes, size_t count)
{
    for (size_t at = 2; at < count; ++at) {
        if (ends_string(bytes[at]))
            return static_cast<long>(at + 1);
        if (bytes[at] == escape) {
            if (at + 1 == count)
                return 0;
            return bytes[at + 1] == '\\' ? static_cast<long>(at + 2) : -1;
        }
    }
    return 0;
}

}  // namespace

bool key_reader::read_on(key_byte_source next_byte, bool joined)
{
    int byte = next_byte(joined);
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

// Drops the rest of a CSI too long to hold, up to its final byte or the
// first byte that came apart from it. Returns false while it goes on past
// what one check may take.
bool key_reader::skip_long_sequence(key_byte_source next_byte, size_t* taken)
{
    while (*taken < most_bytes_a_check) {
        int byte = next_byte(true);
        if (byte < 0) {
            skipping = false;
            return true;
        }
        ++*taken;
        if (byte >= 0x21 && byte <= 0x3F)
            continue;  // a parameter or intermediate byte
        skipping = false;
        if (byte < 0x40 || byte > 0x7E) {
            held[0] = static_cast<unsigned char>(byte);  // not part of it: the next key's
            count = 1;
        }
        return true;
    }
    return false;
}

// Drops the rest of a string too long to hold, up to its end or the first
// byte that came apart from it. An ESC that does not end it begins the
// next key. Returns false while it goes on past what one check may take.
bool key_reader::skip_string(key_byte_source next_byte, size_t* taken)
{
    while (*taken < most_bytes_a_check) {
        int byte = next_byte(true);
        if (byte < 0) {
            in_string = after_escape = false;
            return true;
        }
        ++*taken;
        if (after_escape) {
            in_string = after_escape = false;
            if (byte != '\\') {
                held[0] = escape;
                held[1] = static_cast<unsigned char>(byte);
                count = 2;
            }
            return true;
        }
        if (byte == escape) {
            after_escape = true;
        } else if (ends_string(static_cast<unsigned char>(byte))) {
            in_string = false;
            return true;
        }
    }
    return false;
}

// The held bytes begin a string: it is one event, dropped whole, when its
// end comes among bytes that came together with it. Returns false when it
// is not complete there: then its bytes are keys.
bool key_reader::take_string(key_byte_source next_byte, size_t* taken)
{
    for (;;) {
        long end = string_end(held, count);
        if (end > 0) {
            drop(static_cast<size_t>(end));
            *taken += static_cast<size_t>(end);
            return true;
        }
        if (end < 0)
            return false;
        if (count == sizeof held) {
            after_escape = held[count - 1] == escape;
            in_string = true;
            *taken += count;
            count = 0;
            return true;
        }
        if (!read_on(next_byte, true))
            return false;
    }
}

size_t key_reader::next_key(unsigned char out[2], key_byte_source next_byte)
{
    for (size_t taken = 0; taken < most_bytes_a_check;) {
        if (in_string && !skip_string(next_byte, &taken))
            return 0;
        if (skipping && !skip_long_sequence(next_byte, &taken))
            return 0;
        if (count == 0 && !read_on(next_byte, false))
            return 0;
        terminal_key key = decode_key(held, count);
        while ((key.state == key_state::incomplete || (key.state == key_state::complete && key.longest > count))
               && count < sizeof held && read_on(next_byte, true))
            key = decode_key(held, count);
        if (key.state == key_state::incomplete && count == sizeof held) {
            count = 0;
            skipping = true;
            taken += sizeof held;
            continue;
        }
        if (key.state == key_state::string && take_string(next_byte, &taken))
            continue;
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
