// The strap notice and the boot: the notice's timer, keys and fades; the
// splash list's timing, the "legal" rule, a movie's length in frames and an
// unopenable one; the boot's loading sequence and hand-over; the fast-level
// key. Times step by 1/16 s, exact in binary, so that each comparison of an
// elapsed time with the fade and display times falls on a known frame.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/memory/compacting/compacting_memory.h"
#include "foundation/singleton.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/bootup.h"
#include "game/gamestates/dormant_screens.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/gamestates/lua_gamestate.h"
#include "game/gamestates/lua_gamestate_manager.h"
#include "game/gamestates/strap_usage_screen.h"
#include "game/worker/async_work.h"
#include "platform/sc/sc.h"
#include "platform/thp/thp.h"
#include "platform/thp/thp_container.h"
#include "platform/vi/vi.h"
#include "services/input/input_controller_wii.h"
#include "services/input/input_manager.h"
#include "services/save/profile_save.h"
#include "services/text/language.h"
#include "tests/game/gamestates/lua_gamestate_test_support.h"
#include "tests/services/text/text_draw_fixture.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace Gamestate;

constexpr float kBootDt = 1.0f / 16.0f;

// Remote 2 presses the keys of mPressed in the frame they are set.
class cPressingController : public cInputControllerWii
{
public:
    uint32_t mPressed = 0;
    void update(float, float) override {}
    bool checkConnections(float, unsigned short&) override { return true; }
    bool isKeyJustPressed(eWiiKeyMap key, unsigned int pad) const override
    {
        return pad == 1 && (mPressed & key) != 0;
    }
};

class StrapUsageScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { cInputManager::testInstallController(eWiiController_wii, &mController); }
    void TearDown() override
    {
        cInputManager::testInstallController(eWiiController_wii, nullptr);
        SCHostSetSettings(sSCHostSettings());
    }

    // Updates the notice to `until` seconds, pressing `keys` in the frame
    // that ends at `pressAt`; the last answer.
    eGamestate runTo(cStrapUsageScreen& strap, float until, uint32_t keys = 0, float pressAt = -1.0f)
    {
        eGamestate answer = eGamestate_strapusage;
        while (strap.getTimer() < until)
        {
            mController.mPressed = strap.getTimer() + kBootDt == pressAt ? keys : 0;
            answer = strap.main_update(0.0f, kBootDt);
        }
        mController.mPressed = 0;
        return answer;
    }

    cGamestateMngr mGamestates;
    cPressingController mController;
};

TEST_F(StrapUsageScreenTest, AKeyBetweenOneAndAHalfAndTwentyAndAHalfSecondsStartsTheFadeOut)
{
    {
        SCOPED_TRACE("before 1.5 s");
        cGamestateMngr manager;
        cStrapUsageScreen& strap = *new cStrapUsageScreen(manager);
        runTo(strap, 1.0f, eWiiKey_A, 1.0f);
        EXPECT_EQ(strap.getTimer(), 1.0f);
        runTo(strap, 1.5f, eWiiKey_A, 1.5f);
        EXPECT_EQ(strap.getTimer(), 1.5f);
    }
    {
        SCOPED_TRACE("at 10 s");
        cGamestateMngr manager;
        cStrapUsageScreen& strap = *new cStrapUsageScreen(manager);
        runTo(strap, 10.0f, eWiiKey_B, 10.0f);
        EXPECT_EQ(strap.getTimer(), 20.5f);
        EXPECT_EQ(runTo(strap, 20.9375f), eGamestate_strapusage);
        EXPECT_EQ(strap.main_update(0.0f, kBootDt), eGamestate_bootup);
        EXPECT_EQ(strap.getTimer(), 21.0f);
    }
    {
        SCOPED_TRACE("after 20.5 s");
        cGamestateMngr manager;
        cStrapUsageScreen& strap = *new cStrapUsageScreen(manager);
        runTo(strap, 20.625f, eWiiKey_A, 20.625f);
        EXPECT_EQ(strap.getTimer(), 20.625f);
    }
    {
        SCOPED_TRACE("without a key");
        cGamestateMngr manager;
        cStrapUsageScreen& strap = *new cStrapUsageScreen(manager);
        EXPECT_EQ(runTo(strap, 20.9375f), eGamestate_strapusage);
        EXPECT_EQ(strap.main_update(0.0f, kBootDt), eGamestate_bootup);
    }
}

TEST_F(StrapUsageScreenTest, EveryKeyButZCAndHomeCounts)
{
    const struct
    {
        uint32_t key;
        bool counts;
    } cases[] = {
        {eWiiKey_Left, true}, {eWiiKey_Right, true}, {eWiiKey_Down, true}, {eWiiKey_Up, true},
        {eWiiKey_Plus, true}, {eWiiKey_2, true},     {eWiiKey_1, true},    {eWiiKey_B, true},
        {eWiiKey_A, true},    {eWiiKey_Minus, true}, {eWiiKey_Z, false},   {eWiiKey_C, false},
        {eWiiKey_Home, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        cGamestateMngr manager;
        cStrapUsageScreen& strap = *new cStrapUsageScreen(manager);
        runTo(strap, 5.0f, c.key, 5.0f);
        EXPECT_EQ(strap.getTimer(), c.counts ? 20.5f : 5.0f);
    }
}

TEST_F(StrapUsageScreenTest, TheNoticeFadesInAndOutAndIsTheAspectsPicture)
{
    cStrapUsageScreen& strap = *new cStrapUsageScreen(mGamestates);
    // From 21 s on: the frame whose update hands the layer to the boot still
    // draws the notice, faded out.
    const struct
    {
        float timer;
        float alpha;
    } cases[] = {{0.125f, 0.25f}, {0.25f, 0.5f},      {0.5f, 1.0f},  {10.0f, 1.0f},   {20.5f, 1.0f},
                 {20.75f, 0.5f},  {20.9375f, 0.125f}, {21.0f, 0.0f}, {21.0625f, 0.0f}};
    for (const auto& c : cases)
    {
        runTo(strap, c.timer);
        EXPECT_FLOAT_EQ(strap.getAlpha(), c.alpha) << c.timer;
    }
    EXPECT_STREQ(strap.getTextureName(), "strapA_43");
    sSCHostSettings wide;
    wide.mAspectRatio = SC_ASPECT_RATIO_16x9;
    SCHostSetSettings(wide);
    cGamestateMngr manager;
    EXPECT_STREQ((new cStrapUsageScreen(manager))->getTextureName(), "strapA_169");
}

TEST_F(StrapUsageScreenTest, TheHomeMenuIsLockedWhileTheNoticeShows)
{
    cStrapUsageScreen& strap = *new cStrapUsageScreen(mGamestates);
    mGamestates.setDisplayNoHomeMenuIcon(true);
    strap.main_begin();
    EXPECT_TRUE(mGamestates.isHomeMenuLocked());
    strap.main_end();
    EXPECT_FALSE(mGamestates.isHomeMenuLocked());
}

// The boot over a test disc: the configuration scripts, a splash list per
// test, small movies, and three layers whose gamestates print their
// activation.
class BootupTest : public TextDrawTest
{
protected:
    void SetUp() override
    {
        TextDrawTest::SetUp();
        if (cFxCompactingMemoryManager* compacting = tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt())
            compacting->setThreadSafety(true);
        cFxString<char>::setThreadSafety(true);
        AsyncWork::init();
        cBootup::testReset();
        THPHostReset();
        VIHostReset();
        VIHostSetClock(eVIHostClock::deterministic);
        VIInit();
        writeScriptFile("Scripts/textureConfig.lua", "textureConfig = { legal = '@app:Textures/LotCheck/legal' }");
        writeScriptFile("Scripts/appConfig.lua", "appConfig = { useCompiledLua = true, fastLevelLoading = 'none' }");
        writeScriptFile("Scripts/levelConfig.lua",
                        "levelConfig = { initialGamestate = 'mainFirst', levels = { 'lobbyLevel', 'arenaLevel' } }");
        writeScriptFile("Scripts/hostLevelConfig.lua", "levelConfig = { initialGamestate = 'hostFirst' }");
        writeScriptFile("Scripts/pausedLevelConfig.lua", "levelConfig = { initialGamestate = 'pausedFirst' }");
        for (const char* name : {"mainFirst", "hostFirst", "pausedFirst"})
            writeGamestate(name, "", std::string("function luaGamestate:onActivated() print('activated ") + name +
                                         "') end\n");
        mAlwaysOn = new cAlwaysOn(mGamestates);
        mBoot = new cBootup(mGamestates);
    }

    void TearDown() override
    {
        cBootup::testReset();
        THPHostReset();
        VIHostReset();
        // Every job ends before the gamestates go.
        AsyncWork::waitForJob(2000);
        AsyncWork::getState(cLuaGamestateMngr::async_loadLuaGamestate);
        AsyncWork::deinit();
        Language::testReset();
        TextDrawTest::TearDown();
    }

    void splashes(const std::string& list)
    {
        writeScriptFile("Scripts/splashScreens.lua", "moviePath = 'Movies/'\nsplashScreens = { " + list + " }\n");
    }

    // A movie of `frames` frames of 16 x 8 texels at 60 a second.
    static void movie(const std::string& name, uint32_t frames)
    {
        std::vector<std::vector<uint8_t>> coded;
        for (uint32_t f = 0; f < frames; ++f)
        {
            std::vector<uint8_t> texels(16 * 8 * 2, uint8_t(f));
            coded.push_back(thp::encodeFrame(texels.data(), texels.size()));
        }
        const std::vector<uint8_t> file = thp::writeMovie(60, 16, 8, coded);
        cFileTestEnvironment::get().writeDiscFile("Movies/" + name + ".thp",
                                                  std::vector<unsigned char>(file.begin(), file.end()));
    }

    // One boot frame at the next 1/16 s: its update, then its render.
    void frame()
    {
        mTime += kBootDt;
        VIHostStepRetrace();
        mBoot->main_update(mTime, kBootDt);
        mBoot->main_render(eRenderPass_fixedScreens);
    }

    // Frames until the splash state differs from `state`; the simulation
    // time that took.
    float timeIn(int state)
    {
        const float start = mTime;
        for (int i = 0; i < 200 && gBootup.mSplashState == state; ++i)
            frame();
        return mTime - start;
    }

    cAlwaysOn* mAlwaysOn = nullptr;
    cBootup* mBoot = nullptr;
    cGamestateMngr mGamestates;
    float mTime = 1.0f;
};

// The time in a timed state: the first whole step past the Part's time.
void expectLasts(float took, float time)
{
    EXPECT_GT(took, time);
    EXPECT_LE(took, time + kBootDt);
}

ENGINE_TEST_SUITE_STARTS_THREADS(BootupTest);

TEST_F(BootupTest, PicturesFadeInShowAndFadeOutAndTheLastStaysUntilTheFinalFade)
{
    splashes("{ isMovie = false, filename = 'legal' }, { isMovie = false, filename = 'second' }");
    Language::getLanguageRecord().mRegionIsUs = true;
    gBootup.mLoadingState = eBootLoading_waitForSplashes;
    mBoot->main_begin();
    EXPECT_EQ(gBootup.mLegalPath, cFxString<char>("@app:Textures/LotCheck/legal_US"));
    EXPECT_EQ(gBootup.mFileName, cFxString<char>("legal_US"));
    frame();
    ASSERT_EQ(gBootup.mSplashState, eSplash_fadingIn);
    frame();
    frame();
    EXPECT_FLOAT_EQ(cBootup::getSplashAlpha(), 0.5f);
    expectLasts(timeIn(eSplash_fadingIn) + 2 * kBootDt, 0.25f);
    EXPECT_EQ(cBootup::getSplashAlpha(), 1.0f);
    expectLasts(timeIn(eSplash_showing), 0.5f);
    EXPECT_EQ(gBootup.mSplashState, eSplash_fadingOut);
    expectLasts(timeIn(eSplash_fadingOut), 0.25f);
    EXPECT_EQ(gBootup.mFileName, cFxString<char>("second"));
    expectLasts(timeIn(eSplash_fadingIn), 0.25f);
    // The last picture: no fade-out, full alpha until the final fade.
    expectLasts(timeIn(eSplash_showing), 0.5f);
    EXPECT_EQ(cBootup::getSplashAlpha(), 1.0f);
    // The loading was waiting: the final fade begins in the same frame.
    EXPECT_EQ(gBootup.mSplashState, eSplash_finalFade);
    EXPECT_EQ(gBootup.mLoadingState, eBootLoading_waitForFinalFade);
    // 4 × dt a frame: 0.25, 0.5, 0.75, then held at 1.
    for (float alpha : {0.75f, 0.5f, 0.25f})
    {
        frame();
        EXPECT_FLOAT_EQ(cBootup::getSplashAlpha(), alpha);
    }
    frame();
    EXPECT_EQ(gBootup.mFinalFade, 1.0f);
    EXPECT_EQ(gBootup.mSplashState, eSplash_fadedOut);
}

TEST_F(BootupTest, LegalIsTheRegionsPictureAndAnEmptyListWaitsOnlyForTheLoading)
{
    splashes("{ isMovie = false, filename = 'legal' }");
    Language::getLanguageRecord().mRegionIsUs = false;
    gBootup.mLoadingState = eBootLoading_paused + 100; // no loading step runs
    mBoot->main_begin();
    EXPECT_EQ(gBootup.mFileName, cFxString<char>("legal_EU"));

    cBootup::testReset();
    gBootup.mManager = &mGamestates;
    splashes("");
    gBootup.mLoadingState = eBootLoading_waitForSplashes;
    mBoot->main_begin();
    EXPECT_EQ(gBootup.mFileName, cFxString<char>(""));
    frame();
    EXPECT_EQ(gBootup.mSplashState, eSplash_finalFade);
    EXPECT_EQ(cBootup::getSplashAlpha(), -1.0f);
}

TEST_F(BootupTest, AMovieStaysExactlyAsManyFramesAsItHoldsAndHoldsTheWorker)
{
    movie("short", 7);
    splashes("{ isMovie = true, filename = 'short' }, { isMovie = false, filename = 'after' }");
    gBootup.mLoadingState = eBootLoading_waitForSplashes;
    mBoot->main_begin();
    EXPECT_TRUE(gBootup.mMoviePlayerStarted);
    EXPECT_FALSE(cAlwaysOn::getDiskIconShouldDisplay());
    EXPECT_EQ(gBootup.mMovieHeader.numFrames, 7u);
    int shown = 0;
    for (int i = 0; i < 40 && !gBootup.mMovieEnded; ++i)
    {
        frame();
        shown += THPSimpleGetCurrentFrame() >= 0 || gBootup.mMovieEnded;
    }
    EXPECT_TRUE(gBootup.mMovieEnded);
    EXPECT_EQ(shown, 7);
    EXPECT_EQ(gBootup.mSplashState, eSplash_fadingOut);
    EXPECT_EQ(gBootup.mMovieBuffer, nullptr);
    // The list goes on to the picture; the player quits when the list ends.
    timeIn(eSplash_fadingOut);
    EXPECT_EQ(gBootup.mFileName, cFxString<char>("after"));
    EXPECT_TRUE(gBootup.mMoviePlayerStarted);
    timeIn(eSplash_fadingIn);
    timeIn(eSplash_showing);
    EXPECT_FALSE(gBootup.mMoviePlayerStarted);
    EXPECT_TRUE(cAlwaysOn::getDiskIconShouldDisplay());
}

TEST_F(BootupTest, AMovieThatCannotBeOpenedHasEndedAtOnceWithNothingDrawn)
{
    splashes("{ isMovie = true, filename = 'missing' }");
    gBootup.mLoadingState = eBootLoading_waitForSplashes;
    mBoot->main_begin();
    frame();
    EXPECT_TRUE(gBootup.mMovieEnded);
    EXPECT_EQ(gBootup.mSplashState, eSplash_fadingOut);
    EXPECT_EQ(THPSimpleGetCurrentFrame(), -1);
    timeIn(eSplash_fadingOut);
    EXPECT_EQ(gBootup.mSplashState, eSplash_finalFade);
    mBoot->main_end();
}

TEST_F(BootupTest, AFastLevelKeySelectsItsLevelAndAnUnknownOneOnlySetsTheFlag)
{
    splashes("");
    gBootup.mLoadingState = eBootLoading_paused + 100;
    const struct
    {
        const char* key;
        int index;
    } cases[] = {{"arena", 1}, {"nowhere", -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        writeScriptFile("Scripts/appConfig.lua",
                        std::string("appConfig = { useCompiledLua = false, fastLevelLoading = '") + c.key +
                            "', fastLevels = { arena = 'arenaLevel' } }");
        cBootup::testReset();
        gBootup.mManager = &mGamestates;
        gTitle.mSkipToLevel = false;
        mBoot->main_begin();
        EXPECT_TRUE(gBootup.mFastLevel);
        EXPECT_EQ(gBootup.mFastLevelIndex, c.index);
        EXPECT_EQ(gTitle.mSkipToLevel, c.index >= 0);
        if (c.index >= 0)
        {
            EXPECT_EQ(gTitle.mSkipLevel, c.index);
        }
        EXPECT_FALSE(mAlwaysOn->getUseCompiledLua());
        mBoot->main_end();
    }
}

TEST_F(BootupTest, TheLayersLoadOneAfterAnotherAndBeginTogetherAfterTheSave)
{
    splashes("");
    cBootup::setWaitForLoads(true);
    mGamestates.setFirstState(eGamestate_bootup, eLayer_main);
    cBootup::startLoading();
    testing::internal::CaptureStdout();
    std::vector<std::string> steps;
    int handOver = -1;
    for (int f = 0; f < 100 && handOver < 0; ++f)
    {
        mTime += kBootDt;
        mGamestates.update(mTime);
        cLuaGamestateMngr* host = gBootup.mHostMngr;
        cLuaGamestateMngr* main = gBootup.mMainMngr;
        cLuaGamestateMngr* paused = gBootup.mPausedMngr;
        // While the host's first gamestate loads, main and paused wait.
        if (gBootup.mLoadingState == eBootLoading_host)
        {
            EXPECT_TRUE(host->getSlot(0) != nullptr && main->getSlot(0) == nullptr && paused->getSlot(0) == nullptr);
        }
        if (gBootup.mLoadingState == eBootLoading_main)
        {
            EXPECT_TRUE(host->getCurrentGamestate() != nullptr && paused->getSlot(0) == nullptr);
        }
        if (gBootup.mLoadingState >= eBootLoading_startHost && gBootup.mLoadingState <= eBootLoading_paused)
        {
            // The save is loaded and slot 0 named before any layer loads.
            const Session::sProfileSave* profile = mAlwaysOn->getSaveMngr().getProfileSave(0);
            ASSERT_NE(profile, nullptr);
        }
        const bool any = mGamestates.getCurrent(eLayer_host) != nullptr ||
                         mGamestates.getCurrent(eLayer_paused) != nullptr ||
                         mGamestates.isActive(eGamestate_luaGamestate);
        if (any)
        {
            handOver = f;
            // All three in the same frame, the boot gone.
            EXPECT_TRUE(mGamestates.isActive(eGamestate_hostGamestate));
            EXPECT_TRUE(mGamestates.isActive(eGamestate_luaGamestate));
            EXPECT_TRUE(mGamestates.isActive(eGamestate_pausedGamestate));
        }
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_GE(handOver, 0) << "the boot never handed over";
    EXPECT_EQ(printed, "activated mainFirst\nactivated hostFirst\nactivated pausedFirst\n");
    EXPECT_EQ(mAlwaysOn->getSaveMngr().getProfileSave(0)->getPlayerName(), cFxString<char>("VEYLA"));
    EXPECT_TRUE(mAlwaysOn->getUseCompiledLua());
    for (eGamestate type : {eGamestate_title, eGamestate_attract, eGamestate_gameWon, eGamestate_explore,
                            eGamestate_wiiLotCheck})
        EXPECT_NE(mGamestates.getState(type), nullptr) << getTypeAsString(type);
}

// The sample disc's committed file, copied to the test disc.
void copyDiscFile(const std::string& path)
{
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/disc/" + path, std::ios::binary);
    cFileTestEnvironment::get().writeDiscFile(path, std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));
}

// The notice at full alpha on the default 4:3 English console: the disc's
// 320 x 224 picture doubled over the view. By hand: dark blue (33, 66, 132)
// in the corner; the remote (picture x 120 to 152, y 40 to 160) white at
// (272, 200); the wrist (a disc of radius 20 about (204, 100)) white at
// (408, 200); the strap's gold (255, 198, 33) ring, radius 26 to 32, at
// (466, 200). The top 240 rows are captured (a whole frame and its copy do
// not fit this program's global heap), checked at those pixels, then
// against their golden image.
TEST_F(BootupTest, TheNoticeAtFullAlpha)
{
    copyDiscFile("Textures/LotCheck/strapA_English.TgWii");
    cStrapUsageScreen& strap = *new cStrapUsageScreen(mGamestates);
    strap.main_begin();
    while (strap.getTimer() < 1.0f)
        strap.main_update(0.0f, kBootDt);
    const gxtest::sImage image = drawFrame([&] { strap.main_render(eRenderPass_notices); }, 640, 240);
    gxtest::expectColor(image, 8, 8, 33, 66, 132, 6);
    gxtest::expectColor(image, 272, 200, 255, 255, 255, 6);
    gxtest::expectColor(image, 408, 200, 255, 255, 255, 6);
    gxtest::expectColor(image, 466, 200, 255, 198, 33, 8);
    gxtest::expectGolden(image, "strap_notice");
    strap.main_end();
}

// The US legal picture half faded in over the boot's white: each colour
// halfway to white. By hand: the grey (198) corner at 226 or 227; the first
// dark blue line (picture y 40 to 52, doubled) at (200, 92) is (144, 160,
// 193); the first red stripe (picture x 232 to 296, y 72 to 88) at (528, 160)
// is (255, 127, 127). Then the top 240 rows against their golden image.
TEST_F(BootupTest, ASplashPictureAtHalfAlphaOverWhite)
{
    copyDiscFile("Textures/LotCheck/legal_US.TgWii");
    splashes("{ isMovie = false, filename = 'legal' }");
    Language::getLanguageRecord().mRegionIsUs = true;
    gBootup.mLoadingState = eBootLoading_waitForSplashes;
    mBoot->main_begin();
    for (int i = 0; i < 3; ++i)
        frame();
    ASSERT_FLOAT_EQ(cBootup::getSplashAlpha(), 0.5f);
    const gxtest::sImage image = drawFrame([&] { mBoot->main_render(eRenderPass_fixedScreens); }, 640, 240);
    gxtest::expectColor(image, 8, 8, 226, 226, 226, 6);
    gxtest::expectColor(image, 200, 92, 144, 160, 193, 6);
    gxtest::expectColor(image, 528, 160, 255, 127, 127, 8);
    gxtest::expectGolden(image, "splash_half_alpha");
    mBoot->main_end();
}

// Frame 10 of the disc's movie, two seconds of the asset tool's test pattern
// drawn 1:1 over the view. Rows 208 to 447 are captured: the bars end at
// row 296 (448 x 2 / 3 on a multiple of 4), the frame's number and the
// marker start 12 rows below. By hand, from the pattern: yellow from x 88
// to 179 and blue from 548 on, above row 296; "1" in 12-pixel cells from
// x 12, its top row only the middle cell (x 24 to 35, y 308 to 319); "0"
// from x 60, its second row the outer cells (x 60 to 71 and 84 to 95, y 320
// to 331) round a black middle; the 16-pixel marker at x 320 + 10 x 8 = 400
// to 415, y 308 to 323 (frame 9's ends at 407, frame 11's starts at 408).
TEST_F(BootupTest, FrameTenOfTheGeneratedMovie)
{
    copyDiscFile("Movies/intro.thp");
    splashes("{ isMovie = true, filename = 'intro' }");
    gBootup.mLoadingState = eBootLoading_waitForSplashes;
    mBoot->main_begin();
    for (int i = 0; i < 40 && THPSimpleGetCurrentFrame() < 10; ++i)
        frame();
    ASSERT_EQ(THPSimpleGetCurrentFrame(), 10);
    constexpr int kTop = 208;
    drawFrame2D([&] { mBoot->main_render(eRenderPass_fixedScreens); });
    const gxtest::sImage image = gxtest::capture(640, 240, kTop);
    ASSERT_EQ(THPSimpleGetCurrentFrame(), 10);
    gxtest::expectColor(image, 130, 250 - kTop, 255, 255, 0, 8);
    gxtest::expectColor(image, 600, 250 - kTop, 0, 0, 255, 8);
    gxtest::expectColor(image, 30, 313 - kTop, 255, 255, 255, 6);
    gxtest::expectColor(image, 18, 313 - kTop, 0, 0, 0, 6);
    gxtest::expectColor(image, 65, 325 - kTop, 255, 255, 255, 6);
    gxtest::expectColor(image, 78, 325 - kTop, 0, 0, 0, 6);
    gxtest::expectColor(image, 90, 325 - kTop, 255, 255, 255, 6);
    gxtest::expectColor(image, 401, 315 - kTop, 255, 255, 255, 6);
    gxtest::expectColor(image, 412, 315 - kTop, 255, 255, 255, 6);
    gxtest::expectColor(image, 396, 315 - kTop, 0, 0, 0, 6);
    gxtest::expectColor(image, 420, 315 - kTop, 0, 0, 0, 6);
    gxtest::expectGolden(image, "movie_frame_10");
    mBoot->main_end();
}

} // namespace
