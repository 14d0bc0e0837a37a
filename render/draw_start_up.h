// The draw layer's entry points: start-up, the frame timing that drives the
// engine clocks, and the shutdown that only the fatal stop's tidy-up runs.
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

// Brings up the draw interface and the display and prepares the registries.
// a, b and c go to the display, which ignores them; with d the standard
// shaders are left for hcDrawLoadShaders.
void hcDrawInit(void* a, bool b, void* c, bool d);
void hcDrawLoadShaders();
void hcDrawBeginFirstFrame();
// Measures the frame that just ended; with hold the simulation time stands.
void hcDrawUpdate(bool hold);
void hcDrawShutdown();

void registerSceneGraphNodeTypes();
void createVisitorDispatch();

// The application's hooks for its own node types and visitor dispatches,
// called after the engine's.
void appRegisterCustomSceneGraph();
void appAddCustomVisitorDispatches();
