// Entry point: checks the command line, chooses the video clock and the
// presentation, and runs the game until power is pressed.
#include <cstdio>
#include <string>

#include "game/app.h"
#include "game/frame_loop.h"
#include "game/input_source.h"
#include "game/options.h"
#include "game/presentation.h"
#include "game/start_up.h"
#include "platform/dvd/dvd.h"
#include "platform/os/reset.h"
#include "platform/vi/vi.h"

int main(int argc, char** argv)
{
    // First, so that a SIGTERM or Ctrl+C during start-up is not lost.
    OSHostInstallPowerSignals();
    sProgramOptions options;
    std::string error;
    if (!parseProgramOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "game: %s\n", error.c_str());
        return 2;
    }
    if (DVDSetDiscRoot(options.mDiscRoot) == 0)
    {
        std::fprintf(stderr, "game: no disc: the sample disc is missing; name one with --disc DIR\n");
        return 1;
    }
    char discRoot[1024];
    DVDHostGetDiscRoot(discRoot, sizeof discRoot);

    const bool headless = options.mHeadless || !hasDisplay();
    VIHostSetClock(headless ? eVIHostClock::deterministic : eVIHostClock::realTime);
    sPresentationSettings presentation;
    presentation.mWindow = !headless;
    presentation.mDumpDir = options.mDumpDir;
    presentation.mDumpEvery = options.mDumpEvery;
    // A replay drives the remotes alone.
    presentation.mFeedInput = options.mInputFile == nullptr;
    if (!startInputSource(options.mInputFile, options.mRecordInputFile, error))
    {
        std::fprintf(stderr, "game: %s\n", error.c_str());
        return 2;
    }
    if (!startPresentation(presentation))
        return 1;

    setGameLoopFrameLimit(options.mFrames);
    std::string frames = options.mFrames != 0 ? " for " + std::to_string(options.mFrames) + " frames" : "";
    std::fprintf(
        stderr, "game: running %s from the disc %s%s; Ctrl+C (SIGINT or SIGTERM) presses power and ends it\n",
        headless ? "headless" : "in a window", discRoot, frames.c_str());

    startUp(argc, argv);
    appInit();
    appMain();
    return 0;
}
