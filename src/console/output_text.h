// Formatting and standard output, the same on every platform.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into out, which holds room bytes; returns the text's length, cut
// to fit (the launcher's texts are far shorter).
size_t format_into(char* out, size_t room, const char* format, va_list arguments);

// Standard output: every "\n" goes out as CR LF, at once when the handle is
// a device, else gathered in 512-byte blocks until flush.
struct line_output {
    void (*write)(const char* bytes, size_t length);
    bool unbuffered;
    char buffer[512];
    size_t used;

    void print(const char* text, size_t length);
    void flush();

private:
    void put(const char* bytes, size_t length);
};
