#include "game/presentation.h"

#include "platform/audio/audio_host.h"
#include "platform/tv/tv.h"
#include "platform/vi/present.h"

namespace
{
bool sConnected = false;
bool sSpeakers = false;
bool sSpeakersStepped = false;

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
        VISetPresentCallback(TVPresent, nullptr);
        sConnected = true;
    }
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

void stopPresentation()
{
    if (sSpeakers)
        TVCloseSpeakers();
    sSpeakers = false;
    sSpeakersStepped = false;
    AudioHostClose();
    if (!sConnected)
        return;
    VISetPresentCallback(nullptr, nullptr);
    TVClose();
    sConnected = false;
}
