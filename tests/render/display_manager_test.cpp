// The null display: the video mode chosen from the console's settings, the
// frame size and passes that follow from it, and one frame per retrace.

#include "render/display/display_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/sc/sc.h"
#include "platform/vi/vi.h"

namespace
{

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
    for (const auto& c : cases)
    {
        for (bool aa : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "progressive " << c.progressive << " format " << c.format
                                            << " EuRGB60 " << c.euRgb60 << " AA " << aa);
            GXRenderModeObj mode = {};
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
    cHcDisplayManager::chooseRenderMode(false, VI_PAL, false, true, mode, overscan);
    EXPECT_EQ(mode.efbHeight, 226);
    const uint8_t aaFilter[7] = {4, 8, 12, 16, 12, 8, 4};
    EXPECT_EQ(std::memcmp(mode.vfilter, aaFilter, 7), 0);
    EXPECT_EQ(mode.sample_pattern[6][0], 9);
    EXPECT_EQ(mode.sample_pattern[6][1], 2);
}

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
};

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
    EXPECT_EQ(display().mMinRetracesPerFrame, 2u);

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
    EXPECT_TRUE(display().mBlack);
    display().mMinRetracesPerFrame = 1;
    display().displayScene(); // the retrace that init waited for already counts
    const uint32_t retraces = VIGetRetraceCount();
    display().displayScene();
    EXPECT_EQ(VIGetRetraceCount(), retraces + 1);
    EXPECT_FALSE(display().mBlack);
    EXPECT_EQ(VIGetCurrentFrameBuffer(), display().mFrameBuffers[1]);
    display().mMinRetracesPerFrame = 2;
    display().displayScene();
    EXPECT_EQ(VIGetRetraceCount(), retraces + 3);
}

} // namespace
