// SCRDUMP.COM file: writes the text screen as it stands to the file: the
// 4000 bytes of video memory at B800:0000 (character and attribute of each
// cell of 80 x 25), then the cursor's row and column (from 0), the video
// mode and the number of columns.
#include "command_tail.h"
#include "dos_services.h"

namespace {

uint8_t screen[4000 + 4];

// Copies from the video segment with DS pointing there for the one move.
void copy_video_memory()
{
    asm volatile("push %%ds\n\t"
                 "movw $0xB800, %%ax\n\t"
                 "movw %%ax, %%ds\n\t"
                 "xorw %%si, %%si\n\t"
                 "movw $4000, %%cx\n\t"
                 "rep movsb\n\t"
                 "pop %%ds"
                 :
                 : "D"(screen)
                 : "ax", "cx", "si", "memory");
}

}  // namespace

extern "C" [[noreturn]] void dos_main()
{
    helper::words words;
    char name[64];
    if (!words.next_word(name, sizeof name))
        dos_exit(2);
    copy_video_memory();
    dos_registers mode = video(0x0F00);
    dos_registers cursor = video(0x0300, mode.bx & 0xFF00);
    screen[4000] = static_cast<uint8_t>(cursor.dx >> 8);
    screen[4001] = static_cast<uint8_t>(cursor.dx);
    screen[4002] = static_cast<uint8_t>(mode.ax);
    screen[4003] = static_cast<uint8_t>(mode.ax >> 8);
    dos_registers file = dos(0x3C00, 0, 0, offset_of(name));
    if (file.carry)
        dos_exit(3);
    uint16_t written = dos_write(file.ax, screen, sizeof screen);
    dos(0x3E00, file.ax);
    dos_exit(written == sizeof screen ? 0 : 4);
}
