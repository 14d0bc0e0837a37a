/*
 * Checks the OS time base: conversions between milliseconds, microseconds, seconds and ticks at
 * 60,750,000 ticks a second, how long sleeps last, a time that never goes back with a tick that is
 * its low 32 bits, and a replaceable time source that drives both.
 */
#include <gtest/gtest.h>

#include "platform/os/os.h"
#include "platform/os/time_source.h"

namespace
{

TEST(OSTimeTest, TimerRunsAtAQuarterOfTheBusClock)
{
    EXPECT_EQ(OS_TIMER_CLOCK, 60750000);
    struct sCase
    {
        int64_t milliseconds;
        OSTime ticks;
    };
    // 60,750,000 ticks a second divided by 1000 gives 60750 ticks a millisecond.
    const sCase cases[] = {{0, 0}, {1, 60750}, {10, 607500}, {1000, 60750000}};
    for (const sCase& c : cases)
    {
        EXPECT_EQ(OSMillisecondsToTicks(c.milliseconds), c.ticks);
        EXPECT_EQ(OSTicksToMilliseconds(c.ticks), c.milliseconds);
    }
    EXPECT_EQ(OSMicrosecondsToTicks(1000), OSMillisecondsToTicks(1));
    EXPECT_EQ(OSTicksToMicroseconds(OSMillisecondsToTicks(3)), 3000);
    EXPECT_EQ(OSSecondsToTicks(2), 2 * OS_TIMER_CLOCK);
}

TEST(OSTimeTest, SleepLastsAtLeastTheRequest)
{
    const OSTime before = OSGetTime();
    OSSleepTicks(OSMillisecondsToTicks(10));
    const OSTime after = OSGetTime();
    EXPECT_GE(after - before, OSMillisecondsToTicks(10));
    // The upper bound is loose, so only a sleep far longer than asked fails.
    EXPECT_LT(after - before, OSMillisecondsToTicks(500));
}

TEST(OSTimeTest, TimeNeverGoesBackAndTickIsItsLowWord)
{
    OSTime previous = OSGetTime();
    for (int i = 0; i < 10000; ++i)
    {
        const OSTime now = OSGetTime();
        ASSERT_GE(now, previous);
        previous = now;
    }
    const OSTime time = OSGetTime();
    const OSTick tick = OSGetTick();
    // The tick is read after the time, and the difference is taken in OSTick so that a wrap
    // between the two reads still gives a small number.
    EXPECT_LT(static_cast<OSTick>(tick - static_cast<OSTick>(time)), OSMillisecondsToTicks(100));
}

TEST(OSTimeTest, NonPositiveSleepReturnsAtOnce)
{
    const OSTime before = OSGetTime();
    OSSleepTicks(0);
    OSSleepTicks(-5);
    EXPECT_LT(OSGetTime() - before, OSMillisecondsToTicks(5));
}

} // namespace

namespace
{

OSTime sFakeTime = 0;
OSTime fakeTime()
{
    return sFakeTime;
}

// Tests place the timer anywhere; the tick is the time's low 32 bits, so it
// wraps where the 64-bit time does not.
TEST(OSTimeTest, AReplacedSourceDrivesTimeAndTickAndTheTickWraps)
{
    // Before any replacement the source is nullptr, which the test treats as the host's own clock.
    const OSHostTimeSource previous = OSHostSetTimeSource(fakeTime);
    EXPECT_EQ(previous, nullptr);
    // 2^32 - 10 has a low word of 0xFFFFFFF6.
    sFakeTime = (OSTime{1} << 32) - 10;
    EXPECT_EQ(OSGetTime(), sFakeTime);
    EXPECT_EQ(OSGetTick(), 0xFFFFFFF6u);
    // The time moves to 2^32 + 10: the 64-bit time keeps going up while the tick wraps to 10.
    sFakeTime += 20;
    EXPECT_EQ(OSGetTick(), 10u);
    EXPECT_EQ(OSGetTime(), (OSTime{1} << 32) + 10);
    // After nullptr is passed back, the time no longer follows the fake value.
    OSHostSetTimeSource(nullptr);
    EXPECT_NE(OSGetTime(), sFakeTime);
}

} // namespace
