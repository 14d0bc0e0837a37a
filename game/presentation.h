// Where the video output goes: a window, image files, or nowhere; and where
// the sound goes: the speakers in a window run, a WAV file, or nowhere.
#pragma once

#include <cstdint>

struct sPresentationSettings
{
    bool mWindow = false;
    const char* mDumpDir = nullptr; // null: no images
    uint32_t mDumpEvery = 1;
    bool mFeedInput = false; // the window's mouse, keys and controllers are the remotes
    const char* mAudioOut = nullptr; // a WAV file; null: the speakers with a window, else silence
    // The run repeats frame for frame (a replay): the speakers play what
    // each frame steps, rather than moving audio time by their own clock.
    bool mLockstep = false;
};

// Connects the video output to the television. False, after saying why on
// standard error, when it cannot.
bool startPresentation(const sPresentationSettings& settings);
// Once per frame on the main thread: services the window and, unless the
// speakers' own clock pulls the sound, steps it by 1/60 s; true once the
// user has closed the window.
bool pollPresentation();
void stopPresentation();
