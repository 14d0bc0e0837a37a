#include "game/frame_loop.h"

#include <atomic>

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
    if (sFramesRun.fetch_add(1) + 1 == sFrameLimit)
        OSHostPressPowerButton();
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

void gameLoop()
{
    gEndGameLoop = false;
    while (!gEndGameLoop)
    {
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
