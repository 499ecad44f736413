// Start-up on Windows: the command line arrives as one text, which qelt
// splits by its own rules.
#include "command_line.h"
#include "console.h"

#include "launcher.h"

#include <windows.h>

namespace {

// The longest command line Windows takes is 32767 characters.
char argument_storage[2 * 32768 + 2];
const char* arguments[16386];

}  // namespace

int main()
{
    console_start();
    arguments[0] = "qelt";
    int16_t count = split_command_line(text_after_program_name(GetCommandLineA()), argument_storage,
                                       sizeof argument_storage, arguments + 1, 16384);
    int16_t with_name = count < INT16_MAX ? static_cast<int16_t>(count + 1) : count;
    launcher_entry(with_name, arguments);
}
