// Standard output as the console writes it: every "\n" goes out as CR LF,
// at once when the output is unbuffered, else gathered in 512-byte blocks
// until flush. The same on every platform.
#pragma once

#include <stddef.h>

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
