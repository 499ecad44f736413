// The 16 colours of the text palette, by number. A colour is passed to the
// console as a 16-bit signed number; bit 3 makes the bright form.
#pragma once

#include <stdint.h>

enum palette_colour : int16_t {
    black = 0,
    blue = 1,
    green = 2,
    cyan = 3,
    red = 4,
    magenta = 5,
    brown = 6,
    light_grey = 7,
    dark_grey = 8,
    light_blue = 9,
    light_green = 10,
    light_cyan = 11,
    light_red = 12,
    light_magenta = 13,
    yellow = 14,
    white = 15,
};
