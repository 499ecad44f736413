/*
 * Expands newlines and hands bytes to write, directly or through the buffer, where a partial block
 * waits for flush.
 */
#include "line_output.h"

void line_output::print(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n')
            put("\r\n", 2);
        else
            put(text + i, 1);
    }
}

void line_output::put(const char* bytes, size_t length)
{
    if (unbuffered) {
        write(bytes, length);
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        buffer[used++] = bytes[i];
        // Flushing once full keeps used a valid index for the next byte.
        if (used == buffer_size)
            flush();
    }
}

void line_output::flush()
{
    if (used > 0)
        write(buffer, used);
    used = 0;
}
