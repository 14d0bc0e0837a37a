// Where the remotes' input comes from: the host layer's defaults (remote 1
// connected, nothing pressed, pointing away), a replay file, or the window;
// and, on request, a recording of it in the replay format.
#pragma once

#include <string>

// Loads the replay (null: none) and opens the recording (null: none). False
// with the reason in error: a replay line that cannot be understood names its
// file and line.
bool startInputSource(const char* replayPath, const char* recordPath, std::string& error);
// Once per update of the frame loop, before the game's update: feeds the
// replay's changes of this frame and records the state the frame will read.
void beginInputFrame();
void stopInputSource();
