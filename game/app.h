// The application: its start-up (appInit, appMain), the two frame callbacks
// that hand each frame to the gamestate manager, and the tidy-up chain.
#pragma once

#include "foundation/text/string.h"
#include "platform/os/os.h"

// The thread that ran appInit.
extern OSThread* gMainThread;

// With skipBoot the main layer starts in its first Lua gamestate, loaded
// here; else in the strap notice, after which the boot loads the layers.
void appInit(bool skipBoot = false);
// Before appInit: records (for appStartProblem) a disc whose main layer
// names no first gamestate, so that such a disc (an empty folder) is refused
// before appInit's loads report each file it lacks.
void appCheckDiscCanStart();
// After appCheckDiscCanStart and appInit: why the disc cannot start (the
// main layer has no first gamestate, or its script did not load), or null
// when it can.
const char* appStartProblem();
// Never returns.
void appMain();
void appUpdate();
void appDraw();
// Creates the main view port (gHcMainViewPort, render/viewports/view_port.h).
void hcInitialiaseSingleViewPort();
// The folder name of the console language ("English", "French_US", ...);
// empty for Japanese and any language outside 1 to 6.
cFxString<char> getTextureSuffixFromLanguagePath();

void appTidyup();
