// The frame timing that drives the engine clocks.

#include "render/draw_start_up.h"

#include <gtest/gtest.h>

#include "platform/os/time_source.h"

namespace
{

// ---------------------------------------------------------------------------
// Frame timing
// ---------------------------------------------------------------------------

OSTime sNow = 0;
// Returns the shared fake clock, which the fixture and each test advance by hand so that frame
// lengths are exact.
OSTime fakeNow()
{
    return sNow;
}

class FrameTimingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake source must be installed before hcDrawBeginFirstFrame so that the first frame's
        // start is read from sNow, which is set to 100 seconds.
        OSHostSetTimeSource(fakeNow);
        sNow = OSSecondsToTicks(100);
        // The timing globals keep their values from one test to the next, so they are zeroed
        // before each test.
        gHcFrameTime = gHcFrameRate = gHcAverageFrameRate = gHcDrawTime = gHcSimulationTime = 0.0f;
        gHcDrawFrameNo = 0;
        hcDrawBeginFirstFrame();
    }
    void TearDown() override { OSHostSetTimeSource(nullptr); }

    // Moves the clock forward by ticks and then runs one update, so each frame lasts exactly
    // ticks.
    static void frame(OSTime ticks, bool hold = false)
    {
        sNow += ticks;
        hcDrawUpdate(hold);
    }
};

TEST_F(FrameTimingTest, FrameTimeIsClampedAndTheRateIsItsInverse)
{
    // The cases run in order on one fixture, and each one is measured from the previous frame. 500
    // ms clamps down to 0.1 s, while 1 ms and 0 ms clamp up to 0.01 s.
    const struct
    {
        OSTime ticks;
        float frameTime;
        float frameRate;
    } cases[] = {
        {OSMillisecondsToTicks(500), 0.1f, 10.0f},  {OSMillisecondsToTicks(1), 0.01f, 100.0f},
        {OSMillisecondsToTicks(20), 0.02f, 50.0f},  {OSMillisecondsToTicks(100), 0.1f, 10.0f},
        {OSMillisecondsToTicks(10), 0.01f, 100.0f}, {0, 0.01f, 100.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ticks);
        frame(c.ticks);
        EXPECT_FLOAT_EQ(gHcFrameTime, c.frameTime);
        EXPECT_FLOAT_EQ(gHcFrameRate, c.frameRate);
    }
}

TEST_F(FrameTimingTest, HoldAdvancesDrawTimeAndFrameNumberButNotSimulationTime)
{
    frame(OSMillisecondsToTicks(50));
    frame(OSMillisecondsToTicks(50), true);
    frame(OSMillisecondsToTicks(50), true);
    EXPECT_EQ(gHcDrawFrameNo, 3u);
    // Three 50 ms frames give a draw time of 0.15 s, but the simulation time only counts the
    // first, unheld frame.
    EXPECT_NEAR(gHcDrawTime, 0.15f, 1e-6f);
    EXPECT_NEAR(gHcSimulationTime, 0.05f, 1e-6f);
}

TEST_F(FrameTimingTest, TheFirstFrameSetsTheAverageThenItIsHalvedEachFrame)
{
    frame(OSMillisecondsToTicks(20));
    EXPECT_FLOAT_EQ(gHcAverageFrameRate, 50.0f);
    frame(OSMillisecondsToTicks(50));
    // The 50 ms frame rates at 20, and the running average is (50 + 20) / 2 = 35.
    EXPECT_FLOAT_EQ(gHcAverageFrameRate, 35.0f);
}

TEST_F(FrameTimingTest, ATickThatWrapsBetweenTwoSamplesStillGivesTheFrameTime)
{
    // After 40 ms the 32-bit start tick is smaller than before, but the frame time must still come
    // out as 0.04 s.
    sNow = (OSTime{1} << 32) - OSMillisecondsToTicks(10); // 10 ms before the 32-bit tick wraps
    hcDrawBeginFirstFrame();
    const OSTick before = gHcFrameStartTick;
    frame(OSMillisecondsToTicks(40));
    EXPECT_LT(gHcFrameStartTick, before); // the tick did wrap
    EXPECT_NEAR(gHcFrameTime, 0.04f, 1e-6f);
    EXPECT_NEAR(gHcSimulationTime, 0.04f, 1e-6f);
}

} // namespace
