/*
 * Runs the game's frames and counts every frame of the run, including those the error screens draw
 * outside the loop, so the frame hook, the frame limit and the window poll act the same for both.
 * Each turn of gameLoop first lets mainThreadSafePoint run work that runOnMainThreadAtSafePoint
 * handed over, then wraps gameLoopTurn in frameBegins and frameEnds. The hand-over is one shared
 * record. The handing thread fills it under mLock and waits on mChanged, first for mTaken and then
 * for mDone. The main thread takes the task, runs it without the lock, then marks it done. A null
 * update or draw callback is skipped.
 */
#include "game/frame_loop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "game/gamestates/always_on.h"
#include "game/presentation.h"
#include "platform/os/os.h"
#include "platform/os/reset.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/draw_start_up.h"
#include "render/viewports/view_port.h"
#include "scene/sorting/z_sorted_scene_graph.h"
#include "services/save/save_mngr.h"

tGameLoopFunction gGameLoopUpdateFunction = nullptr;
tGameLoopFunction gGameLoopSoundUpdateFunction = nullptr;
tGameLoopFunction gGameLoopDrawFunction = nullptr;
tGameLoopFunction gGameLoopDrawOverlayFunction = nullptr;
bool gEndGameLoop = false;
bool gStillUpdateWhenDisplayNotActive = false;
bool gGamePaused = false;
cHcColour gHcClearColour(1.0f, 1.0f, 1.0f, 1.0f);

namespace
{
// The error screens count frames from the thread they run on, while the main
// thread is parked or blocked: the counts are atomic.
uint32_t sFrameLimit = 0;
std::atomic<uint32_t> sFramesRun{0};
std::atomic<tGameLoopFrameHook> sFrameHook{nullptr};

void frameBegins()
{
    choosePresentationPicture(cHcDisplayManager::mSingleInstance.mMinRetracesPerFrame);
    if (tGameLoopFrameHook hook = sFrameHook.load())
        hook(sFramesRun.load());
}

void frameEnds()
{
    // The window belongs to the main thread.
    if (OSHostIsMainThread() && pollPresentation())
        OSHostPressPowerButton();
    // fetch_add returns the count before this frame, so with a limit of 3 the third frame ends
    // with 2 + 1 == 3 and presses power; later frames pass the limit by.
    if (sFramesRun.fetch_add(1) + 1 == sFrameLimit)
        OSHostPressPowerButton();
}

// The task handed to the main thread, one at a time.
struct sHandOver
{
    std::mutex mSerial; // held by the handing thread from hand-over to finish
    std::mutex mLock;
    std::condition_variable mChanged;
    // Read without the lock at each safe point, so a frame with nothing handed over costs one
    // atomic load; mLock is only taken once this is true.
    std::atomic<bool> mPending{false};
    void (*mTask)(void*) = nullptr;
    void* mArg = nullptr;
    // mTaken and mDone change only under mLock and are the two conditions the handing thread waits
    // on, in that order.
    bool mTaken = false;
    bool mDone = false;
};

sHandOver& handOver()
{
    // Never destroyed: a thread may still hand over while the program exits.
    static sHandOver* instance = new sHandOver;
    return *instance;
}

bool saveOrLoadInProgress()
{
    const Session::cSaveMngr* save = Gamestate::gAlwaysOn.mSaveMngr;
    return save != nullptr && save->isSaveOrLoadInProgress();
}
} // namespace

void setGameLoopFrameLimit(uint32_t frames)
{
    sFrameLimit = frames;
    sFramesRun.store(0);
}

void setGameLoopFrameHook(tGameLoopFrameHook hook)
{
    sFrameHook.store(hook);
}

void beginFrameOutsideLoop()
{
    frameBegins();
}

void endFrameOutsideLoop()
{
    frameEnds();
}

bool runOnMainThreadAtSafePoint(void (*task)(void*), void* arg, int waitMilliseconds)
{
    if (task == nullptr || OSHostIsMainThread())
        return false;
    sHandOver& h = handOver();
    const std::lock_guard<std::mutex> serial(h.mSerial);
    std::unique_lock<std::mutex> lock(h.mLock);
    h.mTask = task;
    h.mArg = arg;
    h.mTaken = false;
    h.mDone = false;
    h.mPending.store(true, std::memory_order_release);
    if (!h.mChanged.wait_for(lock, std::chrono::milliseconds(waitMilliseconds), [&h] { return h.mTaken; }))
    {
        // wait_for returns with mLock held again, so clearing mPending here cannot interleave with
        // the main thread's recheck under the same lock: a withdrawn task is not run.
        h.mPending.store(false, std::memory_order_relaxed);
        h.mTask = nullptr;
        return false;
    }
    // Once taken, the wait has no limit, since the task runs to its end on the main thread;
    // mSerial keeps a second caller from resetting mDone meanwhile.
    h.mChanged.wait(lock, [&h] { return h.mDone; });
    return true;
}

void mainThreadSafePoint()
{
    sHandOver& h = handOver();
    if (!h.mPending.load(std::memory_order_acquire) || !OSHostIsMainThread())
        return;
    void (*task)(void*) = nullptr;
    void* arg = nullptr;
    {
        const std::lock_guard<std::mutex> lock(h.mLock);
        // Rechecked under the lock, because the caller may have withdrawn the task after the quick
        // test above timed out.
        if (!h.mPending.load(std::memory_order_relaxed))
            return;
        h.mPending.store(false, std::memory_order_relaxed);
        task = h.mTask;
        arg = h.mArg;
        h.mTask = nullptr;
        h.mTaken = true;
    }
    h.mChanged.notify_all();
    // Run with mLock released, so the task may block for long, such as an error screen's waiting
    // loop.
    task(arg);
    {
        const std::lock_guard<std::mutex> lock(h.mLock);
        h.mDone = true;
    }
    h.mChanged.notify_all();
}

void gameLoop()
{
    gEndGameLoop = false;
    while (!gEndGameLoop)
    {
        // Between two frames: an error screen raised on another thread is
        // shown from here.
        mainThreadSafePoint();
        frameBegins();
        gameLoopTurn();
        frameEnds();
        if (Gamestate::cAlwaysOn::isPowerPressed() && !saveOrLoadInProgress())
            OSShutdownSystem();
    }
}

void gameLoopTurn()
{
    cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;

    if (display.mActive || gStillUpdateWhenDisplayNotActive)
    {
        if (gGameLoopUpdateFunction != nullptr)
            gGameLoopUpdateFunction();
        if (gGameLoopSoundUpdateFunction != nullptr)
            gGameLoopSoundUpdateFunction();
    }
    // Only when a draw callback exists; otherwise the draw interface keeps whatever clear colour
    // it had.
    if (gGameLoopDrawFunction != nullptr)
        draw.mClearColour = gHcClearColour;
    if (display.mActive)
    {
        // Held like a lock: an error screen of another thread must not draw
        // in the middle of this frame.
        OSHostTakingLock();
        draw.beginScene();
        for (uint32_t pass = 0; pass < display.mPassCount; ++pass)
        {
            display.beginPass();
            drawScene();
        }
        draw.endScene();
        draw.submitScene();
        OSHostLockReleased();
    }
    // Holds when nothing updates (display inactive and updates not forced) or while paused.
    const bool hold = (!display.mActive && !gStillUpdateWhenDisplayNotActive) || gGamePaused;
    hcDrawUpdate(hold);
}

void drawScene()
{
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    if (gGameLoopDrawFunction != nullptr)
    {
        draw.setTarget(gHcMainViewPort, true);
        draw.setSingleStageDefaultShader();
        gGameLoopDrawFunction();
        draw.setTarget(gHcMainViewPort, false);
        if (gHcMainViewPort != nullptr)
            gHcMainViewPort->getZSortedSceneGraph().draw();
    }
    if (gGameLoopDrawOverlayFunction != nullptr)
    {
        draw.setTarget(gHcMainViewPort, false);
        draw.setSingleStageDefaultShader();
        draw.setFog(false, 0.0f, 0.0f, 0.0f, 0.0f, cHcColour(0.0f, 0.0f, 0.0f, 0.0f));
        gGameLoopDrawOverlayFunction();
    }
}
