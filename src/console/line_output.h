// Standard output as the console writes it: every "\n" goes out as CR LF,
// at once when the output is unbuffered, else gathered in 512-byte blocks
// until flush. The same on every platform.
#pragma once

#include <stddef.h>

// The buffer lies outside, so that a line_output made with its writer and
// a buffer of zeros costs no room in the program's file.
struct line_output {
    static constexpr size_t buffer_size = 512;

    void (*write)(const char* bytes, size_t length);
    bool unbuffered;
    char* buffer;  // buffer_size bytes
    size_t used;

    void print(const char* text, size_t length);
    void flush();

private:
    void put(const char* bytes, size_t length);
};
