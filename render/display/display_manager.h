// The display: brings the video output up in the console's video mode,
// splits a frame into one or two passes and paces frames.
//
// For now a null display. It chooses and configures the video mode and shows
// its two frame buffers through the video interface, but nothing draws into
// them (they stay black), and pacing is only the wait for the minimum number
// of retraces per frame. It is active as soon as it is initialised.
#pragma once

#include <cstdint>

#include "platform/gx/render_mode.h"

class cHcViewPort;

class cHcDisplayManager
{
public:
    enum eAntialias
    {
        eAntialias_None = 0,
        eAntialias_TwoPass = 1,
    };

    static cHcDisplayManager mSingleInstance;

    void init(void*, unsigned int width, unsigned int height, const char* title, bool, eAntialias antialias,
              void*);
    void applySceneStart();
    void beginPass();
    void displayScene();
    // From the main heap; null when it has no room.
    cHcViewPort* createViewPort();
    void shutdown();

    // The render mode for the console's settings and video state (the table
    // of video modes), and the vertical overscan in lines that goes with it.
    // Video formats outside NTSC, PAL, MPAL and EuRGB60 are shown as NTSC.
    static void chooseRenderMode(bool progressiveCapable, uint32_t tvFormat, bool euRgb60, bool antialias,
                                 GXRenderModeObj& mode, uint32_t& verticalOverscan);

    float mAspect = 1.0f;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mPassCount = 1;
    int32_t mCurrentPass = -1;
    bool mActive = false;
    GXRenderModeObj mRenderMode = {};
    uint32_t mBandHeight = 0;
    uint8_t* mFrameBuffers[2] = {};
    uint32_t mFrameBufferSize = 0;
    uint8_t* mBackFrameBuffer = nullptr;
    uint8_t* mDisplayedFrameBuffer = nullptr; // shared with the retrace callbacks
    bool mBlack = false;                      // shared with the retrace callbacks
    uint32_t mRetraceCount = 0;               // shared with the retrace callbacks
    uint32_t mMinRetracesPerFrame = 2;
    bool mMeasureWidescreenSize = false;
    bool mInitialised = false;
    uint16_t mPendingFlips = 0; // shared with the retrace callbacks

private:
    static void preRetraceCallback(uint32_t retraceCount);
};
