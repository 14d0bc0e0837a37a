#include "game/frame_loop.h"

#include "game/gamestates/always_on.h"
#include "game/presentation.h"
#include "platform/os/reset.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/draw_start_up.h"
#include "render/viewports/view_port.h"
#include "scene/sorting/z_sorted_scene_graph.h"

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
uint32_t sFrameLimit = 0;
uint32_t sFramesRun = 0;
} // namespace

void setGameLoopFrameLimit(uint32_t frames)
{
    sFrameLimit = frames;
    sFramesRun = 0;
}

void gameLoop()
{
    gEndGameLoop = false;
    while (!gEndGameLoop)
    {
        gameLoopTurn();
        if (pollPresentation())
            OSHostPressPowerButton();
        if (sFrameLimit != 0 && ++sFramesRun == sFrameLimit)
            OSHostPressPowerButton();
        if (Gamestate::cAlwaysOn::isPowerPressed())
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
        draw.beginScene();
        for (uint32_t pass = 0; pass < display.mPassCount; ++pass)
        {
            display.beginPass();
            drawScene();
        }
        draw.endScene();
        draw.submitScene();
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
