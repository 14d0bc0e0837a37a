#include "game/presentation.h"

#include <atomic>

#include "platform/audio/audio_host.h"
#include "platform/gx/gx_host.h"
#include "platform/tv/tv.h"
#include "platform/vi/present.h"

namespace
{
bool sConnected = false;
bool sWindow = false;
bool sSpeakers = false;
bool sSpeakersStepped = false;

// Pictures seen: the presented frames the television writes (its count
// kept here as it keeps it).
// Read by the thread that presents, which a fatal error's screen may turn
// off as it runs.
std::atomic<bool> sDrawOnlySeen{false};
bool sDumping = false;
uint32_t sDumpEvery = 1;
std::atomic<uint32_t> sPresented{0};

bool writtenAt(uint32_t presented)
{
    return sDumping && presented % sDumpEvery == 0;
}

// Checks that a frame written to a file shows a drawn picture: if one was
// skipped after all, every picture is drawn from then on, with one warning.
void present(const sVIPresentFrame& frame, void* user)
{
    if (frame.width > 0 && frame.height > 0)
    {
        const uint32_t presented = sPresented.fetch_add(1);
        if (sDrawOnlySeen && !frame.black && writtenAt(presented) &&
            GXHostXfbSkipped(frame.xfb, static_cast<uint32_t>(frame.stride) * frame.height))
            GXHostStopSkipping("a frame written to a file shows a picture that was not drawn");
    }
    TVPresent(frame, user);
}

// Audio time moves by a frame's worth each frame, so that a run without the
// speakers sounds the same every time.
constexpr uint32_t kAudioFramesPerFrame = kAudioHostRate / 60;

bool startSound(const sPresentationSettings& settings)
{
    sAudioHostSettings sound;
    if (settings.mAudioOut != nullptr)
    {
        sound.sink = eAudioHostSink::wav;
        sound.wavPath = settings.mAudioOut;
        return AudioHostOpen(sound);
    }
    if (settings.mWindow)
    {
        sound.sink = eAudioHostSink::device;
        sound.deviceStepped = settings.mLockstep;
        if (AudioHostOpen(sound) && TVOpenSpeakers(AudioHostPull, nullptr))
        {
            sSpeakers = true;
            sSpeakersStepped = settings.mLockstep;
            return true;
        }
        sound.deviceStepped = false;
        // The speakers said why; the game goes on without sound.
        sound.sink = eAudioHostSink::silence;
    }
    return AudioHostOpen(sound);
}
} // namespace

bool startPresentation(const sPresentationSettings& settings)
{
    // The picture first: a window that cannot open ends the run before the
    // speakers are tried, so its one line is the only one. A headless run
    // that writes no images leaves the video output unwatched.
    if (settings.mWindow || settings.mDumpDir != nullptr)
    {
        sTVSettings tv;
        tv.window = settings.mWindow;
        tv.dumpDir = settings.mDumpDir;
        tv.dumpEvery = settings.mDumpEvery;
        tv.feedInput = settings.mFeedInput;
        if (!TVOpen(tv))
            return false;
        sPresented.store(0);
        sDumping = settings.mDumpDir != nullptr;
        sDumpEvery = settings.mDumpEvery > 0 ? settings.mDumpEvery : 1;
        VISetPresentCallback(present, nullptr);
        sConnected = true;
        sWindow = settings.mWindow;
    }
    sDrawOnlySeen = settings.mDrawOnlySeenPictures && !settings.mWindow;
    if (!startSound(settings))
    {
        stopPresentation();
        return false;
    }
    return true;
}

bool pollPresentation()
{
    if (!sSpeakers || sSpeakersStepped)
        AudioHostStep(kAudioFramesPerFrame);
    if (!sConnected)
        return false;
    TVPoll();
    return TVCloseRequested();
}

void choosePresentationPicture(uint32_t retraces)
{
    if (!sDrawOnlySeen)
        return;
    const uint32_t next = sPresented.load();
    bool seen = false;
    for (uint32_t ahead = 1; ahead <= (retraces > 0 ? retraces : 1); ++ahead)
        seen = seen || writtenAt(next + ahead);
    GXHostSetPictureWanted(seen);
}

bool presentationHasWindow()
{
    return sWindow;
}

void drawEveryPicture()
{
    if (sDrawOnlySeen.exchange(false))
        GXHostSetPictureWanted(true);
}

void writeLastPicture()
{
    if (sConnected)
        TVWriteLastFrame();
}

void stopPresentation()
{
    if (sSpeakers)
        TVCloseSpeakers();
    sSpeakers = false;
    sSpeakersStepped = false;
    if (sDrawOnlySeen)
        GXHostSetPictureWanted(true);
    sDrawOnlySeen = false;
    AudioHostClose();
    if (!sConnected)
        return;
    VISetPresentCallback(nullptr, nullptr);
    TVClose();
    sConnected = false;
    sWindow = false;
}
