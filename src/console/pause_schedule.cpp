/*
 * Computes a pause's length from its start offset, without reading a clock.
 */
#include "pause_schedule.h"

int64_t pause_length_ns(int64_t ns_into_second, int n)
{
    if (n < 1)
        return 0;
    constexpr int64_t ns_per_hundredth = nanoseconds_per_second / 100;
    int64_t target = ns_into_second / ns_per_hundredth;
    if (target > 90)
        target = 90;
    // Begun at 0.957 s, n = 1 gives 1 + 0.90 - 0.957 = 0.943 s.
    return n * nanoseconds_per_second + target * ns_per_hundredth - ns_into_second;
}
