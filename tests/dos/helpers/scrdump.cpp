// SCRDUMP.COM file: writes the text screen as it stands to the file: the
// video mode, the number of columns and of rows, the cursor's row and
// column (from 0), then the character and attribute of every cell, row by
// row, from the mode's video memory (B000h for the monochrome mode 7,
// B800h for the others).
#include "command_tail.h"
#include "dos_services.h"

namespace {

constexpr uint16_t most_cells = 80 * 50;
uint8_t dump[5 + 2 * most_cells];

// Copies from the video segment with DS pointing there for the one move.
void copy_video_memory(uint16_t segment, uint16_t bytes)
{
    asm volatile("push %%ds\n\t"
                 "movw %%ax, %%ds\n\t"
                 "xorw %%si, %%si\n\t"
                 "rep movsb\n\t"
                 "pop %%ds"
                 : "+c"(bytes), "+a"(segment)
                 : "D"(dump + 5)
                 : "si", "memory");
}

}  // namespace

extern "C" [[noreturn]] void dos_main()
{
    helper::words words;
    char name[64];
    if (!words.next_word(name, sizeof name))
        dos_exit(2);
    dos_registers mode = video(0x0F00);
    dos_registers cursor = video(0x0300, mode.bx & 0xFF00);
    uint8_t columns = static_cast<uint8_t>(mode.ax >> 8);
    uint8_t last_row = bios_data_byte(0x84);
    uint8_t rows = last_row >= 24 && last_row < 50 ? static_cast<uint8_t>(last_row + 1) : 25;
    uint16_t bytes = static_cast<uint16_t>(2 * columns * rows);
    if (bytes > 2 * most_cells)
        dos_exit(5);
    dump[0] = static_cast<uint8_t>(mode.ax);
    dump[1] = columns;
    dump[2] = rows;
    dump[3] = static_cast<uint8_t>(cursor.dx >> 8);
    dump[4] = static_cast<uint8_t>(cursor.dx);
    copy_video_memory((mode.ax & 0x7F) == 7 ? 0xB000 : 0xB800, bytes);
    dos_registers file = dos(0x3C00, 0, 0, offset_of(name));
    if (file.carry)
        dos_exit(3);
    uint16_t length = static_cast<uint16_t>(5 + bytes);
    uint16_t written = dos_write(file.ax, dump, length);
    dos(0x3E00, file.ax);
    dos_exit(written == length ? 0 : 4);
}
