// TICKS.COM: writes the BIOS timer's tick count (18.2 a second, the dword at
// 0040:006Ch) to standard output in decimal, so that a batch file can time
// what runs between two calls by the clock DOS itself keeps.
#include "dos_services.h"

namespace {

uint16_t bios_data_word(uint16_t offset)
{
    return static_cast<uint16_t>(bios_data_byte(offset) | bios_data_byte(static_cast<uint16_t>(offset + 1)) << 8);
}

}  // namespace

extern "C" [[noreturn]] void dos_main()
{
    uint32_t ticks = bios_data_word(0x6C) | static_cast<uint32_t>(bios_data_word(0x6E)) << 16;
    char text[12];
    int at = sizeof text;
    text[--at] = '\n';
    text[--at] = '\r';
    do {
        text[--at] = static_cast<char>('0' + ticks % 10);
        ticks /= 10;
    } while (ticks != 0);
    dos_write(1, text + at, static_cast<uint16_t>(sizeof text - at));
    dos_exit(0);
}
