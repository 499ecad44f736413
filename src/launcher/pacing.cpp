#include "launcher.h"

int16_t timed_pacing = 0;
uint16_t poll_count = 0;

// No argument: timed pacing. Otherwise the first argument's number, held
// within 0 to 65535, is the poll count; every text is accepted.
void settle_pacing(int16_t argc, const char* const* argv)
{
    if (argc < 2) {
        timed_pacing = 1;
        poll_count = 0;
        return;
    }
    int32_t value = decimal_value(argv[1]);
    if (value < 0)
        value = 0;
    if (value > 65535)
        value = 65535;
    timed_pacing = 0;
    poll_count = static_cast<uint16_t>(value);
}
