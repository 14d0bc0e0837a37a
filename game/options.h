// The program's command line:
//   --disc DIR         the game disc (else ENGINE_DISC_ROOT, else the sample disc)
//   --headless         no window; frames are paced by the deterministic video
//                      clock as fast as the machine runs
//   --frames N         press the power button after N frames
//   --dump-frames DIR  write shown frames as images into DIR
//   --dump-every N     with --dump-frames, every Nth frame only
//   --input FILE       replay the remotes' input from FILE (platform/kpad/FORMAT.md)
//   --record-input FILE  in a window, write the remotes' input to FILE
#pragma once

#include <cstdint>
#include <string>

struct sProgramOptions
{
    const char* mDiscRoot = nullptr; // from --disc; null when absent
    bool mHeadless = false;
    uint32_t mFrames = 0; // 0: run until power is pressed
    const char* mDumpDir = nullptr;
    uint32_t mDumpEvery = 1;
    const char* mInputFile = nullptr;       // --input
    const char* mRecordInputFile = nullptr; // --record-input
};

// False, with one line saying what is wrong in error, for an unknown option,
// a missing or malformed value, or a disc directory (--disc, else
// ENGINE_DISC_ROOT) that is not a readable directory.
bool parseProgramOptions(int argc, char** argv, sProgramOptions& options, std::string& error);

// Whether the environment offers a display (DISPLAY or WAYLAND_DISPLAY).
bool hasDisplay();
