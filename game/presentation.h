// Where the video output goes: a window, image files, or nowhere.
#pragma once

#include <cstdint>

struct sPresentationSettings
{
    bool mWindow = false;
    const char* mDumpDir = nullptr; // null: no images
    uint32_t mDumpEvery = 1;
    bool mFeedInput = false; // the window's mouse, keys and controllers are the remotes
};

// Connects the video output to the television. False, after saying why on
// standard error, when it cannot.
bool startPresentation(const sPresentationSettings& settings);
// Once per frame on the main thread: services the window; true once the user
// has closed it.
bool pollPresentation();
void stopPresentation();
