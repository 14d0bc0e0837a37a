#include "game/presentation.h"

#include "platform/tv/tv.h"
#include "platform/vi/present.h"

namespace
{
bool sConnected = false;
}

bool startPresentation(const sPresentationSettings& settings)
{
    // A headless run that writes no images leaves the video output unwatched.
    if (!settings.mWindow && settings.mDumpDir == nullptr)
        return true;
    sTVSettings tv;
    tv.window = settings.mWindow;
    tv.dumpDir = settings.mDumpDir;
    tv.dumpEvery = settings.mDumpEvery;
    tv.feedInput = settings.mFeedInput;
    if (!TVOpen(tv))
        return false;
    VISetPresentCallback(TVPresent, nullptr);
    sConnected = true;
    return true;
}

bool pollPresentation()
{
    if (!sConnected)
        return false;
    TVPoll();
    return TVCloseRequested();
}

void stopPresentation()
{
    if (!sConnected)
        return;
    VISetPresentCallback(nullptr, nullptr);
    TVClose();
    sConnected = false;
}
