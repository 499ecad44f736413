#include "launcher.h"

#include "console.h"

void set_colours(int16_t foreground, int16_t background)
{
    set_foreground(foreground);
    set_background(background);
}

// The text always goes through "%s", so a percent sign in it is just a
// character and never a conversion.
void put_coloured(int16_t foreground, const char* text)
{
    set_foreground(foreground);
    console_print("%s", text);
}

// Line breaks go to standard output, never through the coloured console.
void line_break()
{
    stdout_print("\n");
}
