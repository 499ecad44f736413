// The attribute byte's arithmetic, the same on every console: bits 0-3
// foreground, 4-6 background, 7 blink.
#pragma once

#include <stdint.h>

// attribute := (attribute AND 70h) OR (colour AND 8Fh)
constexpr uint8_t with_foreground(uint8_t attribute, int16_t colour)
{
    return static_cast<uint8_t>((attribute & 0x70) | (colour & 0x8F));
}

// attribute := (attribute AND 8Fh) OR ((colour AND 7) * 16)
constexpr uint8_t with_background(uint8_t attribute, int16_t colour)
{
    return static_cast<uint8_t>((attribute & 0x8F) | ((colour & 7) << 4));
}
