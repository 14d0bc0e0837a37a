// Entry point: checks the command line, chooses the clocks and the
// presentation, and runs the game until power is pressed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "game/app.h"
#include "game/error/error_handler.h"
#include "game/frame_loop.h"
#include "game/frame_profile.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/bootup.h"
#include "game/gamestates/lua_gamestate_manager.h"
#include "game/input_source.h"
#include "game/options.h"
#include "game/presentation.h"
#include "game/script/script.h"
#include "game/start_up.h"
#include "game/worker/async_work.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "platform/os/report.h"
#include "platform/os/reset.h"
#include "platform/os/time_source.h"
#include "platform/vi/vi.h"
#include "services/audio/audio_manager.h"
#include "services/debug/memory_report.h"

// Defined only by a tool preloaded into the program, which hears each frame
// begin (tests/game/malloc_count.c counts the C library's allocations of
// each frame); null otherwise.
extern "C" __attribute__((weak)) void engineToolFrameBegins(uint32_t frame);

namespace
{

constexpr int kExitCannotRun = 1;
constexpr int kExitBadCommandLine = 2;

// --drive-status: the drive's answer, through the disc stand-in's injection,
// for the frames named.
sProgramOptions sOptions;

void applyDriveStatus(uint32_t frame)
{
    if (frame == sOptions.mDriveStatusFrom)
        DVDTestForceDriveStatus(sOptions.mDriveStatus);
    else if (frame == sOptions.mDriveStatusTo + 1)
        DVDTestClearDriveStatus();
}

// --memory-report: the debug menu's two memory dumps, the heaps' and the
// sound middleware's, before the frame.
void reportMemory(uint32_t frame)
{
    // Collected first, the Lua heaps show what the scripts hold rather than
    // how far each collector has got. A state that a job on the worker runs
    // (a window run does not wait for its loads) is not to be touched.
    if (!AsyncWork::isDoingWork())
        Script::debug_collectAllStates();
    // Titled without a string from the heaps it reports on.
    char title[32];
    std::snprintf(title, sizeof title, "frame %u", unsigned(frame));
    Debug::showMemoryUsage(title);
    Audio::cAudioManager::debug_printMemory();
}

void frameBegins(uint32_t frame)
{
    if (sOptions.mDriveStatusSet)
        applyDriveStatus(frame);
    if (sOptions.mProfileFrames)
        profileFrameBegins(frame);
    if (sOptions.mMemoryReportEvery != 0 && frame % sOptions.mMemoryReportEvery == 0)
        reportMemory(frame);
    if (engineToolFrameBegins != nullptr)
        engineToolFrameBegins(frame);
}

void printProfile()
{
    printFrameProfile(VIGetTvFormat() == VI_PAL ? 50.0 : 60.0);
}

[[noreturn]] void leave(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

int main(int argc, char** argv)
{
    startFrameProfile();
    // First, so that a SIGTERM or Ctrl+C during start-up is not lost.
    OSHostInstallPowerSignals();
    // Standard output's buffer is the program's own: the C library would
    // allocate one at the first line a script prints, in the middle of a run.
    static char outputBuffer[BUFSIZ];
    std::setvbuf(stdout, outputBuffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof outputBuffer);
    OSHostSetReportPrefix("game");
    sProgramOptions& options = sOptions;
    std::string error;
    if (!parseProgramOptions(argc, argv, options, error))
    {
        OSReport("%s\n", error.c_str());
        return kExitBadCommandLine;
    }
    if (options.mHelp)
    {
        std::fputs(programHelp().c_str(), stdout);
        return 0;
    }
    if (!checkProgramDisc(options, error))
    {
        OSReport("%s\n", error.c_str());
        return kExitCannotRun;
    }
    if (DVDSetDiscRoot(options.mDiscRoot) == 0)
    {
        OSReport("no disc: the sample disc is missing; name one with --disc DIR\n");
        return kExitCannotRun;
    }
    char discRoot[1024];
    DVDHostGetDiscRoot(discRoot, sizeof discRoot);

    // A fault met every frame is reported once, unless everything is asked for.
    setProgramReportLevel(options.mLogLevel);
    OSHostSetReportRepeatsDropped(options.mLogLevel != eFxReportLevel::debug);

    // Headless, game time is the video clock's: each frame is exactly one
    // retrace of the video format, so a run repeats byte for byte. Asked for,
    // it runs as fast as the machine allows; for want of a display, at the
    // video rate, as a window would. A window run that replays or records
    // input keeps to the same clock at the video rate, so that a replay
    // shows the frames a headless run writes, and a recording replays as it
    // was played.
    const bool headless = options.mHeadless || !hasDisplay();
    const bool lockstep = headless || options.mInputFile != nullptr || options.mRecordInputFile != nullptr;
    VIHostSetClock(options.mHeadless ? eVIHostClock::deterministic
                   : lockstep        ? eVIHostClock::paced
                                     : eVIHostClock::realTime);
    if (lockstep)
        OSHostSetTimeSource(VIHostGetRetraceTime);
    sPresentationSettings presentation;
    presentation.mWindow = !headless;
    presentation.mDumpDir = options.mDumpDir;
    presentation.mDumpEvery = options.mDumpEvery;
    presentation.mAudioOut = options.mAudioOut;
    presentation.mLockstep = lockstep;
    // A profile's CPU time per frame counts the drawing of every frame.
    presentation.mDrawOnlySeenPictures = headless && !options.mProfileFrames;
    // A replay drives the remotes alone.
    presentation.mFeedInput = options.mInputFile == nullptr;
    if (!startInputSource(options.mInputFile, options.mRecordInputFile, error))
    {
        OSReport("%s\n", error.c_str());
        return kExitBadCommandLine;
    }
    if (!startPresentation(presentation))
        return kExitCannotRun;

    setGameLoopFrameLimit(options.mFrames);
    if (options.mDriveStatusSet || options.mProfileFrames || options.mMemoryReportEvery != 0 ||
        engineToolFrameBegins != nullptr)
        setGameLoopFrameHook(frameBegins);
    if (options.mProfileFrames)
        OSHostSetLeaveHook(printProfile);
    // A fatal error shows the console's screen before the run ends.
    OSHostSetFatalHook(Error::showFatalScreen);
    if (options.mFlashLimitBlocks >= 0)
        NANDHostSetFlashLimit(options.mFlashLimitBlocks, -1);
    if (options.mFlashResultSet)
        NANDTestQueueResult(static_cast<eNandCall>(options.mFlashCall), options.mFlashResult, options.mFlashTimes);
    const std::string frames =
        options.mFrames != 0 ? " for " + std::to_string(options.mFrames) + " frames" : "";
    const char* how = options.mHeadless ? "headless"
                      : headless ? "headless at the video rate (no display: DISPLAY and WAYLAND_DISPLAY "
                                   "are unset)"
                                 : "in a window";
    OSReport("running %s from the disc %s%s; Ctrl+C (SIGINT or SIGTERM) presses power and ends it\n", how,
             discRoot, frames.c_str());

    startUp(argc, argv);
    // Game time that is the video clock's runs ahead of the worker: each
    // load is waited for in the frame that began it.
    Gamestate::cBootup::setWaitForLoads(lockstep);
    Gamestate::cLuaGamestateMngr::setWaitForJobs(lockstep);
    AsyncWork::setDiscThreadChecks(!lockstep);
    // A disc that cannot start says so alone, without a line for every file
    // of it that appInit would load.
    appCheckDiscCanStart();
    if (appStartProblem() == nullptr)
        appInit(options.mSkipBoot);
    // Power pressed during start-up stopped the scripts that were loading:
    // the user asked the game to end, not to be told it cannot start.
    if (Gamestate::cAlwaysOn::isPowerPressed())
        OSShutdownSystem();
    if (const char* problem = appStartProblem())
    {
        OSReport("the disc cannot start: %s\n", problem);
        leave(kExitCannotRun);
    }
    appMain();
    return 0;
}
