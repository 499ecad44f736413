// Where a pause of whole seconds ends, from where in its second it began.
#pragma once

#include <stdint.h>

constexpr int64_t nanoseconds_per_second = 1000000000;

// The length of pause_seconds(n) begun ns_into_second nanoseconds after a
// whole second of the time of day. The pause ends in the n-th following
// second, when its hundredths reach those of the start, but no later than
// its 90th hundredth. n below 1 gives no pause at all.
int64_t pause_length_ns(int64_t ns_into_second, int n);

