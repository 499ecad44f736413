/*
 * Formats text with vsnprintf and, separately, passes output to the write callback, directly or
 * through a buffer whose last partial block waits for flush.
 */
#include "output_text.h"

#include <cstdio>

size_t format_into(char* out, size_t room, const char* format, va_list arguments)
{
    if (room == 0)
        return 0;
    int formatted = vsnprintf(out, room, format, arguments);
    if (formatted <= 0)
        return 0;
    size_t length = static_cast<size_t>(formatted);
    // vsnprintf returns the uncut length: 10 characters with room 8 leave 7 and a NUL, so 7 is
    // returned.
    return length < room ? length : room - 1;
}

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
        if (used == sizeof buffer)
            flush();
    }
}

void line_output::flush()
{
    // An empty buffer makes no call to write.
    if (used > 0)
        write(buffer, used);
    used = 0;
}
