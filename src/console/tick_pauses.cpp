/*
 * Waits by polling the clock, with the aim set by the first call and kept for later ones.
 */
#include "tick_pauses.h"

void tick_pauses::wait_seconds(int n, time_of_day (*now)(), void (*idle)())
{
    time_of_day last = now();
    if (!aimed) {
        aim = last.hundredths < 90 ? last.hundredths : 90;
        aimed = true;
    }
    for (int second = 0; second < n; ++second) {
        time_of_day reading = now();
        while (reading.seconds == last.seconds) {
            idle();
            reading = now();
        }
        last = reading;
        // The seconds test ends the wait if a tick jumps past the aim into the next second.
        while (reading.hundredths < aim && reading.seconds == last.seconds) {
            idle();
            reading = now();
        }
    }
}
