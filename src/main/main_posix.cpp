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

// The whole program is one unit (link-time optimisation), and the
// countdown's look at the keyboard ends up inside main. Where its system
// call lies decides how long the kernel takes over it on some processors
// (a counted run took a quarter longer with main on some addresses than on
// others): main starts on a cache line of its own, so that its place no
// longer shifts with every change to the code linked before it.
#if defined(__GNUC__)
__attribute__((aligned(64)))
#endif
int main(int argc, char** argv)
{
    console_start();
    int16_t count = drop_empty_arguments(argc, argv);
    launcher_entry(count, argv);
}
