// The video stand-in: frame buffers shown from the retrace after their flush,
// the retrace callbacks and the presenter in order, and both clocks.

#include "platform/vi/vi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/vi/present.h"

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

// Real time: the retrace thread keeps the video rate (60 Hz; 50 Hz in PAL).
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
        VIHostReset();
        VIHostSetClock(eVIHostClock::realTime);
        const GXRenderModeObj mode = modeOf(c.tvMode, 640, 448);
        VIConfigure(&mode);
        VIInit();
        VIWaitForRetrace(); // start on a retrace boundary
        const auto start = std::chrono::steady_clock::now();
        const uint32_t first = VIGetRetraceCount();
        // Counted by the retraces, not the waits: a busy machine may wake the
        // waiter late, but the retrace thread keeps its rate.
        while (VIGetRetraceCount() - first < static_cast<uint32_t>(c.perSecond))
            VIWaitForRetrace();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NEAR(seconds, 1.0, 0.05);
    }
}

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
