// The draw layer's start-up and shutdown. They bring up the renderer (draw
// interface, display, texture and shader registries) and the scene graph
// built on it (node types, visitor dispatch, the model registry), so they
// live here, above both; the clocks and the frame timing stay with the
// renderer (render/draw_start_up.h).
#pragma once

#include "render/draw_start_up.h"

// Brings up the draw interface and the display and prepares the registries.
// a, b and c go to the display, which ignores them; with d the standard
// shaders are left for hcDrawLoadShaders.
void hcDrawInit(void* a, bool b, void* c, bool d);
void hcDrawShutdown();

void registerSceneGraphNodeTypes();
void createVisitorDispatch();

// The application's hooks for its own node types and visitor dispatches,
// called after the engine's.
void appRegisterCustomSceneGraph();
void appAddCustomVisitorDispatches();
