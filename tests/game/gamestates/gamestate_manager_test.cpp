// The gamestate manager: layer switching a frame after a request, rendering by
// pass mask, the home-button menu and its "not available" icon, and the
// missing-remote message.

#include "game/gamestates/gamestate_manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "game/app.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/bootup.h"
#include "game/gamestates/lua_gamestate_manager.h"
#include "game/gamestates/strap_usage_screen.h"
#include "game/gamestates/wii_lot_check_state.h"
#include "platform/kpad/kpad.h"
#include "platform/os/reset.h"
#include "platform/wpad/wpad_host.h"
#include "render/draw/draw_interface.h"
#include "render/textures/texture.h"
#include "render/textures/texture_resolver.h"
#include "services/audio/audio_manager.h"
#include "services/input/input_controller_wii.h"
#include "services/input/input_manager.h"

namespace
{

using namespace Gamestate;

// The four-remote controller with the connection answer and the just-pressed
// buttons a test sets, counting its updates.
class cScriptedController : public cInputControllerWii
{
public:
    // Counts updates so a test can see whether the manager polled input in a frame.
    void update(float, float) override { ++mUpdates; }
    // When mFlags is 0 it reports every remote connected. Otherwise it hands mFlags back as the
    // reason mask and reports a fault, which is how the missing-remote tests choose a reason.
    bool checkConnections(float, unsigned short& mask) override
    {
        if (mFlags == 0)
            return true;
        mask = mFlags;
        return false;
    }
    // A key counts as just pressed when its bit is set in mJustPressed, on any channel.
    bool isKeyJustPressed(eWiiKeyMap key, unsigned int) const override { return (mJustPressed & key) != 0; }

    unsigned short mFlags = 0; // 0: all connected
    uint32_t mJustPressed = 0;
    int mUpdates = 0;
};

// Every logging state and the menu append to this log. SetUp clears it, and takeLog drains it
// after each check.
std::vector<std::string> sGamestateManagerLog;

// Logs every call as "<name>.<call>" and answers updates with mNext.
class cLoggingState : public iGamestate
{
public:
    cLoggingState(cGamestateMngr& manager, eGamestate type, eLayer layer, int mask, const char* name)
        : iGamestate(manager, type, layer, mask), mName(name), mNext(type)
    {
    }

    void main_begin() override { sGamestateManagerLog.push_back(mName + ".begin"); }
    eGamestate main_update(float, float) override
    {
        sGamestateManagerLog.push_back(mName + ".update");
        // The answer is read once and then reset to the state's own type. A request a test sets is
        // therefore made in one update only, and later updates keep the state.
        const eGamestate next = mNext;
        mNext = getType();
        return next;
    }
    void main_render(eRenderPass pass) override { sGamestateManagerLog.push_back(mName + ".render" + std::to_string(pass)); }
    void main_end() override { sGamestateManagerLog.push_back(mName + ".end"); }

    std::string mName;
    eGamestate mNext; // answered once, then the state's own type
};

// The menu is marked loaded in its constructor because activateWiiHomeMenu only opens a loaded
// menu. Its update answers whatever a test puts in mAnswer.
class cLoadedHomeMenu : public cWiiLotCheckState
{
public:
    explicit cLoadedHomeMenu(cGamestateMngr& manager) : cWiiLotCheckState(manager) { mLoaded = true; }
    void main_begin() override { sGamestateManagerLog.push_back("menu.begin"); }
    eGamestate main_update(float, float) override { return mAnswer; }
    void main_end() override { sGamestateManagerLog.push_back("menu.end"); }

    // Its own type keeps the overlay open. Any other answer closes it, and the menu and reset
    // answers leave the game.
    eGamestate mAnswer = eGamestate_wiiLotCheck;
};

class GamestateManagerTest : public ::testing::Test
{
protected:
    // The input manager and the remote host are reset so that each test starts with no controllers
    // and no motor state. SetUp then installs the scripted controller and routes home presses to
    // the manager's handler.
    void SetUp() override
    {
        sGamestateManagerLog.clear();
        cInputManager::testReset();
        WPADHostReset();
        KPADInit();
        mController.init();
        cInputManager::testInstallController(eWiiController_wii, &mController);
        cInputManager::setOnHomeButtonPressedCallback(cGamestateMngr::onHomeButtonPressed);
        // onHomeButtonPressed reaches the manager through this global, so the global must name
        // this fixture's manager for the duration of the test.
        gGamestateMngr = &mManager;
    }
    // Undoes SetUp. It also stops any draw recording a test started, so records do not pile up
    // across tests.
    void TearDown() override
    {
        gGamestateMngr = nullptr;
        cInputManager::setOnHomeButtonPressedCallback(nullptr);
        cInputManager::testReset();
        WPADHostReset();
        cHcDrawInterface::mSingleInstance.stopRecording();
    }

    // Joins the entries with spaces, so {"lua.begin", "lua.update"} gives "lua.begin lua.update",
    // and empties the log for the next check.
    std::string takeLog()
    {
        std::string text;
        for (const std::string& entry : sGamestateManagerLog)
            text += (text.empty() ? "" : " ") + entry;
        sGamestateManagerLog.clear();
        return text;
    }

    cScriptedController mController;
    // Owns every state the tests make with new and deletes them when the fixture is destroyed.
    cGamestateMngr mManager;
};

using GamestateManagerDeathTest = GamestateManagerTest;

TEST_F(GamestateManagerTest, AStateNamingAnotherSwitchesTheLayerInTheNextFrame)
{
    auto* lua = new cLoggingState(mManager, eGamestate_luaGamestate, eLayer_main, 0x210, "lua");
    new cLoggingState(mManager, eGamestate_title, eLayer_main, 0x8, "title");
    // setFirstState only queues the state: its begin runs in the next update, as the log shows.
    mManager.setFirstState(eGamestate_luaGamestate, eLayer_main);
    mManager.update(0.1f);
    EXPECT_EQ(takeLog(), "lua.begin lua.update");
    EXPECT_TRUE(mManager.isActive(eGamestate_luaGamestate));

    lua->mNext = eGamestate_title;
    mManager.update(0.2f);
    // An answer naming another type is acted on in the following update. That frame ends lua, then
    // begins and updates the title.
    EXPECT_EQ(takeLog(), "lua.update"); // the request waits for the next frame
    mManager.update(0.3f);
    EXPECT_EQ(takeLog(), "lua.end title.begin title.update");
    EXPECT_TRUE(mManager.isActive(eGamestate_title));
    EXPECT_FALSE(mManager.isActive(eGamestate_luaGamestate));
}

TEST_F(GamestateManagerTest, ReturningItsOwnTypeOrNoChangeKeepsTheState)
{
    auto* lua = new cLoggingState(mManager, eGamestate_luaGamestate, eLayer_main, 0x210, "lua");
    mManager.setFirstState(eGamestate_luaGamestate, eLayer_main);
    mManager.update(0.1f);
    takeLog();
    // Answering the state's own type and answering eGamestate_none both keep it. Each pass gives
    // two plain updates, with no end and no begin.
    for (eGamestate answer : {eGamestate_luaGamestate, eGamestate_none})
    {
        lua->mNext = answer;
        mManager.update(0.2f);
        mManager.update(0.3f);
        EXPECT_EQ(takeLog(), "lua.update lua.update") << answer;
    }
}

TEST_F(GamestateManagerTest, SetFirstStateOnABusyLayerEndsItsStateAtTheNextUpdate)
{
    new cLoggingState(mManager, eGamestate_luaGamestate, eLayer_main, 0x210, "lua");
    new cLoggingState(mManager, eGamestate_bootup, eLayer_main, 0x8, "boot");
    mManager.setFirstState(eGamestate_luaGamestate, eLayer_main);
    mManager.update(0.1f);
    takeLog();
    // Setting a first state on a layer that already runs one ends the old state in the next
    // update, before the new one begins.
    mManager.setFirstState(eGamestate_bootup, eLayer_main);
    mManager.update(0.2f);
    EXPECT_EQ(takeLog(), "lua.end boot.begin boot.update");
}

TEST_F(GamestateManagerTest, LayersUpdateInOrderAndRenderOnlyInTheirPasses)
{
    new cLoggingState(mManager, eGamestate_alwaysOn, eLayer_alwaysOn, 0x320, "alwaysOn");
    new cLoggingState(mManager, eGamestate_hostGamestate, eLayer_host, 0x210, "host");
    new cLoggingState(mManager, eGamestate_bootup, eLayer_main, 0x8, "boot");
    new cLoggingState(mManager, eGamestate_pausedGamestate, eLayer_paused, 0x100, "paused");
    mManager.setFirstState(eGamestate_bootup, eLayer_main);
    mManager.setFirstState(eGamestate_alwaysOn, eLayer_alwaysOn);
    mManager.setFirstState(eGamestate_pausedGamestate, eLayer_paused);
    mManager.setFirstState(eGamestate_hostGamestate, eLayer_host);
    // Layers update as always-on, host, main, then paused, whatever order setFirstState was called
    // in.
    mManager.update(0.1f);
    EXPECT_EQ(takeLog(), "alwaysOn.begin alwaysOn.update host.begin host.update boot.begin boot.update "
                         "paused.begin paused.update");
    // Passes run in increasing value, and a state draws in each pass whose bit is set in its mask.
    // Boot (0x8) draws in pass 8. Host (0x210) draws in 16 and 512. Always-on (0x320) draws in 32,
    // 256 and 512. Paused (0x100) draws in 256. Within a shared pass the always-on state draws
    // first.
    mManager.render();
    EXPECT_EQ(takeLog(), "boot.render8 host.render16 alwaysOn.render32 alwaysOn.render256 paused.render256 "
                         "alwaysOn.render512 host.render512");
}

TEST_F(GamestateManagerTest, TheGamesStatesCarryTheirMasks)
{
    const struct
    {
        iGamestate* state;
        int mask;
        eLayer layer;
    } cases[] = {
        {new cAlwaysOn(mManager), 0x320, eLayer_alwaysOn},
        {new cLuaGamestateMngr(mManager, eGamestate_luaGamestate), 0x210, eLayer_main},
        {new cLuaGamestateMngr(mManager, eGamestate_hostGamestate), 0x210, eLayer_host},
        {new cLuaGamestateMngr(mManager, eGamestate_pausedGamestate), 0x210, eLayer_paused},
        {new cStrapUsageScreen(mManager), 0x100, eLayer_main},
        {new cBootup(mManager), 0x8, eLayer_main},
        {new cWiiLotCheckState(mManager), 0x100, eLayer_alwaysOn},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(getTypeAsString(c.state->getType()));
        EXPECT_EQ(c.state->getRenderPass(), c.mask);
        EXPECT_EQ(c.state->getLayer(), c.layer);
        EXPECT_EQ(mManager.getState(c.state->getType()), c.state);
    }
    // Values outside the enum give INVALID on both sides: 13 names the last type, while 14 and -1
    // fall outside.
    EXPECT_STREQ(getTypeAsString(13), "eGamestate_wiiLotCheck");
    EXPECT_STREQ(getTypeAsString(14), "INVALID");
    EXPECT_STREQ(getTypeAsString(-1), "INVALID");
}

// ---------------------------------------------------------------------------
// Missing remotes
// ---------------------------------------------------------------------------

TEST_F(GamestateManagerTest, TheFirstMissingRemoteReasonPicksTheMessage)
{
    // Each case sets one or two reason bits, and the order in which the manager checks reasons
    // picks the message. With 16|1, for example, reason 16 wins over reason 1, which alone gives
    // RECONNECT_WR1.
    const struct
    {
        unsigned short flags;
        const char16_t* message;
    } cases[] = {
        {2 | 4, u"RECONNECT_WR2"},  {16 | 1, u"Error_UNKN_01"}, {64 | 32, u"Error_WBCM_01"},
        {32 | 8, u"Error_WBCM_02"}, {1, u"RECONNECT_WR1"},      {8, u"RECONNECT_WR4"},
        {4, u"RECONNECT_WR3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        mController.mFlags = c.flags;
        // The connection check runs inside update, so the message is built only after an update.
        mManager.update(1.0f);
        EXPECT_FALSE(mManager.areAllControllersConnected());
        EXPECT_TRUE(mManager.constructDisconnectionMessageString() == c.message);
    }
}

TEST_F(GamestateManagerTest, WhileARemoteIsMissingOnlyTheAlwaysOnLayerUpdates)
{
    new cLoggingState(mManager, eGamestate_alwaysOn, eLayer_alwaysOn, 0x320, "alwaysOn");
    new cLoggingState(mManager, eGamestate_luaGamestate, eLayer_main, 0x210, "lua");
    mManager.setFirstState(eGamestate_alwaysOn, eLayer_alwaysOn);
    mManager.setFirstState(eGamestate_luaGamestate, eLayer_main);
    mManager.update(0.1f);
    takeLog();
    // The disk icon is turned on so the test can see its updates paused while a remote is missing.
    cAlwaysOn::setDiskIconShouldDisplay(true);
    Audio::cAudioManager::audioManager_init();
    // Reads the master audio category's paused flag, which the manager sets while a remote is
    // missing and clears when the remote returns.
    const auto masterPaused = []
    {
        bool paused = false;
        Audio::cAudioManager::getCategory("master")->getPaused(&paused);
        return paused;
    };

    // Rumble is started first so the test can see the manager switch the motor off when a remote
    // goes missing.
    WPADControlMotor(0, WPAD_MOTOR_RUMBLE);
    mController.mFlags = 1;
    mManager.update(0.2f);
    // Only the always-on layer updates; lua gets no update while the remote is missing.
    EXPECT_EQ(takeLog(), "alwaysOn.update");
    EXPECT_TRUE(masterPaused());
    EXPECT_FALSE(WPADHostIsMotorOn(0));
    EXPECT_FALSE(cAlwaysOn::getDiskIconShouldUpdate());
    mManager.render(); // the frozen layers still render
    // The missing remote does not stop rendering: lua still draws its pass 16.
    EXPECT_NE(takeLog().find("lua.render16"), std::string::npos);

    mController.mFlags = 0;
    mManager.update(0.3f);
    // With every remote back, the main layer updates again, audio resumes and the disk icon
    // updates again.
    EXPECT_EQ(takeLog(), "alwaysOn.update lua.update");
    EXPECT_FALSE(masterPaused());
    EXPECT_TRUE(cAlwaysOn::getDiskIconShouldUpdate());
    // The disk icon switch and the audio manager are process-wide, so both are put back for later
    // tests.
    cAlwaysOn::setDiskIconShouldDisplay(false);
    Audio::cAudioManager::audioManager_deinit();
}

TEST_F(GamestateManagerTest, TheAButtonIconBlinksWithAOneSecondPeriod)
{
    // Reason 16 makes the overlay draw the small A-button icon, and that sprite is what this test
    // follows.
    mController.mFlags = 16;
    // The icon's texture by name only: no pixels are looked at.
    cHcTexture iconTexture;
    // The icon texture is registered with the default resolver so the overlay finds something to
    // draw. The resolver outlives the test, so the texture is removed at the end.
    iconTexture.setName(cFxName<char>("icon_AButtonSmall"));
    cHcTexture::getDefaultResolver().addTexture(&iconTexture);
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    draw.startRecording();
    std::string shown;
    for (int frame = 1; frame <= 30; ++frame) // 0.1 s frames
    {
        // Update times are absolute: frame n updates at 0.1·n seconds. After the first frame,
        // whose step is 0, each frame advances the clock by 0.1 s.
        mManager.update(0.1f * static_cast<float>(frame));
        // Only the records added by this frame's render are examined.
        const size_t before = draw.getRecords().size();
        mManager.render();
        bool icon = false;
        // The icon is the only sprite of the overlay.
        for (size_t i = before; i < draw.getRecords().size(); ++i)
        {
            const sHcDrawRecord& record = draw.getRecords()[i];
            if (record.mCall != eHcDrawCall::drawSprite)
                continue;
            icon = true;
            EXPECT_EQ(record.mRect.mTopLeft.mX, 528.0f);
            EXPECT_EQ(record.mRect.mTopLeft.mY, 336.0f);
            EXPECT_EQ(record.mRect.mSize.mX, 32.0f);
        }
        // One character per frame. Frames 1 to 5 reach 0.4 s of elapsed time and show nothing;
        // frame 6 reaches 0.5 s and the icon appears for five frames.
        shown += icon ? '#' : '.';
    }
    // Half a second on, half a second off (the first frame's step is 0).
    EXPECT_EQ(shown, ".....#####.....#####.....#####");
    cHcTexture::getDefaultResolver().removeTexture(&iconTexture);
}

TEST_F(GamestateManagerTest, ABalanceBoardFaultAndAPressOfASkipTheGame)
{
    // A real Lua gamestate manager runs on the main layer so the test can count its skip requests.
    auto* lua = new cLuaGamestateMngr(mManager, eGamestate_luaGamestate);
    mManager.setFirstState(eGamestate_luaGamestate, eLayer_main);
    mManager.update(0.1f);
    // Marking channel 3 as requiring a remote ties the fault to a channel. An accepted skip clears
    // that mark, as the last check shows.
    cInputManager::getCurrentInputControllerPtr()->setWiiMoteRequired(3, true);
    mController.mFlags = 16;
    mManager.update(0.2f);
    // The fault alone asks for no skip. A just-pressed A in a later update asks once.
    EXPECT_EQ(lua->getSkipRequests(), 0);
    mController.mJustPressed = eWiiKey_A;
    mManager.update(0.3f);
    EXPECT_EQ(lua->getSkipRequests(), 1);
    EXPECT_FALSE(mController.getChannelRecord(3).mRequired);
}

// ---------------------------------------------------------------------------
// Home button
// ---------------------------------------------------------------------------

TEST_F(GamestateManagerTest, HomeMenuLocksNest)
{
    new cLoadedHomeMenu(mManager);
    // Locks nest: after two locks the menu stays refused until the second unlock.
    mManager.lockHomeMenu();
    mManager.lockHomeMenu();
    mManager.unlockHomeMenu();
    EXPECT_FALSE(mManager.activateWiiHomeMenu());
    // A refused activation leaves no overlay in place.
    EXPECT_EQ(mManager.getOverlay(), nullptr);
    mManager.unlockHomeMenu();
    EXPECT_TRUE(mManager.activateWiiHomeMenu());
    EXPECT_EQ(takeLog(), "menu.begin");
    // Activation begins the menu at once, without waiting for an update, and makes it the overlay.
    EXPECT_EQ(mManager.getOverlay(), mManager.getState(eGamestate_wiiLotCheck));
}

TEST_F(GamestateManagerTest, WhileTheMenuIsOpenLayersRenderButDoNotUpdate)
{
    new cLoggingState(mManager, eGamestate_luaGamestate, eLayer_main, 0x210, "lua");
    new cLoadedHomeMenu(mManager);
    mManager.setFirstState(eGamestate_luaGamestate, eLayer_main);
    mManager.update(0.1f);
    // Goes through the callback that SetUp installed, which opens the menu on the global manager.
    cInputManager::onHomeButtonPressed(0);
    takeLog();
    const int inputUpdates = mController.mUpdates;
    mManager.update(0.2f);
    // The menu's update writes no log, and neither lua nor the controller is updated while the
    // overlay is open.
    EXPECT_EQ(takeLog(), "");
    EXPECT_EQ(mController.mUpdates, inputUpdates);
    mManager.render();
    // The layers below the overlay still render in their passes.
    EXPECT_EQ(takeLog(), "lua.render16 lua.render512");
}

TEST_F(GamestateManagerTest, AnOverlayAnsweringAnotherTypeCloses)
{
    auto* menu = new cLoadedHomeMenu(mManager);
    ASSERT_TRUE(mManager.activateWiiHomeMenu());
    mManager.update(0.1f);
    EXPECT_NE(mManager.getOverlay(), nullptr);
    menu->mAnswer = eGamestate_title;
    // Answering the title instead of its own type ends the menu in that same update and clears the
    // overlay.
    mManager.update(0.2f);
    EXPECT_EQ(mManager.getOverlay(), nullptr);
    EXPECT_EQ(takeLog(), "menu.begin menu.end");
}

TEST_F(GamestateManagerDeathTest, TheOverlaysMenuAndResetAnswersLeaveTheGame)
{
    const struct
    {
        eGamestate answer;
        int status;
        const char* line;
    } cases[] = {
        {eGamestate_returnToMenu, OS_HOST_EXIT_RETURN_TO_MENU, "return to the system menu"},
        {eGamestate_reset, OS_HOST_EXIT_RESTART, "restart"},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own manager so that its menu is the only one registered.
        cGamestateMngr manager;
        auto* menu = new cLoadedHomeMenu(manager);
        ASSERT_TRUE(manager.activateWiiHomeMenu());
        menu->mAnswer = c.answer;
        EXPECT_EXIT(
            {
                dup2(2, 1);
                manager.update(0.1f);
            },
            ::testing::ExitedWithCode(c.status), c.line);
        // Only the child process exited. The parent's menu is set back to its own type before this
        // case's manager is destroyed.
        menu->mAnswer = eGamestate_wiiLotCheck;
    }
}

TEST_F(GamestateManagerTest, ARefusedPressShowsTheIconOnlyWhenAsked)
{
    // With no menu state registered the press is refused. The icon appears only after
    // setDisplayNoHomeMenuIcon(true).
    cInputManager::onHomeButtonPressed(0); // no menu state: refused
    EXPECT_FALSE(mManager.isNoHomeMenuIconShown());
    mManager.setDisplayNoHomeMenuIcon(true);
    cInputManager::onHomeButtonPressed(0);
    EXPECT_TRUE(mManager.isNoHomeMenuIconShown());
}

TEST_F(GamestateManagerTest, TheNotAvailableIconFadesInAndIsHiddenAfterOneAndAHalfSeconds)
{
    mManager.setDisplayNoHomeMenuIcon(true);
    // The first update only sets the clock, so the icon starts at 1.0 s and is 0.09 s old after
    // the next update.
    mManager.update(1.0f); // the first update's step is 0
    mManager.activateNoHomeMenuIcon();
    mManager.update(1.09f);
    ASSERT_TRUE(mManager.isNoHomeMenuIconShown());

    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    draw.startRecording();
    mManager.render();
    const sHcDrawRecord* sprite = nullptr;
    for (const sHcDrawRecord& record : draw.getRecords())
        if (record.mCall == eHcDrawCall::drawSprite)
            sprite = &record;
    ASSERT_NE(sprite, nullptr);
    // At 0.09 s after activation the icon is part way through fading in.
    EXPECT_NEAR(sprite->mColour.mA, 0.48f, 1e-4f);
    EXPECT_EQ(sprite->mRect.mTopLeft.mX, 540.0f);
    EXPECT_EQ(sprite->mRect.mTopLeft.mY, 32.0f);
    EXPECT_EQ(sprite->mRect.mSize.mX, 56.0f);
    EXPECT_EQ(sprite->mUV1.mU, 1.0f);
    // Every start of primitive drawing is matched by an end.
    EXPECT_EQ(draw.getCallCount(eHcDrawCall::startDrawPrimitives),
              draw.getCallCount(eHcDrawCall::endDrawPrimitives));

    const struct
    {
        float at;
        float alpha;
    } fade[] = {{1.75f, 1.0f}, {2.4f, (1.0f - 1.4f / 1.5f) / 0.125f}};
    for (const auto& f : fade)
    {
        mManager.update(f.at);
        EXPECT_NEAR(mManager.getNoHomeMenuIconAlpha(), f.alpha, 1e-3f) << f.at;
    }
    // At 1.51 s the icon is older than its 1.5 s life and is hidden.
    mManager.update(2.51f);
    EXPECT_FALSE(mManager.isNoHomeMenuIconShown());
}

} // namespace
