// FILLSCR.COM [rows]: the screen as a program with much to say leaves it:
// text mode 3, with 50 rows when asked (the VGA's 8 x 8 font), every cell
// a '#' in light grey on black, the cursor at the top-left corner.
#include "command_tail.h"
#include "dos_services.h"

extern "C" [[noreturn]] void dos_main()
{
    helper::words words;
    uint16_t rows = 0x25;
    words.next_hex(&rows);
    video(0x0003);
    if (rows == 0x50)
        video(0x1112);
    uint8_t last_row = bios_data_byte(0x84);
    for (uint8_t row = 0; row <= last_row; ++row) {
        video(0x0200, 0, 0, static_cast<uint16_t>(row << 8));
        video(0x0900 | '#', 0x0007, 80);
    }
    video(0x0200, 0, 0, 0);
    dos_exit(0);
}
