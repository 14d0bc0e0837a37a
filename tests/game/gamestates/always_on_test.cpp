// The always-on state: the disc icon's loading count, path and spin, the
// cursor layer and sprite, its script's entities, the disc check and the
// reset and power buttons deferred during a save.

#include "game/gamestates/always_on.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "entities/screen/safe_zone.h"
#include "game/frame_loop.h"
#include "game/gamestates/bootup.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/gamestates/strap_usage_screen.h"
#include "game/rom_font/rom_font.h"
#include "platform/dvd/dvd.h"
#include "platform/os/reset.h"
#include "platform/vi/present.h"
#include "platform/vi/vi.h"
#include "render/draw/draw_interface.h"
#include "render/textures/texture.h"
#include "render/textures/texture_resolver.h"
#include "services/audio/audio_manager.h"
#include "services/debug/debug_menu.h"
#include "services/input/cursor.h"
#include "services/save/save_mngr.h"
#include "tests/game/script/script_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace Gamestate;

// One frame at 60 frames a second, passed as the frame time where its value should not matter.
constexpr float kDt = 1.0f / 60.0f;

// Its script and the disc check read the test disc, which starts the drive.
ENGINE_TEST_SUITE_STARTS_THREADS(AlwaysOnTest);
class AlwaysOnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record is cleared both before and after each test, so counts such as the loading
        // count do not carry between tests.
        cAlwaysOn::testResetRecord();
        mAlwaysOn = new cAlwaysOn(mManager);
    }
    void TearDown() override
    {
        // main_end runs only if main_begin did, because only begin() loads a script.
        if (mBegun)
            mAlwaysOn->main_end();
        cAlwaysOn::testResetRecord();
        cHcDrawInterface::mSingleInstance.stopRecording();
    }

    // Begins the state over an always-on script of the test disc.
    void begin(const std::string& script)
    {
        writeScriptFile("Scripts/alwaysOn.lua", script);
        mAlwaysOn->main_begin();
        mBegun = true;
    }

    // The state the tests read lives in the global gAlwaysOn, not in the object the fixture made.
    float iconY() const { return gAlwaysOn.mDiscIconPosition.y; }

    // Recording is started and stopped around a single main_render, so the result holds only that
    // pass's calls.
    std::vector<sHcDrawRecord> recordPass(eRenderPass pass)
    {
        cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
        draw.startRecording();
        mAlwaysOn->main_render(pass);
        std::vector<sHcDrawRecord> records = draw.getRecords();
        draw.stopRecording();
        return records;
    }

    cGamestateMngr mManager;
    cAlwaysOn* mAlwaysOn = nullptr;
    bool mBegun = false;
};

// setLoading keeps a count. After two true calls and one false call the count is still 1, so the
// icon stays in (y 0.17) and isLoading still answers true. Only the second false call brings it to
// 0 and starts the slide out. The path takes one second of simulation time: after 0.5 s it is at
// its half-way point (y 0.1275) and after 1.0 s it is at its end. Sliding out passes through the
// same half-way y on its way to -0.17.
TEST_F(AlwaysOnTest, TwoLoadsAndOneEndKeepTheIconInAndItSlidesOutOnlyAtZero)
{
    cAlwaysOn::setDiskIconShouldDisplay(true);
    cAlwaysOn::setLoading(true);
    cAlwaysOn::setLoading(true);
    mAlwaysOn->main_update(0.5f, 0.5f);
    // Half-way along the path: the cubic's point at t = 0.5.
    EXPECT_FLOAT_EQ(gAlwaysOn.mDiscIconPosition.x, 0.87f);
    EXPECT_NEAR(iconY(), 0.1275f, 1e-6f);
    mAlwaysOn->main_update(1.0f, 0.5f);
    EXPECT_FLOAT_EQ(iconY(), 0.17f);

    cAlwaysOn::setLoading(false);
    mAlwaysOn->main_update(1.5f, 0.5f);
    EXPECT_FLOAT_EQ(iconY(), 0.17f);
    EXPECT_TRUE(cAlwaysOn::isLoading());

    cAlwaysOn::setLoading(false);
    mAlwaysOn->main_update(2.0f, 0.5f);
    EXPECT_NEAR(iconY(), 0.1275f, 1e-6f);
    mAlwaysOn->main_update(2.5f, 0.5f);
    EXPECT_FLOAT_EQ(iconY(), -0.17f);
}

// The angle follows the simulation time, not dt: from 1.0 to 3.0 is 2 s, and 2 s × 5 gives 10
// radians, although dt is kDt each time.
TEST_F(AlwaysOnTest, TheIconTurnsFiveRadiansPerSecondOfSimulationTimeWhileAnimated)
{
    cAlwaysOn::setDiskIconShouldDisplay(true);
    mAlwaysOn->main_update(1.0f, kDt);
    const float start = gAlwaysOn.mIconRotation;
    // The frame time does not count, the simulation time does.
    mAlwaysOn->main_update(3.0f, kDt);
    EXPECT_FLOAT_EQ(gAlwaysOn.mIconRotation - start, 10.0f);

    cAlwaysOn::setDiskIconShouldUpdate(false);
    mAlwaysOn->main_update(4.0f, kDt);
    EXPECT_FLOAT_EQ(gAlwaysOn.mIconRotation - start, 10.0f);
}

TEST_F(AlwaysOnTest, AnimationCanBeSwitchedOnlyWhileTheIconIsShown)
{
    // Set to true while the icon is hidden, the getter still answers false; once the icon is shown
    // it answers true.
    cAlwaysOn::setDiskIconShouldDisplay(false);
    cAlwaysOn::setDiskIconShouldUpdate(true);
    EXPECT_FALSE(cAlwaysOn::getDiskIconShouldUpdate());
    cAlwaysOn::setDiskIconShouldDisplay(true);
    EXPECT_TRUE(cAlwaysOn::getDiskIconShouldUpdate());
    cAlwaysOn::setDiskIconShouldUpdate(false);
    EXPECT_FALSE(cAlwaysOn::getDiskIconShouldUpdate());
}

TEST_F(AlwaysOnTest, TheCursorLayerIsThreeDuringTheBootAndOneAfter)
{
    // Both states are made with the manager, so setFirstState can switch to them by id.
    new cBootup(mManager);
    new cStrapUsageScreen(mManager);
    // Layer 1 before any state runs; the boot state raises it to 3, and the strap usage screen
    // brings it back to 1.
    EXPECT_EQ(cAlwaysOn::getCurrentCursorLayer(), cAlwaysOn::eCursorLayer_1);
    mManager.setFirstState(eGamestate_bootup, eLayer_main);
    mManager.update(0.1f);
    EXPECT_EQ(cAlwaysOn::getCurrentCursorLayer(), cAlwaysOn::eCursorLayer_3);
    mManager.setFirstState(eGamestate_strapusage, eLayer_main);
    mManager.update(0.2f);
    EXPECT_EQ(cAlwaysOn::getCurrentCursorLayer(), cAlwaysOn::eCursorLayer_1);
}

TEST_F(AlwaysOnTest, TheCursorIsA40PixelSpriteAboveLeftOfThePointerAndTheEmptyTypeDrawsNothing)
{
    // With useTextureForCursor on, layer 1's type is wandFat, and its texture has to be found by
    // name.
    begin("g_alwaysOnSettings = { useTextureForCursor = true }\n");
    // The wand's texture by name only: no pixels are looked at.
    cHcTexture wand;
    wand.setName(cFxName<char>("cursorWand_fat"));
    cHcTexture::getDefaultResolver().addTexture(&wand);
    EXPECT_EQ(cAlwaysOn::getCursorType(cAlwaysOn::eCursorLayer_1), cAlwaysOn::eCursorType_wandFat);
    EXPECT_EQ(cAlwaysOn::getCursorType(cAlwaysOn::eCursorLayer_0), cAlwaysOn::eCursorType_journal);
    Cursor::gCursor.mValidLocation = true;
    Cursor::gCursor.mLocation.setXY(100.0f, 50.0f);

    int sprites = 0;
    for (const sHcDrawRecord& record : recordPass(eRenderPass_notices))
    {
        if (record.mCall != eHcDrawCall::drawSprite)
            continue;
        ++sprites;
        // The pointer at (100, 50) gives a sprite whose top-left is at (92, 43), 8 pixels left and
        // 7 above the pointer, 40 by 40 in size.
        EXPECT_FLOAT_EQ(record.mRect.mTopLeft.mX, 92.0f);
        EXPECT_FLOAT_EQ(record.mRect.mTopLeft.mY, 43.0f);
        EXPECT_FLOAT_EQ(record.mRect.mSize.mX, 40.0f);
        EXPECT_FLOAT_EQ(record.mRect.mSize.mY, 40.0f);
        EXPECT_FLOAT_EQ(record.mUV1.mU, 1.0f);
    }
    EXPECT_EQ(sprites, 1);

    // Neither the empty type nor one whose texture no group has (the boot's
    // "customName") draws anything.
    for (cAlwaysOn::eCursorType type : {cAlwaysOn::eCursorType_none, cAlwaysOn::eCursorType_custom})
    {
        cAlwaysOn::setCursorOnLayer(type, cAlwaysOn::eCursorLayer_1);
        for (const sHcDrawRecord& record : recordPass(eRenderPass_notices))
            EXPECT_NE(record.mCall, eHcDrawCall::drawSprite) << cAlwaysOn::getCursorTextureName(type);
    }

    // Without a location there is no cursor either.
    cAlwaysOn::setCursorOnLayer(cAlwaysOn::eCursorType_hand, cAlwaysOn::eCursorLayer_1);
    Cursor::gCursor.mValidLocation = false;
    for (const sHcDrawRecord& record : recordPass(eRenderPass_notices))
        EXPECT_NE(record.mCall, eHcDrawCall::drawSprite);
    // The cursor and the resolver are globals, so both are put back for later tests.
    Cursor::testReset();
    cHcTexture::getDefaultResolver().removeTexture(&wand);
}

TEST_F(AlwaysOnTest, ItsScriptIsCalledAndAnEntityWithoutDoCppUpdateIsStillRendered)
{
    begin("g_alwaysOn = {\n"
          "  data = { creationOrder = { { name = 'cursorCAMERA' } } },\n"
          "  cursorCAMERA = { cppType = 'camera', position = { x = 1, y = 2, z = 3 } },\n"
          "}\n"
          "SafeZone = { doCppUpdate = false }\n"
          "updates = 0\n"
          "function onUpdate(dt, x, y, layer, cursorType, rotation)\n"
          "  updates = updates + 1; lastLayer = layer; lastType = cursorType end\n"
          "renders = 0\n"
          "function onRender() renders = renders + 1 end\n");
    // The script names it "cursorCAMERA", yet it is found as the cursor camera.
    ASSERT_NE(gAlwaysOn.mCursorCamera, nullptr); // the name without regard to case
    ASSERT_NE(gAlwaysOn.mSafeZone, nullptr);
    // An update would fade its borders to alpha 0.2.
    gAlwaysOn.mSafeZone->fade() = true;
    gAlwaysOn.mSafeZone->draw() = true;

    mAlwaysOn->main_update(0.1f, kDt);
    EXPECT_EQ(eval(*gAlwaysOn.mScript, "updates"), "1");
    // onUpdate received layer 1 and cursor type 1 from the C++ side.
    EXPECT_EQ(eval(*gAlwaysOn.mScript, "lastLayer"), "1");
    EXPECT_EQ(eval(*gAlwaysOn.mScript, "lastType"), "1");
    // Not updated: its borders keep the colour of its construction.
    EXPECT_FLOAT_EQ(gAlwaysOn.mSafeZone->getBorder(2).mColour.mA, 1.0f);

    // Although not updated, the safe zone still draws its four border rectangles, and the script's
    // onRender runs once.
    int rects = 0;
    for (const sHcDrawRecord& record : recordPass(eRenderPass_notices))
        rects += record.mCall == eHcDrawCall::drawRect ? 1 : 0;
    EXPECT_EQ(rects, 4);
    EXPECT_EQ(eval(*gAlwaysOn.mScript, "renders"), "1");

    // Switching the flags in the script takes effect on the next update: the borders fade to 0.2
    // and nothing is drawn.
    run(*gAlwaysOn.mScript, "SafeZone.doCppUpdate = true; SafeZone.doCppRender = false");
    mAlwaysOn->main_update(0.2f, kDt);
    EXPECT_FLOAT_EQ(gAlwaysOn.mSafeZone->getBorder(2).mColour.mA, 0.2f);
    for (const sHcDrawRecord& record : recordPass(eRenderPass_notices))
        EXPECT_NE(record.mCall, eHcDrawCall::drawRect);
}

// The misc page's read-outs and requests, the audio manager's starve count
// first among them.
TEST_F(AlwaysOnTest, TheMiscPageShowsTheStarveCountAndTheMemoryItems)
{
    begin("g_alwaysOn = {}\n");
    const auto* misc = dynamic_cast<const Debug::cGroup*>(Debug::findItem(Debug::getMiscPage()));
    ASSERT_NE(misc, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < misc->getChildCount(); ++i)
    {
        const cFxString<char16_t>& name = misc->getChild(i)->getName();
        names.emplace_back();
        // Each UTF-16 unit is cut to a char, which is enough for these ASCII names.
        for (int c = 0; c < name.length(); ++c)
            names.back().push_back(char(name.getCStr()[c]));
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "Version Stamp", "FMOD Starve Count", "Free memory:", "Free LuaSmall memory:",
                  "Free LuaLarge memory:", "Free globalnew memory:", "Do memory dump", "Do audio memdump",
                  "Do texture memdump", "AutoRun SoakTest x", "AutoRun Players", "Timer Multiplier"}));
    const auto* starves = dynamic_cast<const Debug::cDisplay<int>*>(misc->getChild(1));
    ASSERT_NE(starves, nullptr);
    // The display is bound to the audio manager's counter itself, by address, so it shows the live
    // count.
    EXPECT_EQ(&starves->getValue(), &Audio::cAudioManager::m_FMODStarveCount);
}

// At file scope because the frame hook is a lambda without captures.
uint32_t sErrorFrames = 0;

TEST_F(AlwaysOnTest, TheDiscIsCheckedOncePerSecondOfFrameTimeAndAnErrorWaitsForTheDrive)
{
    // Without the console's font the error screens return to the system menu.
    if (!RomFont::getIsInited())
        RomFont::initRomFont();
    // The drive reports the cover open; the third error frame closes it.
    sErrorFrames = 0;
    setGameLoopFrameLimit(0);
    setGameLoopFrameHook(
        [](uint32_t)
        {
            if (++sErrorFrames == 3)
                DVDTestClearDriveStatus();
        });
    DVDTestForceDriveStatus(kDvdStatusNoDisc);
    // The disc check adds up the frame time it is given. Here 0.5 + 0.49 = 0.99 s stays under a
    // second, so no check and no error frames. The next 0.01 s brings the sum to a full second:
    // the check sees the open cover and waits through three error frames until the hook clears the
    // status.
    cAlwaysOn::checkDisc(0.5f);
    cAlwaysOn::checkDisc(0.49f);
    EXPECT_EQ(sErrorFrames, 0u);
    cAlwaysOn::checkDisc(0.01f);
    EXPECT_EQ(sErrorFrames, 3u);
    EXPECT_EQ(DVDGetDriveStatus(), kDvdStatusReady);

    // The timer started again at 0.
    DVDTestForceDriveStatus(kDvdStatusWrongDisc);
    sErrorFrames = 0;
    // The sum started again at 0 after the check, so 0.99 s triggers nothing; the next 0.01 s
    // triggers the check again.
    cAlwaysOn::checkDisc(0.99f);
    EXPECT_EQ(sErrorFrames, 0u);
    cAlwaysOn::checkDisc(0.01f);
    EXPECT_EQ(sErrorFrames, 3u);
    setGameLoopFrameHook(nullptr);
    DVDTestClearDriveStatus();
}

// Writes "black" for each frame presented black, so the exit test's output shows whether blacking
// came after the save ended.
void reportBlack(const sVIPresentFrame& frame, void*)
{
    if (frame.black)
        std::fprintf(stderr, "black\n");
}

TEST_F(AlwaysOnTest, PowerPressedDuringASaveActsInTheFirstIdleFrameAfterBlackingThePicture)
{
    // The child gets a tiny 16 by 2 frame buffer and one stepped retrace, so present callbacks can
    // fire. The power press is held while the save is in progress. On the first update after the
    // save ends, the child blacks the picture and exits with the shutdown code. The anchored
    // pattern allows exactly these two lines in this order, so "not reached" must never print.
    EXPECT_EXIT(
        {
            VIInit();
            GXRenderModeObj mode{};
            mode.fbWidth = 16;
            mode.xfbHeight = 2;
            VIConfigure(&mode);
            static uint8_t buffer[16 * 2 * 2];
            VISetNextFrameBuffer(buffer);
            VIFlush();
            VIHostStepRetrace();
            VISetPresentCallback(reportBlack, nullptr);
            mAlwaysOn->getSaveMngr().testSetSaveOrLoadInProgress(true);
            cAlwaysOn::powerCallback();
            mAlwaysOn->main_update(0.1f, kDt);
            std::fprintf(stderr, "kept during the save\n");
            mAlwaysOn->getSaveMngr().testSetSaveOrLoadInProgress(false);
            mAlwaysOn->main_update(0.2f, kDt);
            std::fprintf(stderr, "not reached\n");
        },
        testing::ExitedWithCode(OS_HOST_EXIT_SHUTDOWN), "^kept during the save\nblack\n$");
}

TEST_F(AlwaysOnTest, ForcedTheButtonsActEvenDuringASave)
{
    // Passing true to processResetAndPowerButtons makes the reset act even though a save is in
    // progress, ending the child with the restart code.
    EXPECT_EXIT(
        {
            mAlwaysOn->getSaveMngr().testSetSaveOrLoadInProgress(true);
            cAlwaysOn::resetCallback();
            cAlwaysOn::processResetAndPowerButtons(true);
        },
        testing::ExitedWithCode(OS_HOST_EXIT_RESTART), "");
}

} // namespace
