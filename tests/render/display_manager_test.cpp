// The display: the video mode chosen from the console's settings, the frame
// size, bands and aspect that follow from it, and the pacing of frames
// through the ring, the break point and the retraces.

#include "render/display/display_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/configuration.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/os/os.h"
#include "platform/os/time_source.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "tests/support/threaded_tests.h"

namespace
{

// chooseRenderMode depends only on its arguments, so every case runs with and without antialiasing
// and without bringing up the display.
TEST(RenderModeChoiceTest, TheModeFollowsCableFormatAndEuRgb60)
{
    const struct
    {
        bool progressive;
        uint32_t format;
        bool euRgb60;
        uint32_t tvMode; // format << 2 | scan
        uint16_t xfbHeight;
        uint32_t overscan;
    } cases[] = {
        {true, VI_NTSC, false, 2, 480, 16},
        {true, VI_PAL, false, 22, 480, 16},
        {true, VI_EURGB60, true, 22, 480, 16},
        {true, VI_MPAL, false, 10, 480, 16},
        {false, VI_NTSC, true, 0, 480, 16},
        {false, VI_MPAL, false, 8, 480, 16},
        {false, VI_PAL, true, 20, 480, 16},
        {false, VI_PAL, false, 4, 528, 0},
        {false, VI_EURGB60, true, 20, 480, 16},
        {false, VI_EURGB60, false, 4, 528, 16},
        // The debug formats have no mode of their own: they show NTSC.
        {false, VI_DEBUG, false, 0, 480, 16},
        {false, VI_DEBUG_PAL, true, 0, 480, 16},
        {true, 7, false, 2, 480, 16},
    };
    // The table also shows that an unknown format, 7, falls back to NTSC like the debug formats.
    // Interlaced PAL gets mode 20 only with EuRGB60 set; otherwise it gets mode 4, with 528 lines
    // and no overscan.
    for (const auto& c : cases)
    {
        for (bool aa : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "progressive " << c.progressive << " format " << c.format
                                            << " EuRGB60 " << c.euRgb60 << " AA " << aa);
            GXRenderModeObj mode = {};
            // 99 is a marker. Each case expects a different value, so chooseRenderMode must write
            // the overscan in every case.
            uint32_t overscan = 99;
            cHcDisplayManager::chooseRenderMode(c.progressive, c.format, c.euRgb60, aa, mode, overscan);
            EXPECT_EQ(mode.viTVmode, c.tvMode);
            EXPECT_EQ(mode.xfbHeight, c.xfbHeight);
            EXPECT_EQ(mode.aa, aa ? 1 : 0);
            EXPECT_EQ(mode.fbWidth, 640);
            EXPECT_EQ(overscan, c.overscan);
        }
    }
}

TEST(RenderModeChoiceTest, TheProgramsOwnPalModes)
{
    GXRenderModeObj mode = {};
    uint32_t overscan = 0;
    cHcDisplayManager::chooseRenderMode(false, VI_PAL, false, false, mode, overscan);
    EXPECT_EQ(mode.efbHeight, 448);
    EXPECT_EQ(mode.viYOrigin, 23);
    const uint8_t filter[7] = {8, 8, 10, 12, 10, 8, 8};
    EXPECT_EQ(std::memcmp(mode.vfilter, filter, 7), 0);
    // The same mode object is reused. The antialiased call must overwrite the heights, the filter
    // and the sample pattern left by the first call.
    cHcDisplayManager::chooseRenderMode(false, VI_PAL, false, true, mode, overscan);
    EXPECT_EQ(mode.efbHeight, 226);
    const uint8_t aaFilter[7] = {4, 8, 12, 16, 12, 8, 4};
    EXPECT_EQ(std::memcmp(mode.vfilter, aaFilter, 7), 0);
    EXPECT_EQ(mode.sample_pattern[6][0], 9);
    EXPECT_EQ(mode.sample_pattern[6][1], 2);
}

// Each test starts from a reset video interface on the deterministic clock. TearDown shuts down
// the shared display singleton and restores the default console settings, so no test inherits
// another's state.
class DisplayInitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VIHostReset();
        VIHostSetClock(eVIHostClock::deterministic);
    }
    void TearDown() override
    {
        cHcDisplayManager::mSingleInstance.shutdown();
        VIHostReset();
        SCHostSetSettings(sSCHostSettings());
    }
    static cHcDisplayManager& display() { return cHcDisplayManager::mSingleInstance; }
    // The main heap's use once the display has come up before: the first
    // start-up also interns the configuration names it reads.
    static int mainHeapUseAfterAFirstStart()
    {
        display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_None, nullptr);
        display().shutdown();
        return gHcMainMemory->getUsedBytes();
    }
};

TEST_F(DisplayInitTest, RenderModeFrameSizeAndPassesFollowTheConsole)
{
    const struct
    {
        const char* name;
        uint32_t format;
        uint8_t progressiveSetting;
        uint32_t cable; // 1 digital
        uint8_t euRgb60;
        bool aa;
        uint32_t tvMode;
        uint16_t efbHeight;
        uint16_t xfbHeight;
        uint32_t band;
        uint32_t height;
        uint32_t passes;
    } cases[] = {
        {"NTSC", VI_NTSC, 0, 0, 0, false, 0, 448, 448, 446, 448, 1},
        {"NTSC AA", VI_NTSC, 0, 0, 0, true, 0, 226, 448, 224, 448, 2},
        {"PAL without EuRGB60", VI_PAL, 0, 0, 0, false, 4, 448, 528, 446, 448, 1},
        {"PAL without EuRGB60, AA", VI_PAL, 0, 0, 0, true, 4, 226, 528, 224, 448, 2},
        {"progressive on an analogue cable", VI_NTSC, 1, 0, 0, false, 0, 448, 448, 446, 448, 1},
        {"progressive on a digital cable", VI_NTSC, 1, 1, 0, false, 2, 448, 448, 446, 448, 1},
    };
    // init is asked for 480 lines, yet mHeight comes out 448 in every case, so the height follows
    // the render mode. The band is the efb height less two lines: 448 gives 446, 226 gives 224.
    // Progressive output, mode 2, appears only when the progressive setting is on and the cable is
    // digital.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The fixture's SetUp runs once for the whole table, so each case resets the video
        // interface itself.
        VIHostReset();
        VIHostSetClock(eVIHostClock::deterministic);
        VIHostSetTvFormat(c.format);
        VIHostSetDTVStatus(c.cable);
        VIHostSetScanMode(VI_INTERLACE);
        sSCHostSettings settings;
        settings.mProgressiveMode = c.progressiveSetting;
        settings.mEuRgb60Mode = c.euRgb60;
        SCHostSetSettings(settings);
        display().init(nullptr, 640, 480, "test", false,
                       c.aa ? cHcDisplayManager::eAntialias_TwoPass : cHcDisplayManager::eAntialias_None,
                       nullptr);
        EXPECT_EQ(display().mRenderMode.viTVmode, c.tvMode);
        EXPECT_EQ(display().mRenderMode.efbHeight, c.efbHeight);
        EXPECT_EQ(display().mRenderMode.xfbHeight, c.xfbHeight);
        EXPECT_EQ(display().mBandHeight, c.band);
        EXPECT_EQ(display().mWidth, 640u);
        EXPECT_EQ(display().mHeight, c.height);
        EXPECT_EQ(display().mPassCount, c.passes);
        display().shutdown();
    }
}

TEST_F(DisplayInitTest, TheFifoAndTheFrameBuffersAreHeapBlocks)
{
    // The baseline comes after one start-up, so names interned by that first start do not show up
    // as a difference below.
    const int mainBefore = mainHeapUseAfterAFirstStart();
    cFxMemoryHeapPassThru mem2;
    ASSERT_TRUE(mem2.init("Mem2", 4 << 20));
    gHcMem2Memory = &mem2;
    const struct
    {
        const char* name;
        uint32_t format;
        uint32_t frameBufferBytes; // 640 × external height × 2
    } cases[] = {
        {"NTSC", VI_NTSC, 640 * 448 * 2},
        {"PAL without EuRGB60", VI_PAL, 640 * 528 * 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VIHostSetTvFormat(c.format);
        display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_None, nullptr);
        EXPECT_EQ(display().mFrameBufferSize, c.frameBufferBytes);
        // The two frame buffers and a 640 × 4 scratch line come from the second memory area. For
        // NTSC that is 2 × 573440 + 2560 = 1149440 bytes, while the FIFO alone comes from the main
        // heap.
        EXPECT_EQ(mem2.getUsedBytes(), static_cast<int>(2 * c.frameBufferBytes + 640 * 4));
        EXPECT_EQ(gHcMainMemory->getUsedBytes() - mainBefore, static_cast<int>(cHcDisplayManager::kFifoSize));
        for (const uint8_t* block : {display().mFrameBuffers[0], display().mFrameBuffers[1],
                                     display().mScratchLine, display().mFifoBase})
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
        void* writePtr = nullptr;
        // A write pointer inside the FIFO block shows the FIFO was set up over that heap block.
        GXGetFifoPtrs(display().mFifo, nullptr, &writePtr);
        EXPECT_GE(static_cast<uint8_t*>(writePtr), display().mFifoBase);
        EXPECT_LT(static_cast<uint8_t*>(writePtr), display().mFifoBase + cHcDisplayManager::kFifoSize);

        display().shutdown();
        EXPECT_EQ(mem2.getUsedBytes(), 0);
        EXPECT_EQ(gHcMainMemory->getUsedBytes(), mainBefore);
        // The video output lets go of the buffers before they go back.
        VIHostStepRetrace();
        EXPECT_EQ(VIGetCurrentFrameBuffer(), nullptr);
    }
    // Resets the global so later tests allocate their frame buffers from the main heap again.
    gHcMem2Memory = nullptr;
}

void printStopText()
{
    // Installed as the tidy-up callback so the stop text reaches stderr, where EXPECT_EXIT matches
    // it.
    std::fprintf(stderr, "%s\n", cDebugStream::mStopBuf);
}

TEST_F(DisplayInitTest, NoRoomForTheFrameBuffersStopsWithAClearMessage)
{
    // The process exits with code 255, and the message names one NTSC frame buffer: 640 × 448 × 2
    // = 573440 bytes.
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printStopText;
            cFxMemoryHeapPassThru mem2;
            mem2.init("Mem2", 4096); // the scratch line fits, a frame buffer does not
            gHcMem2Memory = &mem2;
            display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_None, nullptr);
        },
        testing::ExitedWithCode(255), "ERROR: No room for the frame buffer \\(573440 bytes\\) in Mem2.");
}

TEST_F(DisplayInitTest, ASecondInitGivesBackTheFirstOnesBuffers)
{
    const int before = mainHeapUseAfterAFirstStart(); // no second memory area: all from the main heap
    display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_None, nullptr);
    const int once = gHcMainMemory->getUsedBytes() - before;
    display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_TwoPass, nullptr);
    // A second init without a shutdown frees the first one's blocks. Use stays at one set,
    // kFifoSize + 2 × 640 × 448 × 2 + 640 × 4, even though the antialias mode changed.
    EXPECT_EQ(gHcMainMemory->getUsedBytes() - before, once);
    EXPECT_EQ(once, static_cast<int>(cHcDisplayManager::kFifoSize + 2 * 640 * 448 * 2 + 640 * 4));
    // After the re-init the video output shows the new first frame buffer, not a freed one.
    EXPECT_EQ(VIGetCurrentFrameBuffer(), display().mFrameBuffers[0]);
    display().shutdown();
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), before);
}

TEST_F(DisplayInitTest, AntialiasedPassesRenderOverlappingBands)
{
    display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_TwoPass, nullptr);
    display().applySceneStart();
    uint32_t left, top, width, height;
    display().beginPass();
    GXGetScissor(&left, &top, &width, &height);
    EXPECT_EQ(top, 0u);
    EXPECT_EQ(top + height - 1, 225u);
    display().beginPass();
    GXGetScissor(&left, &top, &width, &height);
    EXPECT_EQ(top, 222u);
    EXPECT_EQ(top + height - 1, 447u);
    EXPECT_EQ(width, 640u);
}

TEST_F(DisplayInitTest, AspectFollowsTheConsoleAndTheMeasureSetting)
{
    const struct
    {
        uint8_t aspect;
        const char16_t* measure; // null: parameter absent
        float expected;
    } cases[] = {
        {SC_ASPECT_RATIO_4x3, u"true", 1.0f},
        {SC_ASPECT_RATIO_16x9, u"true", 16.0f / 9.0f * 448.0f / 640.0f},
        {SC_ASPECT_RATIO_16x9, u"false", 1.334375f},
        {SC_ASPECT_RATIO_16x9, nullptr, 1.334375f},
    };
    // On a 16:9 console, a true mMeasureWidescreenSize gives 16/9 × 448/640. A false or missing
    // parameter gives 1.334375, and a 4:3 console gives 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // Each case makes a fresh one-entry parameter table and shuts the configuration down
        // afterwards, so one case's parameter cannot reach the next.
        cHcConfiguration::allocateParameters(1, 1);
        if (c.measure != nullptr)
            cHcConfiguration::setParameter(0, 0, cFxName<char16_t>(u"mMeasureWidescreenSize"),
                                           cFxName<char16_t>(c.measure));
        sSCHostSettings settings;
        settings.mAspectRatio = c.aspect;
        SCHostSetSettings(settings);
        display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_None, nullptr);
        EXPECT_NEAR(display().mAspect, c.expected, 1e-6);
        display().shutdown();
        cHcConfiguration::mSingleInstance.shutdown();
    }
    // Pins the measured value at about 1.2444, so the second case's expectation can be read at a
    // glance.
    EXPECT_NEAR(16.0f / 9.0f * 448.0f / 640.0f, 1.2444, 1e-4);
}

TEST_F(DisplayInitTest, NtscFramesAre640By448InOneOrTwoPasses)
{
    SCHostSetSettings(sSCHostSettings());
    display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_None, nullptr);
    EXPECT_EQ(display().mRenderMode.efbHeight, 448);
    EXPECT_EQ(display().mRenderMode.xfbHeight, 448);
    EXPECT_EQ(display().mRenderMode.viWidth, 670);
    EXPECT_EQ(display().mRenderMode.viXOrigin, 25);
    EXPECT_EQ(display().mWidth, 640u);
    EXPECT_EQ(display().mHeight, 448u);
    EXPECT_EQ(display().mPassCount, 1u);
    EXPECT_TRUE(display().mActive);
    EXPECT_FLOAT_EQ(display().mAspect, 1.0f);
    // After init each frame waits for at least two retraces; the pacing tests lower this.
    EXPECT_EQ(display().mMinRetracesPerFrame, 2u);

    // Re-init with two passes halves the efb to 226 lines and the band to 224, while the whole
    // frame stays 448 lines.
    display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_TwoPass, nullptr);
    EXPECT_EQ(display().mRenderMode.efbHeight, 226);
    EXPECT_EQ(display().mBandHeight, 224u);
    EXPECT_EQ(display().mHeight, 448u);
    EXPECT_EQ(display().mPassCount, 2u);
}

TEST_F(DisplayInitTest, PassesCountFromZeroInEachScene)
{
    display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_TwoPass, nullptr);
    for (int scene = 0; scene < 2; ++scene)
    {
        display().applySceneStart();
        // applySceneStart puts the pass index back to -1 and each beginPass raises it, so the
        // second scene counts 0, 1 again.
        EXPECT_EQ(display().mCurrentPass, -1);
        display().beginPass();
        EXPECT_EQ(display().mCurrentPass, 0);
        display().beginPass();
        EXPECT_EQ(display().mCurrentPass, 1);
    }
}

TEST_F(DisplayInitTest, WidescreenAspect)
{
    sSCHostSettings settings;
    settings.mAspectRatio = SC_ASPECT_RATIO_16x9;
    SCHostSetSettings(settings);
    display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_None, nullptr);
    EXPECT_FLOAT_EQ(display().mAspect, 1.334375f); // "mMeasureWidescreenSize" is not set here
}

TEST_F(DisplayInitTest, EachFrameWaitsForTheMinimumRetracesAndTheFirstFlipUnblanks)
{
    display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_None, nullptr);
    EXPECT_EQ(VIGetCurrentFrameBuffer(), display().mFrameBuffers[0]);
    // The screen stays black until the first flip, even though init already put frame buffer 0 on
    // the video output.
    EXPECT_TRUE(display().mBlack);
    display().mMinRetracesPerFrame = 1;
    display().displayScene(); // the retrace that init waited for already counts
    const uint32_t retraces = VIGetRetraceCount();
    // With one retrace a frame, this frame waits exactly one retrace, flips to buffer 1 and
    // unblanks. With two, the next frame waits two more, so the count reaches retraces + 3.
    display().displayScene();
    EXPECT_EQ(VIGetRetraceCount(), retraces + 1);
    EXPECT_FALSE(display().mBlack);
    EXPECT_EQ(VIGetCurrentFrameBuffer(), display().mFrameBuffers[1]);
    display().mMinRetracesPerFrame = 2;
    display().displayScene();
    EXPECT_EQ(VIGetRetraceCount(), retraces + 3);
}

// Frames that do not wait for retraces: the processor runs ahead until the
// ring is full.
class DisplayPacingTest : public DisplayInitTest
{
protected:
    void SetUp() override
    {
        DisplayInitTest::SetUp();
        display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_None, nullptr);
        // With no retraces required, frames go in as fast as the three-entry ring takes them.
        display().mMinRetracesPerFrame = 0;
    }
    static void frame()
    {
        display().applySceneStart();
        display().beginPass();
        display().displayScene();
    }
    static uint32_t waiting()
    {
        const int level = OSDisableInterrupts();
        // Adding 3 before the modulo keeps the count non-negative after the write index wraps:
        // write 0 and read 2 give (0 + 3 − 2) % 3 = 1. Interrupts are off so a retrace cannot move
        // an index between the two reads.
        const uint32_t count = (display().mWriteIndex + 3 - display().mReadIndex) % 3;
        OSRestoreInterrupts(level);
        return count;
    }
};

TEST_F(DisplayPacingTest, AFrameAimedAtTheShownBufferWaitsForTheNextFlip)
{
    frame(); // into the second buffer: retired at once
    EXPECT_EQ(waiting(), 0u);
    frame(); // into the first buffer, which is on screen
    EXPECT_EQ(waiting(), 1u);
    // The frame is deferred. Its copy into the buffer on screen stays in the command stream until
    // the flip.
    EXPECT_TRUE(display().mFlipDeferred);
    EXPECT_GT(GXHostPendingCommands(), 0u); // its copy is held
    void* const shown = VIGetCurrentFrameBuffer();

    VIHostStepRetrace(); // flips to the first frame, then the held frame goes
    EXPECT_NE(VIGetCurrentFrameBuffer(), shown);
    EXPECT_EQ(waiting(), 0u);
    EXPECT_FALSE(display().mFlipDeferred);
    EXPECT_EQ(GXHostPendingCommands(), 0u);
}

TEST_F(DisplayPacingTest, AtMostOneFlipPerRetrace)
{
    frame();
    frame();
    frame();
    void* last = VIGetCurrentFrameBuffer();
    int flips = 0;
    for (int retrace = 0; retrace < 6; ++retrace)
    {
        VIHostStepRetrace();
        void* now = VIGetCurrentFrameBuffer();
        // Counts a flip whenever the buffer on screen changes. The check below keeps the count at
        // no more than one flip per retrace stepped so far.
        flips += now != last ? 1 : 0;
        EXPECT_LE(flips, retrace + 1);
        last = now;
    }
    EXPECT_EQ(flips, 3); // each finished frame shown once
}

// The timer of the draw-sync timing tests: it moves only when a test moves it.
OSTime gDisplayTimingNow = 0;
// Used as the OS time source, so the timing test alone decides how much time passes.
OSTime displayTimingNow()
{
    return gDisplayTimingNow;
}

// Frames timed on the graphics processor: the display brought up with the
// timing switched on, as nothing in the program does.
class DisplayTimingTest : public DisplayInitTest
{
protected:
    void SetUp() override
    {
        DisplayInitTest::SetUp();
        OSHostSetTimeSource(displayTimingNow);
        GXHostSetRecording(true);
        // Set before init because init installs the draw-sync callback only with timing on. That
        // callback is the one draw-sync call recorded right after start-up.
        display().mDrawSyncTimingEnabled = true;
        display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_None, nullptr);
        display().mMinRetracesPerFrame = 0;
    }
    void TearDown() override
    {
        GXHostSetRecording(false);
        DisplayInitTest::TearDown();
        // Cleared after the base TearDown has shut the display down, so later tests start without
        // timing.
        display().mDrawSyncTimingEnabled = false;
        OSHostSetTimeSource(nullptr);
    }
    static uint32_t graphicsTimeMs()
    {
        // The time is read with interrupts off, as the pacing tests read the ring indices.
        const int level = OSDisableInterrupts();
        const uint32_t ms = display().mGraphicsTimeMs;
        OSRestoreInterrupts(level);
        return ms;
    }
    static std::vector<std::string> drawSyncCalls()
    {
        // Keeps the calls that start with GXSetDrawSync, which includes the callback setter, in
        // the order they were recorded.
        std::vector<std::string> calls;
        for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
            if (std::strncmp(GXHostRecordedCall(i), "GXSetDrawSync", 13) == 0)
                calls.emplace_back(GXHostRecordedCall(i));
        return calls;
    }
};

TEST_F(DisplayTimingTest, AFrameIsTimedFromItsStartTokenToWhenTheProcessorReachesItsEndToken)
{
    ASSERT_EQ(drawSyncCalls().size(), 1u);
    EXPECT_EQ(drawSyncCalls()[0].rfind("GXSetDrawSyncCallback(", 0), 0u);

    // The first frame starts 3 ms before the 32-bit tick wraps and takes 7.
    gDisplayTimingNow = (OSTime{1} << 32) - OSMillisecondsToTicks(3);
    display().applySceneStart();
    // applySceneStart sends token 1 at the frame's start, and displayScene sends token 2 at its
    // end. The 7 ms between them is reported even though the 32-bit tick wrapped in between.
    EXPECT_EQ(GXReadDrawSync(), 1);
    gDisplayTimingNow += OSMillisecondsToTicks(7);
    display().beginPass();
    display().displayScene(); // into the second buffer: retired at once
    EXPECT_EQ(GXReadDrawSync(), 2);
    EXPECT_EQ(graphicsTimeMs(), 7u);

    // The second frame's copy and end token wait for the flip that takes its
    // buffer off the screen: it is timed to then, not to displayScene.
    display().applySceneStart();
    EXPECT_EQ(GXReadDrawSync(), 3);
    gDisplayTimingNow += OSMillisecondsToTicks(5);
    display().beginPass();
    display().displayScene();
    EXPECT_EQ(GXReadDrawSync(), 3);
    EXPECT_EQ(graphicsTimeMs(), 7u);
    // 5 ms inside the frame plus 4.5 ms waiting for the flip make 9.5 ms, reported as 9.
    gDisplayTimingNow += OSMillisecondsToTicks(4) + OSMillisecondsToTicks(1) / 2;
    VIHostStepRetrace();
    EXPECT_EQ(GXReadDrawSync(), 4);
    EXPECT_EQ(graphicsTimeMs(), 9u); // whole milliseconds
    // Four tokens have gone out, so the next one to send is 5.
    EXPECT_EQ(display().mDrawSyncToken, 5);

    const std::vector<std::string> calls = drawSyncCalls();
    // Skipping the callback setter, the tokens went out in order as 1, 2, 3 and 4.
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.end()),
              (std::vector<std::string>{"GXSetDrawSync(1)", "GXSetDrawSync(2)", "GXSetDrawSync(3)",
                                        "GXSetDrawSync(4)"}));
}

TEST_F(DisplayInitTest, WithoutTimingNoDrawSyncTokenIsSet)
{
    GXHostSetRecording(true);
    display().init(nullptr, 640, 448, "test", false, cHcDisplayManager::eAntialias_None, nullptr);
    display().mMinRetracesPerFrame = 0;
    for (int frame = 0; frame < 2; ++frame)
    {
        display().applySceneStart();
        display().beginPass();
        display().displayScene();
    }
    VIHostStepRetrace();
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        EXPECT_NE(std::strncmp(GXHostRecordedCall(i), "GXSetDrawSync", 13), 0) << GXHostRecordedCall(i);
    GXHostSetRecording(false);
    // With timing off no token is sent, and the counter keeps its starting value of 1.
    EXPECT_EQ(display().mDrawSyncToken, 1);
}

ENGINE_TEST_STARTS_THREADS(DisplayPacingTest, AThirdFrameWithTwoUnfinishedBlocksUntilOneIsRetired);
TEST_F(DisplayPacingTest, AThirdFrameWithTwoUnfinishedBlocksUntilOneIsRetired)
{
    frame();
    frame(); // held at the break point
    frame(); // behind it
    EXPECT_EQ(waiting(), 2u);

    std::atomic<bool> done{false};
    // The fourth frame runs on a thread of its own because it blocks. After 100 ms it has still
    // not finished, since the ring is full.
    std::thread mainThread(
        [&]
        {
            frame();
            done = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load()); // the ring is full
    VIHostStepRetrace();       // retires the held frame
    mainThread.join();
    EXPECT_TRUE(done.load());
    // Once the held frame is retired, the blocked frame enters the ring, so two frames are waiting
    // again.
    EXPECT_EQ(waiting(), 2u);
}

} // namespace
