#include "launcher.h"

#include "console.h"

// The pacing is settled after the banner is drawn: nothing on the prompt
// screen depends on the argument.
void launcher_entry(int16_t argc, const char* const* argv)
{
    clear_screen();
    draw_banner();
    settle_pacing(argc, argv);
    draw_key_legend();
    run_countdown();
}
