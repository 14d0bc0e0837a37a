// The program's command line. Every option is one row of a table in
// options.cpp, from which parsing, the refusals and --help all come.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/debug/debug_stream.h"

struct sProgramOptions
{
    const char* mDiscRoot = nullptr; // from --disc; null when absent
    bool mHeadless = false;
    uint32_t mFrames = 0; // 0: run until power is pressed
    const char* mDumpDir = nullptr;
    uint32_t mDumpEvery = 1;
    const char* mAudioOut = nullptr; // from --audio-out; null when absent
    const char* mInputFile = nullptr;       // from --input; null when absent
    const char* mRecordInputFile = nullptr; // from --record-input; null when absent
    eFxReportLevel mLogLevel = eFxReportLevel::warning;
    // --skip-boot: the first gamestates at once, without the strap notice
    // and the boot's splashes.
    bool mSkipBoot = false;
    // --drive-status S@A-B: the drive reports S from frame A to frame B.
    bool mDriveStatusSet = false;
    int32_t mDriveStatus = 0;
    uint32_t mDriveStatusFrom = 0;
    uint32_t mDriveStatusTo = 0;
    // --flash-result CALL:RESULT[xN]: the next N flash calls of that kind
    // (platform/nand's eNandCall) answer RESULT.
    bool mFlashResultSet = false;
    int mFlashCall = 0;
    int32_t mFlashResult = 0;
    int mFlashTimes = 1;
    // --flash-limit BLOCKS: the flash folder's limit (platform/nand's
    // NANDHostSetFlashLimit); negative: none.
    int64_t mFlashLimitBlocks = -1;
    // --profile-frames: print the run's figures at its end (frame_profile.h).
    bool mProfileFrames = false;
    // --memory-report N: the heaps' memory report every N frames; 0: never.
    uint32_t mMemoryReportEvery = 0;
    bool mHelp = false; // --help: print programHelp() and do nothing else
};

// False, with one line saying what is wrong in error, for an unknown option
// or a missing or malformed value. Text echoed from the command line has its
// control characters quoted.
bool parseProgramOptions(int argc, char** argv, sProgramOptions& options, std::string& error);
// After parsing: false, with one line in error, when the disc directory
// (--disc, else ENGINE_DISC_ROOT) is not a readable directory. A disc that
// cannot be used is no bad command line: it has an exit status of its own.
bool checkProgramDisc(const sProgramOptions& options, std::string& error);

// The usage text of --help: the options from the table, the environment and
// the controls.
std::string programHelp();

// Whether the environment offers a display (DISPLAY or WAYLAND_DISPLAY).
bool hasDisplay();
