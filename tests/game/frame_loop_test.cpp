// One turn of the frame loop: update, then drawing pass by pass, then the
// frame timing; nothing but the timing while the display is not active. Work
// another thread hands to the main thread runs there at its next safe point.

#include "game/frame_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "game/app.h"
#include "platform/os/os.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/viewports/view_port.h"
#include "scene/draw_start_up.h"
#include "scene/sorting/z_sorted_scene_graph.h"
#include "tests/support/threaded_tests.h"

namespace
{

// The order the loop ran its callbacks in, one letter each: u for update, s for sound, d for draw
// and o for overlay. SetUp clears it, so each test reads only its own turns.
std::string sLog;
void logUpdate()
{
    sLog += 'u';
}
void logSound()
{
    sLog += 's';
}
void logDraw()
{
    sLog += 'd';
}
void logOverlay()
{
    sLog += 'o';
}

// Each test gets a fresh draw set-up with one retrace per frame, the fixture's view port as the
// main one, the three logging callbacks and recording under way. TearDown puts back what the tests
// change on the display manager singleton, so a later test never starts inactive or with two
// passes.
class FrameLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VIHostSetClock(eVIHostClock::deterministic);
        hcDrawInit(nullptr, false, nullptr, true);
        display().mMinRetracesPerFrame = 1;
        gHcMainViewPort = &mViewPort;
        gGameLoopUpdateFunction = logUpdate;
        gGameLoopSoundUpdateFunction = logSound;
        gGameLoopDrawFunction = logDraw;
        // No overlay by default: only the test that wants an 'o' in the log sets one.
        gGameLoopDrawOverlayFunction = nullptr;
        sLog.clear();
        draw().startRecording();
    }
    void TearDown() override
    {
        draw().stopRecording();
        gGameLoopUpdateFunction = gGameLoopSoundUpdateFunction = gGameLoopDrawFunction = nullptr;
        gGameLoopDrawOverlayFunction = nullptr;
        gHcMainViewPort = nullptr;
        // Tests set mActive false and mPassCount 2 on the shared display manager; these restore
        // the values the other tests expect.
        display().mActive = true;
        display().mPassCount = 1;
        hcDrawShutdown();
    }
    static cHcDisplayManager& display() { return cHcDisplayManager::mSingleInstance; }
    static cHcDrawInterface& draw() { return cHcDrawInterface::mSingleInstance; }
    // Counts one kind of call over everything recorded since SetUp, so over all the test's turns,
    // not just the last.
    static int recorded(eHcDrawCall call)
    {
        int count = 0;
        for (const sHcDrawRecord& record : draw().getRecords())
            count += record.mCall == call ? 1 : 0;
        return count;
    }

    // Its sorted scene graph's mDrawCount rises once per drawn pass, which is how the tests count
    // passes.
    cHcViewPort mViewPort{640.0f, 448.0f, 0.0f, 0.0f, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
};

TEST_F(FrameLoopTest, EachFrameUpdatesBeforeItDrawsEveryPass)
{
    // With one pass, each turn logs u, s and d once, so two turns give "usdusd".
    gameLoopTurn();
    gameLoopTurn();
    EXPECT_EQ(sLog, "usdusd");
    // With two passes, update and sound still run once but draw runs twice ("usdd"). Over the
    // three turns beginScene and submitScene come once per turn (3), while the scene graph counts
    // 1 + 1 + 2 = 4 draws.
    display().mPassCount = 2;
    sLog.clear();
    gameLoopTurn();
    EXPECT_EQ(sLog, "usdd");
    EXPECT_EQ(recorded(eHcDrawCall::beginScene), 3);
    EXPECT_EQ(recorded(eHcDrawCall::submitScene), 3);
    EXPECT_EQ(mViewPort.getZSortedSceneGraph().mDrawCount, 4); // once per pass
}

TEST_F(FrameLoopTest, APassTargetsTheMainViewPortAroundTheDrawCallback)
{
    gGameLoopDrawOverlayFunction = logOverlay;
    // A single pass on its own, without a turn's update: the draw callback, then the overlay.
    drawScene();
    EXPECT_EQ(sLog, "do");
    // The targets, shaders and fog; render-state switches are not this test's.
    std::vector<sHcDrawRecord> records;
    for (const sHcDrawRecord& record : draw().getRecords())
        if (record.mCall != eHcDrawCall::setRenderState && record.mCall != eHcDrawCall::setFrameAlphaMode &&
            record.mCall != eHcDrawCall::setFilterMode)
            records.push_back(record);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].mCall, eHcDrawCall::setTarget);
    EXPECT_EQ(records[0].mObject, &mViewPort);
    EXPECT_TRUE(records[0].mFlag); // forced
    EXPECT_EQ(records[1].mCall, eHcDrawCall::setSingleStageDefaultShader);
    EXPECT_EQ(records[2].mCall, eHcDrawCall::setTarget);
    EXPECT_FALSE(records[2].mFlag);
    EXPECT_EQ(records[3].mCall, eHcDrawCall::setTarget); // the overlay's
    EXPECT_EQ(records[4].mCall, eHcDrawCall::setSingleStageDefaultShader);
    EXPECT_EQ(records[5].mCall, eHcDrawCall::setFog);
    EXPECT_FALSE(records[5].mFlag);
    EXPECT_EQ(mViewPort.getZSortedSceneGraph().mDrawCount, 1);
}

TEST_F(FrameLoopTest, WhileTheDisplayIsNotActiveOnlyTheFrameTimingRuns)
{
    // Inactive, two turns run no callback and record nothing. The simulation time stays put, yet
    // the frame number rises by exactly 2 and the draw time grows.
    display().mActive = false;
    const float simulationTime = gHcSimulationTime;
    const float drawTime = gHcDrawTime;
    const uint32_t frame = gHcDrawFrameNo;
    gameLoopTurn();
    gameLoopTurn();
    EXPECT_EQ(sLog, "");
    EXPECT_TRUE(draw().getRecords().empty());
    EXPECT_EQ(gHcSimulationTime, simulationTime);
    EXPECT_EQ(gHcDrawFrameNo, frame + 2);
    EXPECT_GT(gHcDrawTime, drawTime);

    gStillUpdateWhenDisplayNotActive = true; // updates run, the clock goes on, nothing is drawn
    gameLoopTurn();
    gStillUpdateWhenDisplayNotActive = false;
    EXPECT_EQ(sLog, "us");
    EXPECT_TRUE(draw().getRecords().empty());
    EXPECT_GT(gHcSimulationTime, simulationTime);
}

// Pausing does not stop the callbacks ("usd"); it only holds gHcSimulationTime, which moves again
// on the next, unpaused turn.
TEST_F(FrameLoopTest, APausedGameHoldsTheSimulationTime)
{
    gGamePaused = true;
    const float simulationTime = gHcSimulationTime;
    gameLoopTurn();
    gGamePaused = false;
    EXPECT_EQ(sLog, "usd");
    EXPECT_EQ(gHcSimulationTime, simulationTime);
    gameLoopTurn();
    EXPECT_GT(gHcSimulationTime, simulationTime);
}

TEST_F(FrameLoopTest, TheClearColourIsRefreshedOnlyWithADrawCallback)
{
    const cHcColour before(0.0f, 1.0f, 0.0f, 1.0f);
    draw().mClearColour = before;
    gHcClearColour = cHcColour(0.25f, 0.5f, 0.75f, 1.0f);
    // Without a draw callback the whole drawing pass is skipped: the clear colour keeps its old
    // value, the sorted scene is not drawn and no target is set.
    gGameLoopDrawFunction = nullptr;
    gameLoopTurn();
    EXPECT_EQ(draw().mClearColour, before);
    EXPECT_EQ(mViewPort.getZSortedSceneGraph().mDrawCount, 0); // nor the sorted scene drawn
    EXPECT_EQ(recorded(eHcDrawCall::setTarget), 0);

    gGameLoopDrawFunction = logDraw;
    // With a callback the pass copies gHcClearColour into the draw interface's clear colour.
    gameLoopTurn();
    EXPECT_EQ(draw().mClearColour, gHcClearColour);
    // The global is shared, so it is set to opaque white after the test.
    gHcClearColour = cHcColour(1.0f, 1.0f, 1.0f, 1.0f);
}

// A task for the main thread: counts its runs and whether each was there.
struct sHandedTask
{
    std::atomic<int> mRuns{0};
    std::atomic<bool> mOnTheMainThread{false};

    // Static with a void* argument so it can be handed over as a plain callback. It stores whether
    // it ran on the main thread before it counts the run, so a reader that sees a count of 1 also
    // sees that answer.
    static void run(void* self)
    {
        auto* task = static_cast<sHandedTask*>(self);
        task->mOnTheMainThread.store(OSHostIsMainThread());
        task->mRuns.fetch_add(1);
    }
};

ENGINE_TEST_STARTS_THREADS(MainThreadHandOverTest,
                           ATaskRunsOnTheMainThreadAtItsNextSafePointAndTheCallerWaitsForIt);
TEST(MainThreadHandOverTest, ATaskRunsOnTheMainThreadAtItsNextSafePointAndTheCallerWaitsForIt)
{
    // The test runs on the thread that entered main.
    ASSERT_TRUE(OSHostIsMainThread());
    sHandedTask task;
    std::atomic<bool> returned{false};
    std::atomic<bool> ranBeforeReturn{false};
    // The other thread hands the task over with a 60000 timeout. It checks, right after the call
    // returns, that the call reported success and that the task has already run once, which shows
    // the caller waited.
    std::thread other(
        [&]
        {
            const bool ran = runOnMainThreadAtSafePoint(sHandedTask::run, &task, 60000);
            ranBeforeReturn.store(ran && task.mRuns.load() == 1);
            returned.store(true);
        });
    // The main thread keeps offering safe points until the other thread returns; the task can run
    // only inside one of these.
    while (!returned.load())
        mainThreadSafePoint();
    other.join();
    EXPECT_TRUE(ranBeforeReturn.load());
    EXPECT_EQ(task.mRuns.load(), 1);
    EXPECT_TRUE(task.mOnTheMainThread.load());
    // Taken once: a later safe point runs nothing.
    mainThreadSafePoint();
    EXPECT_EQ(task.mRuns.load(), 1);
}

ENGINE_TEST_STARTS_THREADS(MainThreadHandOverTest, ATaskTheMainThreadDoesNotTakeInTimeIsWithdrawn);
TEST(MainThreadHandOverTest, ATaskTheMainThreadDoesNotTakeInTimeIsWithdrawn)
{
    sHandedTask task;
    // On the main thread itself there is nothing to hand over to.
    EXPECT_FALSE(runOnMainThreadAtSafePoint(sHandedTask::run, &task, 1000));
    bool taken = true;
    // Within the 20 timeout the main thread is blocked in join and offers no safe point, so the
    // handover fails. The safe point that follows finds nothing left to run: the task was
    // withdrawn, not queued.
    std::thread other([&] { taken = runOnMainThreadAtSafePoint(sHandedTask::run, &task, 20); });
    other.join();
    EXPECT_FALSE(taken);
    mainThreadSafePoint();
    EXPECT_EQ(task.mRuns.load(), 0);
}

} // namespace
