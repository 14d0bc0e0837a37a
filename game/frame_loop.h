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

// Runs until gEndGameLoop is set. Power pressed (the frame limit, the window
// closed) ends the program after the frame, unless a save or load is in
// progress: the always-on state then acts on it once it is over.
void gameLoop();
// One turn of the loop. Its drawing is one piece for a suspended main thread,
// which stops before or after it, never inside.
void gameLoopTurn();
// One display pass.
void drawScene();

// Presses the power button once `frames` frames have run (0: never); the
// count starts again at 0.
void setGameLoopFrameLimit(uint32_t frames);

// Called before each frame of the run with its number (from 0): the loop's
// turns and the frames the error screens draw outside it. Null: none.
using tGameLoopFrameHook = void (*)(uint32_t frame);
void setGameLoopFrameHook(tGameLoopFrameHook hook);
// The bookkeeping of a frame drawn outside the loop, which counts as one of
// the run's frames: begin before it (the frame hook), end once it is shown
// (the count, the frame limit and, on the main thread, the window).
void beginFrameOutsideLoop();
void endFrameOutsideLoop();

// Work another thread hands to the main thread, which owns the window and
// presents every picture: it runs at the main thread's next safe point
// (between two frames, or while it waits for the worker), where no frame is
// half drawn and no subsystem is in the middle of a call. Returns true once
// the task has run there. Returns false at once on the main thread, and
// false with the task withdrawn when the main thread took nothing within
// waitMilliseconds (it is blocked elsewhere). One hand-over at a time: a
// second caller waits for the first to finish.
bool runOnMainThreadAtSafePoint(void (*task)(void*), void* arg, int waitMilliseconds);
// Main thread: runs the task handed over, if there is one.
void mainThreadSafePoint();
