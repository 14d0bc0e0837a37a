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
    // Without a window, draw only the pictures the images show: the rest
    // run their commands but fill no pixels (platform/gx/gx_host.h).
    bool mDrawOnlySeenPictures = false;
};

// Connects the video output to the television. False, after saying why on
// standard error, when it cannot.
bool startPresentation(const sPresentationSettings& settings);
// Once per frame on the main thread: services the window and, unless the
// speakers' own clock pulls the sound, steps it by 1/60 s; true once the
// user has closed the window.
bool pollPresentation();
// Before each frame (the loop's and the error screens'): tells the graphics
// processor whether the picture the frame draws will be seen. The display
// shows it from the second presented frame after the frame begins (until
// then the previous frame's buffer is on screen, and the copy waits behind
// the display's break point) for `retraces` presented frames (the retraces
// a frame waits for): it is seen when an image is written at one of those.
// A written frame that shows a skipped picture after all turns skipping off
// with one warning.
void choosePresentationPicture(uint32_t retraces);
// Whether the run shows a window.
bool presentationHasWindow();
// From now on every picture is drawn, seen or not (the run's last ones).
void drawEveryPicture();
// Writes the picture shown last as a frame image, when images are written
// and it was passed over: a run that ends between two written frames (a
// fatal error's screen) leaves its last picture.
void writeLastPicture();
void stopPresentation();
