#include "pause_schedule.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t ms = 1000000;

struct pause_case {
    int64_t start;  // nanoseconds into the second
    int n;
    int64_t length;
};

TEST(PauseSchedule, EndsAtTheStartingHundredthAtMostTheNinetieth)
{
    const pause_case cases[] = {
        {0, 1, 1000 * ms},
        {500 * ms, 1, 1000 * ms},
        {505 * ms, 1, 995 * ms},           // back to the start of hundredth 50
        {9999999, 1, 1000 * ms - 9999999}, // still hundredth 0
        {900 * ms, 1, 1000 * ms},
        {905 * ms, 1, 995 * ms},
        {950 * ms, 1, 950 * ms},           // after the 90th: ends at the next 90th
        {999999999, 1, 900 * ms + 1},
        {250 * ms, 3, 3000 * ms},
        {970 * ms, 3, 2930 * ms},
        {123 * ms, 0, 0},
        {123 * ms, -1, 0},
    };
    for (const pause_case& c : cases)
        EXPECT_EQ(pause_length_ns(c.start, c.n), c.length) << c.start << " ns, n=" << c.n;
}

}  // namespace
