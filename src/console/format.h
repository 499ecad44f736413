// printf-style formatting without a C library, so that every console,
// the DOS one included, formats the same way. It knows the conversions the
// launcher uses: %s, %i (also %d and %u), %f with an optional precision
// (%.2f) and %%. Any other conversion is copied as it stands.
#pragma once

#include <stdarg.h>
#include <stddef.h>

// Formats into out, which holds room bytes, and ends it with a NUL; returns
// the length of the text, cut to fit.
size_t format_into(char* out, size_t room, const char* format, va_list arguments);
size_t format_text(char* out, size_t room, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
