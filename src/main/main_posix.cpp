// Start-up on POSIX: the shell has already split the command line.
#include "console.h"

#include "launcher.h"

#include <stdint.h>

// No argument is ever empty: `qelt ""` has no argument and `qelt "" 5` has
// 5 as its first. Compacts argv in place and returns the new count, held
// within the 16-bit count the launcher takes.
static int16_t drop_empty_arguments(int argc, char** argv)
{
    int kept = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '\0' && kept < INT16_MAX)
            argv[kept++] = argv[i];
    argv[kept] = nullptr;
    return static_cast<int16_t>(kept);
}

int main(int argc, char** argv)
{
    console_start();
    int16_t count = drop_empty_arguments(argc, argv);
    launcher_entry(count, argv);
}
