// A Lua gamestate: where its callbacks run, switches, its requests and the
// shared pause.

#include "tests/game/debug_capture_test_support.h"
#include "tests/game/debug_menu_test_support.h"
#include "tests/game/gamestates/lua_gamestate_test_support.h"
#include "tests/services/input/input_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{
using Gamestate::cLuaGamestate;
using Gamestate::cLuaGamestateMngr;

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, CreatedRunsInTheJobWhileFramesGoOn);
// The first two lines of this test show that requesting a load makes the gamestate's slot at once,
// before any job runs: getGamestate already returns it, in the created state.
TEST_F(LuaGamestateTest, CreatedRunsInTheJobWhileFramesGoOn)
{
    writeGamestate("gsW");
    ASSERT_TRUE(mManager->loadFirstGamestate());
    // The worker held at its first safe point: frames go on and nothing of
    // the load happens until it is resumed.
    AsyncWork::pauseBackgroundThread();
    // The request is made while the worker is held, so the job cannot start until
    // resumeBackgroundThread.
    mManager->requestAsyncLoad("gsW");
    cLuaGamestate* w = mManager->getGamestate("gsW");
    for (int i = 0; i < 5; ++i)
        frame();
    // Held between jobs: the load has not begun.
    EXPECT_EQ(w->getLoadingState(), cLuaGamestate::eLoading_created);
    // The held load already counts as in flight, which is what keeps finishJobs waiting for it.
    EXPECT_EQ(cLuaGamestateMngr::getAsyncLoadingCount(), 1);
    // Five frames give exactly five onUpdate calls on home, so the pending load neither blocks nor
    // skips a frame.
    EXPECT_EQ(value(mManager->getCurrentGamestate(), "counts.updated"), "5");
    AsyncWork::resumeBackgroundThread();
    // finishJobs keeps running frames until no slot asks for a load or unload and the in-flight
    // count is back to zero.
    finishJobs();
    EXPECT_EQ(value(w, "counts.created"), "1");
    // Loading only creates: onActivated waits until the gamestate becomes current.
    EXPECT_EQ(value(w, "counts.activated"), "0");

    // "onDestroyed" runs in the unload job, before the script goes.
    mManager->requestAsyncUnload("gsW");
    finishJobs();
    // Once unloaded, the name no longer finds a slot, so `w` must not be read from here on.
    EXPECT_EQ(mManager->getGamestate("gsW"), nullptr);
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, ContinueNeverDeactivatesAndASwitchWaitsForTheLoad);
TEST_F(LuaGamestateTest, ContinueNeverDeactivatesAndASwitchWaitsForTheLoad)
{
    // Only the gamestate to switch to is written here, because SetUp has already written home and
    // built the manager.
    writeGamestate("gsNext");
    ASSERT_TRUE(mManager->loadFirstGamestate());
    cLuaGamestate* home = mManager->getCurrentGamestate();
    for (int i = 0; i < 3; ++i)
        frame();
    // Home's script answers 'continue' by default, and that answer never deactivates it.
    EXPECT_EQ(value(home, "counts.deactivated"), "0");
    // frame() passes kDt, and the Lua side compares it with 1/60 within a tolerance, since the
    // float step is read as a Lua number.
    EXPECT_EQ(value(home, "math.abs(lastDt - 1 / 60) < 1e-6"), "true");

    // Switching to a gamestate still loading: refused until it is loaded.
    AsyncWork::pauseBackgroundThread();
    mManager->requestAsyncLoad("gsNext");
    // From now on, each home onUpdate returns 'gsNext', so the switch is asked for again every
    // frame until it is accepted.
    run(*home->getScript(), "answer = 'gsNext'");
    for (int i = 0; i < 3; ++i)
        frame();
    // While the load is held, every one of these requests is refused: home stays current and is
    // not deactivated.
    EXPECT_EQ(mManager->getCurrentGamestate(), home);
    EXPECT_EQ(value(home, "counts.deactivated"), "0");
    AsyncWork::resumeBackgroundThread();
    cLuaGamestate* next = mManager->getGamestate("gsNext");
    // The first frame that finds it loaded accepts; the next makes it current.
    for (int guard = 0; mManager->getCurrentGamestate() != next; ++guard)
    {
        ASSERT_LT(guard, 1000);
        frame();
    }
    EXPECT_EQ(value(home, "counts.deactivated"), "1");
    EXPECT_EQ(mManager->getCurrentGamestate(), next);
    EXPECT_EQ(value(next, "counts.activated"), "1");
    // By the time it is current, the new gamestate has had one activation and one onUpdate.
    EXPECT_EQ(value(next, "counts.updated"), "1");
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, BrokenScriptsLoadWithAMessageAndTheGameGoesOn);
TEST_F(LuaGamestateTest, BrokenScriptsLoadWithAMessageAndTheGameGoesOn)
{
    // Each case gives the script text, a fragment expected in the last debug line of its load, and
    // whether a "luaGamestate" table exists afterwards. gsRaises builds the table before it
    // raises, so it has one. The syntax error means that script never runs, and gsNoTable runs but
    // defines none.
    const struct
    {
        const char* name;
        const char* text;
        const char* lastMessage;
        bool hasTable;
    } cases[] = {
        {"gsSyntax", "luaGamestate = { onUpdate = function( end", "did not load or run", false},
        {"gsRaises", "luaGamestate = {} error('boom')", "did not load or run", true},
        {"gsNoTable", "counts = 1", "defines no table \"luaGamestate\"", false},
    };
    ASSERT_TRUE(mManager->loadFirstGamestate());
    for (const auto& c : cases)
    {
        writeScriptFile(std::string("scripts/gamestates/") + c.name + ".lua", c.text);
        {
            // The capture is scoped to one load, so last() is that load's own message and not one
            // left from an earlier case.
            cDebugCapture capture;
            mManager->requestAsyncLoad(c.name);
            finishJobs();
            EXPECT_NE(std::string(capture.last()).find(c.lastMessage), std::string::npos)
                << c.name << ": " << capture.last();
        }
        cLuaGamestate* broken = mManager->getGamestate(c.name);
        ASSERT_NE(broken, nullptr) << c.name;
        // A broken script still ends its load in the loaded state, which is what lets finishJobs
        // return.
        EXPECT_EQ(broken->getLoadingState(), cLuaGamestate::eLoading_loaded) << c.name;
        EXPECT_EQ(broken->hasLuaSelf(), c.hasTable) << c.name;

        // Made current, it runs and never answers.
        mManager->setCurrentGamestate(c.name);
        frame();
        frame();
        EXPECT_EQ(mManager->getCurrentGamestate(), broken) << c.name;
        // Back to home so that the next case loads from the same starting point.
        mManager->setCurrentGamestate("home");
    }
}

// It has no screen to show and no way out: the gamestate asking for it stays
// current and goes on, and another name it answers later still switches.
// Kept as a neighbour, it stays loaded and quiet, not loaded again.
ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, AGamestateWhoseScriptDidNotLoadIsNeverSwitchedTo);
TEST_F(LuaGamestateTest, AGamestateWhoseScriptDidNotLoadIsNeverSwitchedTo)
{
    const struct
    {
        const char* name;
        // A null `text` writes no file, so that case's load finds no script at all.
        const char* text; // null: no file
    } cases[] = {
        {"gsAbsent", nullptr},
        {"gsSyntax", "luaGamestate = { onUpdate = function( end"},
        {"gsRaises",
         "luaGamestate = {}\nfunction luaGamestate:onUpdate() return 'continue' end\nerror('boom')"},
    };
    writeGamestate("gsGood");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.text != nullptr)
            writeScriptFile(std::string("scripts/gamestates/") + c.name + ".lua", c.text);
        // Home is rewritten with both names as neighbours, so the manager built next loads them
        // itself after home.
        writeGamestate("home", std::string("neighbouringGamestates = { '") + c.name + "', 'gsGood' }");
        ASSERT_TRUE(mManager->loadFirstGamestate());
        cLuaGamestate* home = mManager->getCurrentGamestate();
        // One frame starts the neighbours' loads, and finishJobs then runs them to the end.
        frame();
        finishJobs();
        cLuaGamestate* broken = mManager->getGamestate(c.name);
        ASSERT_NE(broken, nullptr);
        ASSERT_EQ(broken->getLoadingState(), cLuaGamestate::eLoading_loaded);
        // All three are loaded yet report their script as not loaded. This holds even for
        // gsRaises, whose table exists before the error.
        EXPECT_FALSE(broken->getScriptLoaded());

        run(*home->getScript(), (std::string("answer = '") + c.name + "'").c_str());
        // The baseline is taken here so that the count below proves home ran all five frames while
        // its switch request was refused.
        const int updated = std::stoi(value(home, "counts.updated"));
        {
            cDebugCapture capture;
            for (int i = 0; i < 5; ++i)
                frame();
            // A refused switch to such a gamestate prints nothing, frame after frame.
            EXPECT_TRUE(capture.untouched()) << capture.last();
        }
        EXPECT_FALSE(mManager->trySwitchToLuaGamestate(c.name));
        EXPECT_EQ(mManager->getCurrentGamestate(), home);
        EXPECT_EQ(value(home, "counts.deactivated"), "0");
        EXPECT_EQ(value(home, "counts.updated"), std::to_string(updated + 5));
        EXPECT_EQ(mManager->getGamestate(c.name), broken);
        // The name must sit in exactly one slot: being a neighbour and being asked for did not
        // load it again into a second slot.
        int named = 0;
        for (int s = 0; s < cLuaGamestateMngr::kMaxGamestates; ++s)
            named += mManager->getSlot(s) != nullptr && mManager->getSlot(s)->getGamestateName() == c.name;
        EXPECT_EQ(named, 1);
        EXPECT_FALSE(broken->getLoadingRequested());

        run(*home->getScript(), "answer = 'gsGood'");
        frame();
        // As with any switch, one frame accepts it and the next makes gsGood current.
        frame();
        EXPECT_EQ(value(home, "counts.deactivated"), "1");
        EXPECT_EQ(mManager->getCurrentGamestate(), mManager->getGamestate("gsGood"));

        // The next case starts from a fresh manager.
        finishJobs();
        delete mManager;
        mManager = new cLuaGamestateMngr(mGamestates, Gamestate::eGamestate_luaGamestate,
                                         Gamestate::eLayer_main, "@app:scripts/testLevelConfig.lua");
    }
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, UnloadListsAreConsumedOncePreloadsLoad);
TEST_F(LuaGamestateTest, UnloadListsAreConsumedOncePreloadsLoad)
{
    writeGamestate("gsU");
    writeGamestate("gsP");
    ASSERT_TRUE(mManager->loadFirstGamestate());
    cLuaGamestate* home = mManager->getCurrentGamestate();
    mManager->requestAsyncLoad("gsU");
    finishJobs();
    // Both lists are set as fields of home's own "luaGamestate" table, the table the manager reads
    // on each frame.
    run(*home->getScript(),
        "luaGamestate.unloadGamestates = { 'gsU' } luaGamestate.preloadGamestates = { 'gsP' }");
    frame();
    // One frame acts on both lists and sets them to nil. Because of that, the next frame does not
    // request the same unload and preload again.
    EXPECT_EQ(value(home, "luaGamestate.unloadGamestates"), "nil");
    EXPECT_EQ(value(home, "luaGamestate.preloadGamestates"), "nil");
    finishJobs();
    EXPECT_EQ(mManager->getGamestate("gsU"), nullptr);
    ASSERT_NE(mManager->getLoadedGamestate("gsP"), nullptr);
    // A further frame with the lists gone must request nothing, so only home and gsP hold slots:
    // 2.
    frame();
    finishJobs();
    // One unload and one preload: nothing more is requested later.
    int gamestates = 0;
    for (int s = 0; s < cLuaGamestateMngr::kMaxGamestates; ++s)
        gamestates += mManager->getSlot(s) != nullptr ? 1 : 0;
    EXPECT_EQ(gamestates, 2);
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, PauseAndUnpauseInOneFrameLeaveTheGameRunning);
TEST_F(LuaGamestateTest, PauseAndUnpauseInOneFrameLeaveTheGameRunning)
{
    ASSERT_TRUE(mManager->loadFirstGamestate());
    cLuaGamestate* home = mManager->getCurrentGamestate();
    // Both requests are made before the same frame.
    run(*home->getScript(), "luaGamestate.requestPause = true luaGamestate.requestUnpause = true");
    frame();
    // mIsPaused is static and shared by every Lua gamestate. The opposite requests in one frame
    // leave it false, and both request fields are reset to false rather than to nil.
    EXPECT_FALSE(cLuaGamestate::mIsPaused);
    EXPECT_EQ(value(home, "luaGamestate.paused"), "false");
    EXPECT_EQ(value(home, "luaGamestate.requestPause"), "false");
    EXPECT_EQ(value(home, "luaGamestate.requestUnpause"), "false");
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, PausedTheClockStandsStillWhileOnUpdateRuns);
TEST_F(LuaGamestateTest, PausedTheClockStandsStillWhileOnUpdateRuns)
{
    // The field goes into this gamestate's table, and it keeps its clock running during the shared
    // pause.
    writeGamestate("gsActive", "entitiesActiveWhenPaused = true");
    ASSERT_TRUE(mManager->loadFirstGamestate());
    mManager->requestAsyncLoad("gsActive");
    finishJobs();
    cLuaGamestate* home = mManager->getCurrentGamestate();
    const float start = home->getClock();
    frame();
    const float clock = home->getClock();
    // Unpaused, each frame adds its time step to the current gamestate's clock.
    EXPECT_FLOAT_EQ(clock, start + kDt);

    run(*home->getScript(), "luaGamestate.requestPause = true");
    const std::string updated = value(home, "counts.updated");
    frame();
    frame();
    EXPECT_TRUE(cLuaGamestate::mIsPaused);
    EXPECT_EQ(value(home, "luaGamestate.paused"), "true");
    // While paused, onUpdate still runs on both frames, so the count rises by 2.
    EXPECT_EQ(value(home, "counts.updated"), std::to_string(std::stoi(updated) + 2));
    // The clock did not move even in the frame that took the request, so the pause takes effect
    // before that frame's time is added.
    EXPECT_FLOAT_EQ(home->getClock(), clock);

    // A gamestate whose entities stay active keeps its clock running.
    mManager->setCurrentGamestate("gsActive");
    frame();
    // gsActive had never run a frame, so its clock starts at 0. One paused frame still adds kDt to
    // it.
    EXPECT_FLOAT_EQ(mManager->getCurrentGamestate()->getClock(), kDt);

    mManager->setCurrentGamestate("home");
    run(*home->getScript(), "luaGamestate.requestUnpause = true");
    frame();
    EXPECT_FALSE(cLuaGamestate::mIsPaused);
    // On unpausing, the clock resumes from where it stopped: one frame later it is exactly clock +
    // kDt.
    EXPECT_FLOAT_EQ(home->getClock(), clock + kDt);
}

// The misc page's switches of the scripted layers: each added once, by the
// first manager and the first gamestate made once the menu has its pages.
class LuaGamestateMenuTest : public LuaGamestateTest
{
protected:
    void SetUp() override
    {
        // The menu must have its pages, and both static "added" flags must be cleared, before the
        // base SetUp builds mManager. Otherwise that manager would not add its switch.
        Debug::testReset();
        Debug::menuInit();
        cLuaGamestateMngr::mDebug_addedToDebugMenu = false;
        cLuaGamestate::mDebug_addedToDebugMenu = false;
        LuaGamestateTest::SetUp();
    }
    void TearDown() override
    {
        LuaGamestateTest::TearDown();
        // The debug state is reset again after the base TearDown, so the next suite starts without
        // these menu items.
        Debug::testReset();
    }

    static std::vector<Debug::cItem*> miscItems(const char* name)
    {
        // Returns every item on the misc page with that name, so a duplicate would show up as a
        // size above 1.
        return debugMenuItemsNamed(Debug::getMiscPage(), name);
    }
};

ENGINE_TEST_STARTS_THREADS(LuaGamestateMenuTest, TheStatusAndPauseSwitchesAreAddedOnce);
TEST_F(LuaGamestateMenuTest, TheStatusAndPauseSwitchesAreAddedOnce)
{
    // Two more managers, of other kinds, are built after mManager. Two gamestates are then made,
    // and each switch must still appear only once.
    new cLuaGamestateMngr(mGamestates, Gamestate::eGamestate_hostGamestate);
    auto* paused = new cLuaGamestateMngr(mGamestates, Gamestate::eGamestate_pausedGamestate);
    paused->createNewGamestate("gsA");
    paused->createNewGamestate("gsB");
    const std::vector<Debug::cItem*> status = miscItems("Gamestate Debug Render?");
    ASSERT_EQ(status.size(), 1u);
    // Each switch must be bound to its own static flag, not to a copy.
    EXPECT_EQ(debugMenuBoolOf(status[0]), &cLuaGamestateMngr::mDebug_renderGamestateStatus);
    const std::vector<Debug::cItem*> pause = miscItems("Pause (no menus)");
    ASSERT_EQ(pause.size(), 1u);
    EXPECT_EQ(debugMenuBoolOf(pause[0]), &cLuaGamestate::mDebug_requestPause);
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateMenuTest, PauseNoMenusPausesWhileSetAndResumesWhenCleared);
TEST_F(LuaGamestateMenuTest, PauseNoMenusPausesWhileSetAndResumesWhenCleared)
{
    ASSERT_TRUE(mManager->loadFirstGamestate());
    cLuaGamestate* home = mManager->getCurrentGamestate();
    const std::vector<Debug::cItem*> pause = miscItems("Pause (no menus)");
    ASSERT_EQ(pause.size(), 1u);
    const auto toggle = [&pause]
    {
        // One update with the increase button flips the switch. The test relies on the first call
        // turning it on and the second turning it off.
        int buttons = Debug::kButtonIncrease;
        pause[0]->update(buttons);
    };
    const float clock = home->getClock();
    toggle();
    frame();
    frame();
    EXPECT_TRUE(cLuaGamestate::mIsPaused);
    EXPECT_EQ(value(home, "luaGamestate.paused"), "true");
    EXPECT_FLOAT_EQ(home->getClock(), clock);

    // A script's unpause while the switch stays on resumes; the switch acts
    // again only when it changes.
    run(*home->getScript(), "luaGamestate.requestUnpause = true");
    frame();
    EXPECT_FALSE(cLuaGamestate::mIsPaused);
    run(*home->getScript(), "luaGamestate.requestPause = true");
    frame();
    ASSERT_TRUE(cLuaGamestate::mIsPaused);

    toggle();
    frame();
    EXPECT_FALSE(cLuaGamestate::mIsPaused);
    EXPECT_EQ(value(home, "luaGamestate.paused"), "false");
    // Traced: the frame that unpauses adds kDt, the frame that pauses adds nothing, and the frame
    // that turns the switch off unpauses and adds kDt. That totals 2 * kDt.
    EXPECT_FLOAT_EQ(home->getClock(), clock + 2 * kDt);
}

} // namespace

namespace
{

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, RenderCallsOnRenderOfTheCurrentGamestateInPass16Only);
TEST_F(LuaGamestateTest, RenderCallsOnRenderOfTheCurrentGamestateInPass16Only)
{
    // The extra text adds an onRender that counts its calls in the global "renders".
    writeGamestate("gsDraw", "", "renders = 0 function luaGamestate:onRender() renders = renders + 1 end\n");
    // A separate level config, so this manager starts at gsDraw instead of home.
    writeScriptFile("scripts/drawConfig.lua", "levelConfig = { initialGamestate = 'gsDraw' }");
    Gamestate::cLuaGamestateMngr* paused =
        new Gamestate::cLuaGamestateMngr(mGamestates, Gamestate::eGamestate_pausedGamestate,
                                         Gamestate::eLayer_paused, "@app:scripts/drawConfig.lua");
    ASSERT_TRUE(paused->loadFirstGamestate());
    paused->main_render(Gamestate::eRenderPass_debug);
    paused->main_render(Gamestate::eRenderPass_luaGamestates);
    // Of the two passes, only the Lua gamestates pass calls onRender: the count is 1, not 2.
    EXPECT_EQ(value(paused->getCurrentGamestate(), "renders"), "1");
}

} // namespace

namespace
{

// Lua gamestates over the input manager, each frame's input update before
// the gamestates, as in the game.
class LuaGamestateInputTest : public LuaGamestateTest
{
protected:
    void SetUp() override
    {
        LuaGamestateTest::SetUp();
        InputTest::startInput();
        // The input manager is started after the base SetUp, and stopped only after the base
        // TearDown.
        ASSERT_TRUE(cInputManager::init());
    }
    void TearDown() override
    {
        LuaGamestateTest::TearDown();
        InputTest::stopInput();
    }
    void inputFrame(float x, bool a)
    {
        // Starts from the resting record, so only the pointer, its validity and the A button
        // differ from frame to frame.
        KPADStatus record = WPADHostRestingRecord();
        record.pointer = {x, 0.0f};
        record.pointerValid = 1;
        record.buttons = a ? uint32_t{eWiiKey_A} : 0u;
        WPADHostSetLive(0, record);
        // The input update runs before the gamestates' frame, as in the game, so the callbacks
        // read this frame's record.
        cInputManager::update(0.0f, kDt);
        frame();
    }
};

// What each gamestate's callbacks read of remote 1 in g_inputManager.
constexpr const char* kLooks =
    "seen = {}\n"
    "local function look(when)\n"
    "  local input = g_inputManager\n"
    "  if input == nil then seen[#seen + 1] = when .. ' nothing' return end\n"
    "  seen[#seen + 1] = string.format('%s %d %s %s', when, input.keyMap[1].cursor.x,\n"
    "    tostring(input.keyMap[1].button_a), tostring(input.keyMapJustPressed[1].button_a))\n"
    "end\n"
    "function luaGamestate:onActivated() look('activated') end\n"
    "function luaGamestate:onUpdate(dt) look('update') return answer end\n";

ENGINE_TEST_STARTS_THREADS(LuaGamestateInputTest,
                           AGamestateBecomingCurrentReadsTheInputAsItStandsAndEachPressOnce);
TEST_F(LuaGamestateInputTest, AGamestateBecomingCurrentReadsTheInputAsItStandsAndEachPressOnce)
{
    // kLooks is appended to both scripts, so each keeps its own "seen" list of what its callbacks
    // read.
    writeGamestate("home", "", kLooks);
    writeGamestate("gsNext", "", kLooks);
    ASSERT_TRUE(mManager->loadFirstGamestate());
    cLuaGamestate* home = mManager->getCurrentGamestate();
    mManager->requestAsyncLoad("gsNext");
    finishJobs();
    cLuaGamestate* next = mManager->getLoadedGamestate("gsNext");
    ASSERT_NE(next, nullptr);
    // The pointer at column 160 (x -0.5 of -1 to 1 over 640 pixels).
    inputFrame(-0.5f, false);
    inputFrame(-0.5f, false);
    run(*home->getScript(), "answer = 'gsNext' seen = {}");
    // The onUpdate in this frame returns 'gsNext' and the switch is accepted, so home is
    // deactivated once.
    inputFrame(-0.5f, false);
    ASSERT_EQ(value(home, "counts.deactivated"), "1");

    // In the frame it becomes current, the pointer moves to column 480 and
    // A goes down: both callbacks read them (the mirror its level writes
    // is read only in the next frame), and the press is seen once, there.
    inputFrame(0.5f, true);
    ASSERT_EQ(mManager->getCurrentGamestate(), next);
    inputFrame(0.5f, true);
    inputFrame(0.5f, true);
    // The four entries come from three frames. The first frame gives activated and update, and
    // only the second frame's update sees A as just pressed.
    EXPECT_EQ(value(next, "table.concat(seen, ', ')"),
              "activated 480 true false, update 480 true false, update 480 true true, update 480 true false");

    // Back to a gamestate that last ran frames ago: it reads the pointer
    // where it is now, not where its own level last saw it.
    run(*next->getScript(), "answer = 'home'");
    inputFrame(0.0f, false);
    inputFrame(0.0f, false);
    ASSERT_EQ(mManager->getCurrentGamestate(), home);
    // Home's last reading, 160, came from before it was left. On its return, both callbacks read
    // the pointer's present column, 320.
    EXPECT_EQ(value(home, "table.concat(seen, ', ')"),
              "update 160 false false, activated 320 false false, update 320 false false");
}

} // namespace
