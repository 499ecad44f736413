// Timed pauses on a clock that moves in coarse ticks (DOS).
#pragma once

#include <stdint.h>

// A reading of a clock that counts in hundredths but moves in coarse ticks,
// as DOS's time of day does (18.2 ticks a second).
struct time_of_day {
    uint8_t seconds, hundredths;
};

// Timed steps on such a clock. Each waits for the seconds to change, then
// for the hundredths to reach those at which the first step began (at most
// 90, which the ticks always reach before a second ends). Aimed at the same
// hundredths every time, no step ends later for the tick the one before
// ended late by: the steps keep to the clock.
struct tick_pauses {
    bool aimed = false;
    uint8_t aim = 0;

    // Waits n seconds; `now` reads the clock, `idle` gives the processor
    // back between readings.
    void wait_seconds(int n, time_of_day (*now)(), void (*idle)());
};
