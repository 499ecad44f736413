#include "launcher.h"

#include "console.h"
#include "palette.h"

enum : uint8_t {
    key_enter = 13,
    key_space = 32,
};

[[noreturn]] static void end_with(int16_t colour, const char* message, int16_t status)
{
    line_break();
    line_break();
    put_coloured(colour, message);
    line_break();
    line_break();
    set_colours(light_grey, black);
    terminate(status);
}

[[noreturn]] static void execute_ending()
{
    end_with(cyan, "Executing BBS setup...", status_execute);
}

[[noreturn]] static void stop_ending()
{
    end_with(yellow, "BBS execution terminated.", status_stop);
}

// One look at the keyboard: reads at most one byte and takes the ending it
// decides. Any other byte is consumed and ignored.
static void check_keyboard()
{
    if (!key_waiting())
        return;
    uint8_t last_key = static_cast<uint8_t>(read_key());
    if (last_key == key_enter)
        execute_ending();
    if (last_key == key_space)
        stop_ending();
}

// Timed: a pause of one second, then one look. Counted: poll_count + 1
// looks with no pause. One loop for both, so that the look is made in one
// place.
static void pace_step()
{
    if (timed_pacing)
        pause_seconds(1);
    uint32_t looks = timed_pacing ? 1 : static_cast<uint32_t>(poll_count) + 1;
    for (uint32_t look = 0; look < looks; ++look)
        check_keyboard();
}

void run_countdown()
{
    for (int16_t step = 0; step <= 10; ++step) {
        pace_step();
        set_colours(dark_grey, black);
        console_print("%i ", 10 - step);
    }
    execute_ending();
}
