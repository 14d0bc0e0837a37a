// The frame loop: each turn updates (while the display is active), draws
// every display pass, and measures the frame.
#pragma once

#include <cstdint>

#include "render/draw/colour.h"

using tGameLoopFunction = void (*)();

extern tGameLoopFunction gGameLoopUpdateFunction;
extern tGameLoopFunction gGameLoopSoundUpdateFunction;
extern tGameLoopFunction gGameLoopDrawFunction;
extern tGameLoopFunction gGameLoopDrawOverlayFunction;
extern bool gEndGameLoop;
extern bool gStillUpdateWhenDisplayNotActive;
extern bool gGamePaused;
// Copied into the draw interface's clear colour every frame that draws.
extern cHcColour gHcClearColour;

// Runs until gEndGameLoop is set. Until the always-on state acts on the power
// button, the loop itself ends the program when power is pressed.
void gameLoop();
// One turn of the loop.
void gameLoopTurn();
// One display pass.
void drawScene();

// Presses the power button once `frames` turns have run (0: never).
void setGameLoopFrameLimit(uint32_t frames);
