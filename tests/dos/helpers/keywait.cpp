// KEYWAIT.COM: ERRORLEVEL 1 when a byte waits to be read from the keyboard
// through DOS (the rest of a key a program left half read counts), else 0.
#include "dos_services.h"

extern "C" [[noreturn]] void dos_main()
{
    dos_exit((dos(0x0B00).ax & 0xFF) != 0 ? 1 : 0);
}
