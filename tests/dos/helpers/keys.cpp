// KEYS.COM w1 w2 ...: puts keystrokes into the BIOS keyboard buffer (INT 16h
// function 05h), each a hexadecimal word: scan code high, character low.
#include "command_tail.h"
#include "dos_services.h"

extern "C" [[noreturn]] void dos_main()
{
    helper::words words;
    uint16_t keystroke = 0;
    uint8_t status = 0;
    while (words.next_hex(&keystroke))
        if (interrupt_0x16({0x0500, 0, keystroke, 0, false}).ax & 0xFF)
            status = 1;  // the buffer was full
    dos_exit(status);
}
