// SETATTR.COM attribute [mode]: leaves the text screen as a program before
// qelt might: cleared in the attribute, the cursor at the top-left corner;
// then, with a mode given, switches to that video mode.
#include "command_tail.h"
#include "dos_services.h"

extern "C" [[noreturn]] void dos_main()
{
    helper::words words;
    uint16_t attribute = 0x07, mode = 0;
    words.next_hex(&attribute);
    video(0x0003);
    video(0x0600, static_cast<uint16_t>(attribute << 8), 0, 0x184F);
    video(0x0200, 0, 0, 0);
    if (words.next_hex(&mode))
        video(static_cast<uint16_t>(mode & 0xFF));
    dos_exit(0);
}
