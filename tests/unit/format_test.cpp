/*
 * Compares the program's own text formatting with snprintf, value by value, and with fixed strings
 * where the library gives no common measure. ours() and c_library() format the same value into
 * buffers of the same size. The tests go through format_text, except for malformed formats, which
 * reach format_into through unchecked().
 */
#include "format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

std::string ours(const char* format, double value)
{
    // The longest finite value, DBL_MAX with 17 decimals, takes 309 + 1 + 17 characters, so
    // nothing is cut.
    char text[512];
    format_text(text, sizeof text, format, value);
    return text;
}

std::string c_library(const char* format, double value)
{
    char text[512];
    snprintf(text, sizeof text, format, value);
    return text;
}

// The exact binary value rounded to the nearest, ties to even, as the C
// library does it: 1.02f lies just below 1.02, 0.125 is a tie.
TEST(Format, FixedPointAsTheCLibraryGivesIt)
{
    // Under %.0f the ties 2.5 and 3.5 give 2 and 4, and 0.49999999999999994 gives 0, where adding
    // 0.5 and cutting would give 1. From 2^64 on the values fit no 64-bit integer.
    const double values[] = {
        0.0, -0.0, static_cast<double>(1.02f), 1.02, 1.005, 1.015, 0.125, 0.375, 2.5, 3.5, -2.5,
        0.005, 0.015, 9.995, 999.995, 123456789.125, 0.49999999999999994, 1e-7, 5e-324, DBL_MIN,
        1e22, 1e300, -1e300, DBL_MAX, 4294967296.5, 18446744073709551616.0, INFINITY, -INFINITY,
    };
    const char* formats[] = {"%.2f", "%.0f", "%.1f", "%.3f", "%f", "%.17f", "v%.2f"};
    for (double value : values)
        for (const char* format : formats)
            EXPECT_EQ(ours(format, value), c_library(format, value)) << format << " of " << value;
}

// Fixed strings, since C leaves the exact spelling of a NaN to the library.
TEST(Format, NotANumberKeepsItsSign)
{
    EXPECT_EQ(ours("%.2f", NAN), "nan");
    EXPECT_EQ(ours("%.2f", -NAN), "-nan");
}

TEST(Format, IntegersTextsAndPercentSigns)
{
    // INT_MIN has no positive counterpart in an int, so its digits cannot come from plain
    // negation.
    for (int value : {0, 1, -1, 9, 10, -10, 12345, INT_MAX, INT_MIN}) {
        char want[64], got[64];
        snprintf(want, sizeof want, "%i |%d|%u", value, value, static_cast<unsigned>(value));
        format_text(got, sizeof got, "%i |%d|%u", value, value, static_cast<unsigned>(value));
        EXPECT_STREQ(got, want) << value;
    }
    char text[64];
    format_text(text, sizeof text, "%s", "100% sure, %i %s");
    EXPECT_STREQ(text, "100% sure, %i %s") << "a text is never read as a format";
    format_text(text, sizeof text, "%%%s%%", "x");
    EXPECT_STREQ(text, "%x%");
}

TEST(Format, CutsToFitAndEndsWithNul)
{
    // Room for five characters and the NUL. The length returned is what was written, not the 8
    // that snprintf would give for the whole text.
    char text[6] = "#####";
    EXPECT_EQ(format_text(text, sizeof text, "%s", "abcdefgh"), 5u);
    EXPECT_STREQ(text, "abcde");
    EXPECT_EQ(format_text(text, 1, "%s", "abc"), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(format_text(text, sizeof text, "%i ", -1234567), 5u);
    EXPECT_STREQ(text, "-1234");
}

// Formats without the compiler's format check, which would reject these.
std::string unchecked(const char* format, ...)
{
    char text[64];
    va_list arguments;
    va_start(arguments, format);
    size_t length = format_into(text, sizeof text, format, arguments);
    va_end(arguments);
    return std::string(text, length);
}

TEST(Format, UnknownConversionsStandAsWritten)
{
    // No arguments are passed, so an unknown conversion must not fetch one.
    EXPECT_EQ(unchecked("a%qb"), "a%qb");
    EXPECT_EQ(unchecked("ends in %"), "ends in %");
    EXPECT_EQ(unchecked("ends in %.2"), "ends in %.2");
}

}  // namespace
