#include "pause_schedule.h"
#include "tick_pauses.h"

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

// A model of DOS's time of day: 18.2 ticks a second, each reading the
// hundredths at the last tick; giving the processor back lets a millisecond
// pass.
double model_seconds = 0;

time_of_day model_now()
{
    double at_tick = static_cast<double>(static_cast<long>(model_seconds * 18.2065)) / 18.2065;
    long hundredths = static_cast<long>(at_tick * 100);
    return {static_cast<uint8_t>(hundredths / 100 % 60), static_cast<uint8_t>(hundredths % 100)};
}

void model_idle()
{
    model_seconds += 0.001;
}

int hundredths_between(time_of_day from, time_of_day to)
{
    return ((to.seconds - from.seconds + 60) % 60) * 100 + to.hundredths - from.hundredths;
}

// Eleven one-second steps, begun anywhere in a second, last eleven seconds
// of that clock within one tick: no step's lateness carries over into the
// next.
TEST(TickPauses, ElevenStepsKeepToTheClockWithinATick)
{
    for (double start = 0.0; start < 2.0; start += 0.0137) {
        model_seconds = 100 + start;
        tick_pauses pauses;
        time_of_day begun = model_now();
        for (int step = 0; step < 11; ++step)
            pauses.wait_seconds(1, model_now, model_idle);
        int took = hundredths_between(begun, model_now());
        // Begun after the 90th hundredth, the first step ends at the 90th.
        int short_first = begun.hundredths > 90 ? begun.hundredths - 90 : 0;
        EXPECT_GE(took, 1100 - short_first) << "begun at " << start;
        EXPECT_LE(took, 1100 + 6) << "begun at " << start;
    }
}

// The time of day at the tick before the one the model's clock is at.
time_of_day model_tick_before()
{
    double saved = model_seconds;
    model_seconds = (static_cast<double>(static_cast<long>(model_seconds * 18.2065)) - 0.5) / 18.2065;
    time_of_day before = model_now();
    model_seconds = saved;
    return before;
}

// Each step ends at its own point, the first tick at or after the aimed
// hundredth of its second, not a tick later: the total alone would hide a
// step that waits one tick too many.
TEST(TickPauses, EachStepEndsAtTheFirstTickAtOrAfterItsPoint)
{
    for (double start = 0.0; start < 2.0; start += 0.0137) {
        model_seconds = 100 + start;
        tick_pauses pauses;
        time_of_day begun = model_now();
        int aim = begun.hundredths < 90 ? begun.hundredths : 90;
        for (int step = 0; step < 11; ++step) {
            pauses.wait_seconds(1, model_now, model_idle);
            time_of_day end = model_now(), before = model_tick_before();
            int second = (begun.seconds + step + 1) % 60;
            SCOPED_TRACE("begun at " + std::to_string(start) + ", step " + std::to_string(step));
            EXPECT_EQ(end.seconds, second);
            EXPECT_GE(end.hundredths, aim);
            EXPECT_TRUE(before.seconds != second || before.hundredths < aim) << "a tick late";
        }
    }
}

}  // namespace
