// The draw layer's clocks and frame timing, and the loading of the standard
// shaders. Its start-up and shutdown (hcDrawInit, hcDrawShutdown) also bring
// up the scene graph and the models, which are built above the renderer: they
// live in scene/draw_start_up.h.
#pragma once

#include <cstdint>

#include "platform/os/os.h"

// Tick at which the current frame's timing started.
extern OSTick gHcFrameStartTick;
// Duration of the last frame in seconds, clamped to 0.01 ... 0.1.
extern float gHcFrameTime;
extern float gHcFrameRate;
// Running average of the frame rate; 0 until the first frame.
extern float gHcAverageFrameRate;
// Sum of all frame times.
extern float gHcDrawTime;
// Frames completed since hcDrawInit.
extern uint32_t gHcDrawFrameNo;
// Sum of the frame times of the frames that were not held: the game's clock.
extern float gHcSimulationTime;
extern bool gHcDrawShadersLoaded;

// The application's name, handed to the display.
extern const char* gApplicationName;

void hcDrawLoadShaders();
void hcDrawBeginFirstFrame();
// Measures the frame that just ended; with hold the simulation time stands.
void hcDrawUpdate(bool hold);
