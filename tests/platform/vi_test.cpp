// The video stand-in: frame buffers shown from the retrace after their flush,
// the retrace callbacks and the presenter in order, and both clocks.

#include "platform/vi/vi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/vi/present.h"
#include "tests/support/threaded_tests.h"

namespace
{

std::vector<char> sEvents;
std::vector<sVIPresentFrame> sFrames;

void onPreRetrace(uint32_t)
{
    sEvents.push_back('<');
}
void onPostRetrace(uint32_t)
{
    sEvents.push_back('>');
}
void onPresent(const sVIPresentFrame& frame, void*)
{
    sEvents.push_back('p');
    sFrames.push_back(frame);
}

GXRenderModeObj modeOf(uint32_t tvMode, uint16_t width, uint16_t lines)
{
    GXRenderModeObj mode = {};
    mode.viTVmode = tvMode;
    mode.fbWidth = width;
    mode.efbHeight = lines;
    mode.xfbHeight = lines;
    return mode;
}

class VideoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VIHostReset();
        VIHostSetClock(eVIHostClock::deterministic);
        sEvents.clear();
        sFrames.clear();
    }
    void TearDown() override
    {
        VIHostReset();
        VIHostSetClock(eVIHostClock::deterministic);
    }
};

TEST_F(VideoTest, ABufferFlushedBeforeARetraceIsShownAfterIt)
{
    VIInit();
    const GXRenderModeObj mode = modeOf(0, 640, 448);
    VIConfigure(&mode);
    VISetPresentCallback(onPresent, nullptr);
    static uint8_t first[640 * 448 * 2];
    static uint8_t second[640 * 448 * 2];

    VISetNextFrameBuffer(first);
    EXPECT_EQ(VIGetCurrentFrameBuffer(), nullptr); // nothing takes effect before a flush and a retrace
    VIFlush();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), nullptr);
    VIHostStepRetrace();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), first);

    VISetNextFrameBuffer(second); // not flushed: the first stays
    VIHostStepRetrace();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), first);
    VIFlush();
    VIWaitForRetrace(); // the deterministic clock steps a retrace for the waiter
    EXPECT_EQ(VIGetCurrentFrameBuffer(), second);
    EXPECT_EQ(VIGetRetraceCount(), 3u);

    ASSERT_EQ(sFrames.size(), 3u);
    EXPECT_EQ(sFrames[0].xfb, first);
    EXPECT_EQ(sFrames[2].xfb, second);
    EXPECT_EQ(sFrames[2].retrace, 3u);
    EXPECT_TRUE(sFrames[0].black); // blank until VISetBlack(false) is flushed
    VISetBlack(false);
    VIFlush();
    VIHostStepRetrace();
    EXPECT_FALSE(sFrames.back().black);
}

TEST_F(VideoTest, EachRetraceRunsPreRetraceThenPresenterThenPostRetraceOnce)
{
    VIInit();
    const GXRenderModeObj mode = modeOf(0, 640, 448);
    VIConfigure(&mode);
    static uint8_t buffer[640 * 448 * 2];
    VISetNextFrameBuffer(buffer);
    VIFlush();
    VISetPreRetraceCallback(onPreRetrace);
    VISetPostRetraceCallback(onPostRetrace);
    VISetPresentCallback(onPresent, nullptr);
    for (int i = 0; i < 3; ++i)
        VIHostStepRetrace();
    EXPECT_EQ(std::string(sEvents.begin(), sEvents.end()), "<p><p><p>");
}

// A buffer set and flushed by the pre-retrace callback shows at that retrace.
uint8_t sFlipTarget[16 * 2 * 2];
void flipInPreRetrace(uint32_t)
{
    VISetNextFrameBuffer(sFlipTarget);
    VIFlush();
}

TEST_F(VideoTest, TheShownBufferHasTheModesWidthRoundedUpTo16AndItsFrameBufferLines)
{
    VIInit();
    const GXRenderModeObj mode = modeOf(0, 10, 2);
    VIConfigure(&mode);
    VISetPreRetraceCallback(flipInPreRetrace);
    VISetPresentCallback(onPresent, nullptr);
    VIHostStepRetrace();
    ASSERT_EQ(sFrames.size(), 1u);
    EXPECT_EQ(sFrames[0].xfb, sFlipTarget);
    EXPECT_EQ(sFrames[0].width, 16);
    EXPECT_EQ(sFrames[0].height, 2);
    EXPECT_EQ(sFrames[0].stride, 32);
}

TEST_F(VideoTest, ModesSetTheScanModeAndTestsSetTheConsolesAnswers)
{
    VIInit();
    const struct
    {
        uint32_t tvMode;
        uint32_t scan;
    } cases[] = {{0, VI_INTERLACE},
                 {2, VI_PROGRESSIVE},
                 {4, VI_INTERLACE},
                 {22, VI_PROGRESSIVE},
                 {1, VI_NON_INTERLACE}};
    for (const auto& c : cases)
    {
        const GXRenderModeObj mode = modeOf(c.tvMode, 640, 480);
        VIConfigure(&mode);
        EXPECT_EQ(VIGetScanMode(), c.scan) << c.tvMode;
    }
    EXPECT_EQ(VIGetTvFormat(), VI_NTSC);
    EXPECT_EQ(VIGetDTVStatus(), 0u);
    VIHostSetTvFormat(VI_EURGB60);
    VIHostSetDTVStatus(1);
    EXPECT_EQ(VIGetTvFormat(), VI_EURGB60);
    EXPECT_EQ(VIGetDTVStatus(), 1u);
}

// The video clock's time, from which headless runs take the OS time: one
// period of the video format a retrace, in whole timer ticks, on both clocks
// that run retraces on the caller's thread.
TEST_F(VideoTest, EachRetraceAdvancesTheVideoTimeByOnePeriodOfTheFormat)
{
    const struct
    {
        uint32_t tvMode;
        eVIHostClock clock;
        OSTime period;
    } cases[] = {
        {0, eVIHostClock::deterministic, OS_TIMER_CLOCK / 60},
        {4, eVIHostClock::deterministic, OS_TIMER_CLOCK / 50},
        {20, eVIHostClock::deterministic, OS_TIMER_CLOCK / 60}, // EuRGB60
        {0, eVIHostClock::paced, OS_TIMER_CLOCK / 60},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tvMode);
        VIHostReset();
        VIHostSetClock(c.clock);
        const GXRenderModeObj mode = modeOf(c.tvMode, 640, 448);
        VIConfigure(&mode);
        VIInit();
        EXPECT_EQ(VIHostGetRetraceTime(), 0);
        for (int i = 1; i <= 3; ++i)
        {
            VIWaitForRetrace();
            EXPECT_EQ(VIGetRetraceCount(), static_cast<uint32_t>(i));
            EXPECT_EQ(VIHostGetRetraceTime(), c.period * i);
        }
    }
    EXPECT_EQ(OS_TIMER_CLOCK % 60, 0) << "a frame is a whole number of ticks";
    EXPECT_EQ(OS_TIMER_CLOCK % 50, 0);
}

// The real-time clock's time source, followed instead of waited for: each
// wait is recorded and wakes 3 ms late; after `mHoldAfter` waits the retrace
// thread is held in its next one until released.
struct sViFakeTime
{
    static constexpr int64_t kStart = 7000000000;
    static constexpr int64_t kLate = 3000000;

    std::mutex mLock;
    std::condition_variable mChanged;
    int64_t mNow = kStart;
    std::vector<int64_t> mDeadlines;
    size_t mHoldAfter = 0;
    bool mReleased = false;
};
sViFakeTime* sFake = nullptr;

int64_t fakeNow()
{
    std::lock_guard<std::mutex> hold(sFake->mLock);
    return sFake->mNow;
}

void fakeWaitUntil(int64_t deadline)
{
    std::unique_lock<std::mutex> hold(sFake->mLock);
    sFake->mDeadlines.push_back(deadline);
    sFake->mChanged.notify_all();
    sFake->mChanged.wait(hold,
                         [] { return sFake->mReleased || sFake->mDeadlines.size() <= sFake->mHoldAfter; });
    sFake->mNow = std::max(sFake->mNow, deadline + sViFakeTime::kLate);
}

// Real time: the retrace thread keeps the video rate (60 Hz; 50 Hz in PAL),
// on deadlines a late wake does not move.
ENGINE_TEST_STARTS_THREADS(VideoTest, RealTimeRetracesKeepTheVideoRate);
TEST_F(VideoTest, RealTimeRetracesKeepTheVideoRate)
{
    const struct
    {
        uint32_t tvMode;
        int perSecond;
    } cases[] = {{0, 60}, {4, 50}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.perSecond);
        sViFakeTime fake;
        fake.mHoldAfter = size_t(c.perSecond);
        sFake = &fake;
        VIHostReset();
        VIHostSetRealTimeSource(fakeNow, fakeWaitUntil);
        VIHostSetClock(eVIHostClock::realTime);
        const GXRenderModeObj mode = modeOf(c.tvMode, 640, 448);
        VIConfigure(&mode);
        VIInit();
        std::vector<int64_t> deadlines;
        {
            std::unique_lock<std::mutex> hold(fake.mLock);
            ASSERT_TRUE(fake.mChanged.wait_for(hold, std::chrono::seconds(30),
                                               [&] { return fake.mDeadlines.size() > fake.mHoldAfter; }));
            deadlines = fake.mDeadlines;
        }
        // One retrace after each wait that returned.
        EXPECT_EQ(VIGetRetraceCount(), uint32_t(c.perSecond));
        const int64_t period = deadlines[1] - deadlines[0];
        for (size_t i = 0; i < deadlines.size(); ++i)
            EXPECT_EQ(deadlines[i], sViFakeTime::kStart + int64_t(i + 1) * period) << i;
        EXPECT_NEAR(double(deadlines[size_t(c.perSecond) - 1] - sViFakeTime::kStart), 1e9, 100.0);
        {
            std::lock_guard<std::mutex> hold(fake.mLock);
            fake.mReleased = true;
            fake.mChanged.notify_all();
        }
        VIHostReset();
    }
}

ENGINE_TEST_STARTS_THREADS(VideoTest, SwitchingToTheDeterministicClockStopsTheRetraceThread);
TEST_F(VideoTest, SwitchingToTheDeterministicClockStopsTheRetraceThread)
{
    VIHostSetClock(eVIHostClock::realTime);
    VIInit();
    VIWaitForRetrace();
    VIHostSetClock(eVIHostClock::deterministic);
    const uint32_t count = VIGetRetraceCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(VIGetRetraceCount(), count);
    VIHostStepRetrace();
    EXPECT_EQ(VIGetRetraceCount(), count + 1);
}

} // namespace
