#include "launcher.h"

#include "console.h"
#include "palette.h"

// The float nearest to 1.02; "%.2f" rounds it to the nearest hundredth.
const float program_version = 1.02f;

// Shown behind the version: 28 characters, the first a blank.
static const char attribution_text[] = " - one last chance to say no";
static_assert(sizeof attribution_text - 1 == 28, "the banner row ends at column 38");

// Rows 1-2 empty, row 3 the name, version and attribution, row 4 empty.
// The name keeps the initial background: only its foreground is set.
void draw_banner()
{
    line_break();
    line_break();
    put_coloured(white, "QELT ");
    set_colours(light_grey, black);
    console_print("v%.2f", static_cast<double>(program_version));
    put_coloured(dark_grey, attribution_text);
    line_break();
    line_break();
}

// Rows 5-6 say what the two keys do; rows 7-9 stay empty so the countdown
// starts on row 10.
void draw_key_legend()
{
    put_coloured(light_cyan, "   [SPACE]  ");
    put_coloured(light_grey, "Stop execution.");
    line_break();
    put_coloured(light_cyan, "   [ENTER]  ");
    put_coloured(light_grey, "Execute immediately.");
    for (int i = 0; i < 4; ++i)
        line_break();
}
