// Start-up on DOS: the command line is the text behind the program's name
// in the program segment prefix (its length at 80h, the text from 81h, a
// carriage return behind it), split by the same rules as on Windows.
#include "command_line.h"
#include "console.h"
#include "launcher.h"

namespace {

// In the program segment prefix, which starts the program's own segment:
// the command line's length, then its text.
const volatile unsigned char* const command_tail = reinterpret_cast<const volatile unsigned char*>(0x80);

char command_text[128];
char argument_storage[2 * sizeof command_text + 2];
const char* arguments[sizeof command_text + 2];

}  // namespace

extern "C" [[noreturn]] void dos_main()
{
    console_start();
    size_t length = command_tail[0] < sizeof command_text ? command_tail[0] : sizeof command_text - 1;
    for (size_t i = 0; i < length; ++i)
        command_text[i] = static_cast<char>(command_tail[1 + i]);
    arguments[0] = "QELT";
    int16_t count = split_command_line(command_text, argument_storage, sizeof argument_storage, arguments + 1,
                                       sizeof command_text);
    launcher_entry(static_cast<int16_t>(count + 1), arguments);
}
