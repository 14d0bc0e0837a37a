// The Lua gamestate manager: the order of its jobs, neighbours, switches and
// the status overlay.

#include <chrono>

#include "render/textures/texture.h"
#include "services/debug/debug_menu.h"
#include "tests/game/gamestates/lua_gamestate_test_support.h"
#include "tests/services/text/fixture_font.h"
#include "tests/support/threaded_tests.h"

namespace
{
using Gamestate::cLuaGamestate;
using Gamestate::cLuaGamestateMngr;

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, TheFirstGamestateIsLoadedOnTheWorkerAndActivated);
TEST_F(LuaGamestateTest, TheFirstGamestateIsLoadedOnTheWorkerAndActivated)
{
    // The fixture's configuration names home as the first gamestate.
    EXPECT_EQ(mManager->getFirstGamestate(), "home");
    // Loading the first gamestate returns with home both loaded and activated. The counts read
    // from its Lua table show that creation and activation each ran once.
    ASSERT_TRUE(mManager->loadFirstGamestate());
    cLuaGamestate* home = mManager->getCurrentGamestate();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->getLoadingState(), cLuaGamestate::eLoading_loaded);
    EXPECT_EQ(value(home, "counts.created"), "1");
    EXPECT_EQ(value(home, "counts.activated"), "1");
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, AConfigurationWithoutAFirstGamestateLoadsNothing);
TEST_F(LuaGamestateTest, AConfigurationWithoutAFirstGamestateLoadsNothing)
{
    // The levelConfig table names no first gamestate.
    writeScriptFile("scripts/emptyConfig.lua", "levelConfig = {}");
    // Created on the fixture's gamestate manager, which keeps the new state with the others it
    // owns.
    cLuaGamestateMngr* empty = new cLuaGamestateMngr(mGamestates, Gamestate::eGamestate_hostGamestate,
                                                     Gamestate::eLayer_host, "@app:scripts/emptyConfig.lua");
    EXPECT_EQ(empty->getFirstGamestate(), "");
    EXPECT_FALSE(empty->loadFirstGamestate());
    // A failed first load leaves slot 0 empty.
    EXPECT_EQ(empty->getSlot(0), nullptr);
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, AnUnloadRunsBeforeAnEarlierRequestedLoad);
TEST_F(LuaGamestateTest, AnUnloadRunsBeforeAnEarlierRequestedLoad)
{
    writeGamestate("gsA");
    writeGamestate("gsB");
    ASSERT_TRUE(mManager->loadFirstGamestate());
    mManager->requestAsyncLoad("gsA");
    finishJobs();
    cLuaGamestate* a = mManager->getLoadedGamestate("gsA");
    ASSERT_NE(a, nullptr);

    mManager->requestAsyncLoad("gsB");
    cLuaGamestate* b = mManager->getGamestate("gsB");
    mManager->requestAsyncUnload("gsA");
    // gsB's load was requested before gsA's unload, yet the unload runs first. After one frame gsB
    // is only marked requested and still created, and one job is counted as running.
    ASSERT_LT(b->getRequestNum(), a->getRequestNum());
    frame();
    EXPECT_TRUE(b->getLoadingRequested());
    EXPECT_EQ(b->getLoadingState(), cLuaGamestate::eLoading_created);
    EXPECT_EQ(cLuaGamestateMngr::getAsyncLoadingCount(), 1);
    // The always-on state shows loading while a job is counted.
    EXPECT_TRUE(mAlwaysOn->isLoading());
    finishJobs();
    EXPECT_EQ(mManager->getGamestate("gsA"), nullptr);
    EXPECT_EQ(b->getLoadingState(), cLuaGamestate::eLoading_loaded);
    EXPECT_FALSE(mAlwaysOn->isLoading());
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, LoadsRequestedInOneFrameRunInRequestOrder);
TEST_F(LuaGamestateTest, LoadsRequestedInOneFrameRunInRequestOrder)
{
    writeGamestate("gsB");
    writeGamestate("gsC");
    ASSERT_TRUE(mManager->loadFirstGamestate());
    mManager->requestAsyncLoad("gsB");
    mManager->requestAsyncLoad("gsC");
    cLuaGamestate* b = mManager->getGamestate("gsB");
    cLuaGamestate* c = mManager->getGamestate("gsC");
    // One frame hands gsB to the worker, which clears its requested flag. gsC keeps its flag and
    // stays created until gsB has loaded.
    frame();
    EXPECT_FALSE(b->getLoadingRequested());
    EXPECT_TRUE(c->getLoadingRequested());
    while (b->getLoadingState() != cLuaGamestate::eLoading_loaded)
    {
        EXPECT_EQ(c->getLoadingState(), cLuaGamestate::eLoading_created);
        frame();
    }
    finishJobs();
    EXPECT_EQ(c->getLoadingState(), cLuaGamestate::eLoading_loaded);
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, ANeighbourNoLongerNamedIsUnloadedOrDroppedBeforeItsLoad);
TEST_F(LuaGamestateTest, ANeighbourNoLongerNamedIsUnloadedOrDroppedBeforeItsLoad)
{
    mManager->requestNeighbourLoad("gsN");
    // A neighbour request takes effect at the flush. The gamestate is created and marked both
    // requested and loaded as a neighbour.
    mManager->flushOldNeighbours();
    cLuaGamestate* n = mManager->getGamestate("gsN");
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->getLoadingRequested());
    EXPECT_TRUE(n->getLoadedAsNeighbour());

    // Not named in the next frame, its load not begun: gone without loading.
    mManager->flushOldNeighbours();
    EXPECT_FALSE(n->getLoadingRequested());
    EXPECT_EQ(n->getLoadingState(), cLuaGamestate::eLoading_deleteReady);
    // A gamestate marked deleteReady leaves the table only when deleteUnloadedGamestates runs.
    mManager->deleteUnloadedGamestates();
    EXPECT_EQ(mManager->getGamestate("gsN"), nullptr);

    // Named every frame it stays; once dropped after its load it is unloaded.
    writeGamestate("gsM");
    // Naming gsM in each of three flushes keeps it requested.
    for (int i = 0; i < 3; ++i)
    {
        mManager->requestNeighbourLoad("gsM");
        mManager->flushOldNeighbours();
    }
    finishJobs();
    cLuaGamestate* m = mManager->getLoadedGamestate("gsM");
    ASSERT_NE(m, nullptr);
    // A flush without a request for gsM asks for its unload, because it has already loaded.
    mManager->flushOldNeighbours();
    EXPECT_TRUE(m->getUnloadingRequested());
    finishJobs();
    EXPECT_EQ(mManager->getGamestate("gsM"), nullptr);
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, AnExplicitLoadOfALoadedNameMakesASecondGamestate);
TEST_F(LuaGamestateTest, AnExplicitLoadOfALoadedNameMakesASecondGamestate)
{
    ASSERT_TRUE(mManager->loadFirstGamestate());
    // Loading a name that is already loaded makes a new gamestate in the next free slot rather
    // than reusing slot 0.
    mManager->requestAsyncLoad("home");
    finishJobs();
    ASSERT_NE(mManager->getSlot(1), nullptr);
    EXPECT_EQ(mManager->getSlot(1)->getGamestateName(), "home");
    EXPECT_EQ(mManager->getSlot(1)->getLoadingState(), cLuaGamestate::eLoading_loaded);
    // Look-ups find the lower slot.
    EXPECT_EQ(mManager->getLoadedGamestate("home"), mManager->getSlot(0));
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, TheCurrentGamestateIsNeverUnloaded);
TEST_F(LuaGamestateTest, TheCurrentGamestateIsNeverUnloaded)
{
    ASSERT_TRUE(mManager->loadFirstGamestate());
    cLuaGamestate* home = mManager->getCurrentGamestate();
    // Marked as a neighbour so the flush would drop it, and also given a direct unload request.
    // The current gamestate refuses both.
    home->setLoadedAsNeighbour(true);
    mManager->requestAsyncUnload("home");
    mManager->flushOldNeighbours();
    EXPECT_FALSE(home->getUnloadingRequested());
    frame();
    frame();
    EXPECT_EQ(home->getLoadingState(), cLuaGamestate::eLoading_loaded);
    // Its Lua destroy hook never ran.
    EXPECT_EQ(value(home, "counts.destroyed"), "0");
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, TheMainThreadWaitsTenMillisecondsInEachFrameOfARunningJob);
TEST_F(LuaGamestateTest, TheMainThreadWaitsTenMillisecondsInEachFrameOfARunningJob)
{
    // A load that takes a while: its chunk spins for 200 ms.
    writeGamestate("slow", "", "local t = os.clock() while os.clock() - t < 0.2 do end\n");
    ASSERT_TRUE(mManager->loadFirstGamestate());
    mManager->requestAsyncLoad("slow");
    frame(); // begins the job
    cLuaGamestate* slow = mManager->getGamestate("slow");
    // Counts the frames that returned while the job still ran. Each of those frames must have
    // waited at least 10 ms.
    int waitedFrames = 0;
    while (slow->getLoadingState() != cLuaGamestate::eLoading_loaded)
    {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const auto took = std::chrono::steady_clock::now() - start;
        // Frames in which the job finished are left out, because their wait can end early.
        if (cLuaGamestateMngr::getAsyncLoadingCount() == 1 &&
            slow->getLoadingState() != cLuaGamestate::eLoading_loaded)
        {
            EXPECT_GE(took, std::chrono::milliseconds(10));
            ++waitedFrames;
        }
    }
    EXPECT_GT(waitedFrames, 0);
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, InALockstepRunALoadEndsInTheFrameThatBeginsIt);
TEST_F(LuaGamestateTest, InALockstepRunALoadEndsInTheFrameThatBeginsIt)
{
    // A load far longer than the frame: its chunk spins for 300 ms.
    writeGamestate("slow", "", "local t = os.clock() while os.clock() - t < 0.3 do end\n");
    ASSERT_TRUE(mManager->loadFirstGamestate());
    // setWaitForJobs is static and makes each frame wait for the job it begins. It is switched off
    // at the end so later tests keep the usual timing.
    cLuaGamestateMngr::setWaitForJobs(true);
    mManager->requestAsyncLoad("slow");
    frame(); // begins the job and waits for it
    cLuaGamestate* slow = mManager->getGamestate("slow");
    EXPECT_EQ(slow->getLoadingState(), cLuaGamestate::eLoading_loaded);
    // The next frame takes the finish: the loading count and icon go.
    EXPECT_EQ(cLuaGamestateMngr::getAsyncLoadingCount(), 1);
    frame();
    EXPECT_EQ(cLuaGamestateMngr::getAsyncLoadingCount(), 0);
    EXPECT_FALSE(mAlwaysOn->isLoading());
    cLuaGamestateMngr::setWaitForJobs(false);
}

ENGINE_TEST_STARTS_THREADS(LuaGamestateTest, TheStatusOverlayOfTheMainLayerStartsAt240);
TEST_F(LuaGamestateTest, TheStatusOverlayOfTheMainLayerStartsAt240)
{
    // The debug text is drawn in a font whose glyphs name their characters.
    cHcTextureGroup* page = fixture_font::loadPage("status_overlay", "status_page");
    // The page and font are built from fixture blocks so that words can be read back from the
    // glyphs drawn.
    ASSERT_NE(page, nullptr);
    const std::vector<uint8_t> image = Text::writeFontFile(fixture_font::blocks("status_page"));
    NSBFont::cFont font;
    ASSERT_TRUE(font.initialise(image.data(), int(image.size()), "blocks"));
    // The debug font is global, so the test saves it and puts it back after rendering.
    NSBFont::cFont* savedFont = Debug::getData().mFont;
    Debug::getData().mFont = &font;
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;

    ASSERT_TRUE(mManager->loadFirstGamestate());
    // A second gamestate, only marked requested, gives the status a second slot line.
    mManager->createNewGamestate("gsQ")->setLoadingRequested(true);
    draw.startRecording();
    mManager->main_render(Gamestate::eRenderPass_debug);
    // With the status flag off, the debug pass draws no status text.
    EXPECT_TRUE(fixture_font::drawnGlyphs(draw, "status_page").empty());

    // The flag is static; turning it on makes the same pass draw the status.
    cLuaGamestateMngr::mDebug_renderGamestateStatus = true;
    mManager->main_render(Gamestate::eRenderPass_debug);
    const std::vector<fixture_font::sDrawnWord> words =
        fixture_font::drawnWords(fixture_font::drawnGlyphs(draw, "status_page"));
    // Recording stops and the font and page are released before any of the assertions below can
    // return early.
    draw.stopRecording();
    Debug::getData().mFont = savedFont;
    font.deinitialise();
    cHcTexture::removeGroup(page);

    // One line a slot, 16 pixels apart from y -25; a text's first baseline
    // lies one line height below its position.
    std::vector<std::string> lines(1 + cLuaGamestateMngr::kMaxGamestates);
    for (const fixture_font::sDrawnWord& word : words)
    {
        EXPECT_GE(word.mX, 240.0f);
        const float y = word.mBaseline - float(fixture_font::kLineHeight);
        // For example, a word whose baseline minus the line height is 7 lands on line (7 + 25) /
        // 16 = 2.
        const int line = int((y + 25.0f) / 16.0f);
        // Requires the word to sit exactly on a 16-pixel row rather than between rows.
        ASSERT_EQ(y, -25.0f + 16.0f * float(line)) << word.mText;
        ASSERT_LT(line, int(lines.size()));
        lines[size_t(line)] += (lines[size_t(line)].empty() ? "" : " ") + word.mText;
    }
    EXPECT_EQ(words.front().mX, 240.0f);
    EXPECT_EQ(lines[0], "MAIN");
    EXPECT_EQ(lines[1], "home (Rff) 0");
    // Only the name and flags at the start of gsQ's line are checked; the rest of the line is not.
    EXPECT_EQ(lines[2].substr(0, 10), "gsQ (nTf) ") << lines[2];
    EXPECT_EQ(lines[3], "0");
}

} // namespace
