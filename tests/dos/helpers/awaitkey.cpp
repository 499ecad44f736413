// AWAITKEY.COM cc: waits until a key whose character is cc (hexadecimal)
// stands in the BIOS keyboard buffer, for at most about 30 seconds, and
// leaves every key there; ERRORLEVEL 1 when it never came. A test types
// its keys into DOSBox's window while this waits, so that the program run
// next finds them typed ahead, however long the typing took.
#include "command_tail.h"
#include "dos_services.h"

namespace {

uint16_t bios_data_word(uint16_t offset)
{
    return static_cast<uint16_t>(bios_data_byte(offset) | bios_data_byte(static_cast<uint16_t>(offset + 1)) << 8);
}

// The buffer runs from 0040:0080h's word to 0040:0082h's, where the BIOS
// keeps them; the first PC's BIOS kept none and has it at 1Eh to 3Eh.
bool key_buffered(uint8_t character)
{
    uint16_t start = bios_data_word(0x80), end = bios_data_word(0x82);
    if (start == 0 || end <= start) {
        start = 0x1E;
        end = 0x3E;
    }
    uint16_t tail = bios_data_word(0x1C);
    for (uint16_t at = bios_data_word(0x1A); at != tail; at = at + 2 >= end ? start : at + 2)
        if (bios_data_byte(at) == character)
            return true;
    return false;
}

}  // namespace

extern "C" [[noreturn]] void dos_main()
{
    helper::words words;
    uint16_t character = 0;
    words.next_hex(&character);
    uint16_t start = bios_data_word(0x6C);
    while (!key_buffered(static_cast<uint8_t>(character))) {
        if (static_cast<uint16_t>(bios_data_word(0x6C) - start) > 546)
            dos_exit(1);
        asm volatile("sti\n\thlt");
    }
    dos_exit(0);
}
