// The display: brings the video output up in the console's video mode,
// splits a frame into one or two passes (two bands when antialiased), copies
// each finished frame to an external frame buffer and paces the frames.
//
// Pacing: a frame ring of three entries, each the FIFO position at the end of
// a frame's commands and the frame buffer the frame is copied to. The
// graphics processor stops at a break point at the end of the oldest frame;
// the break-point callback retires it unless its buffer is still on screen,
// in which case the post-retrace callback retires it once the pre-retrace
// callback has flipped. The ring indices, flags and counters marked "shared"
// are touched by those interrupt-time callbacks and are guarded by the
// interrupt lock (OSDisableInterrupts).
#pragma once

#include <cstdint>

#include "platform/gx/gx.h"
#include "platform/gx/render_mode.h"
#include "platform/os/thread_queue.h"

class cHcViewPort;

class cHcDisplayManager
{
public:
    enum eAntialias
    {
        eAntialias_None = 0,
        eAntialias_TwoPass = 1,
    };

    static constexpr uint32_t kFifoSize = 1u << 20;
    static constexpr uint32_t kRingSize = 3;

    static cHcDisplayManager mSingleInstance;

    void init(void*, unsigned int width, unsigned int height, const char* title, bool, eAntialias antialias,
              void*);
    void applySceneStart();
    void beginPass();
    void displayScene();
    // From the main heap; null when it has no room. Defined with the view
    // ports (render/viewports/view_port.cpp), which are built on this class.
    cHcViewPort* createViewPort();
    // Frees the FIFO (main heap), the frame buffers and the scratch line
    // (second memory area).
    void shutdown();

    // The render mode for the console's settings and video state (the table
    // of video modes), and the vertical overscan in lines that goes with it.
    // Video formats outside NTSC, PAL, MPAL and EuRGB60 are shown as NTSC.
    static void chooseRenderMode(bool progressiveCapable, uint32_t tvFormat, bool euRgb60, bool antialias,
                                 GXRenderModeObj& mode, uint32_t& verticalOverscan);

    // The program's own PAL modes: 528 lines, drawn as 448.
    static const GXRenderModeObj kPal528IntDf;
    static const GXRenderModeObj kPal528IntDfAA;

    struct sRingEntry
    {
        void* mWritePtr;
        uint8_t* mFrameBuffer;
    };

    struct sRect
    {
        uint32_t mLeft, mTop, mRight, mBottom;
    };

    float mAspect = 1.0f;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mPassCount = 1;
    int32_t mCurrentPass = -1;
    bool mActive = false;
    GXRenderModeObj mRenderMode = {};
    uint32_t mBandHeight = 0;
    uint32_t mSecondBandOffset = 0;
    sRect mScissorRect = {};
    uint8_t* mFifoBase = nullptr;   // kFifoSize bytes from the main heap
    uint8_t* mFrameBuffers[2] = {}; // from the second memory area
    uint32_t mFrameBufferSize = 0;
    uint8_t* mScratchLine = nullptr; // from the second memory area
    uint32_t mScratchLineSize = 0;
    uint8_t* mBackFrameBuffer = nullptr;
    uint8_t* mDisplayedFrameBuffer = nullptr; // shared
    bool mBlack = false;                      // shared
    uint32_t mRetraceCount = 0;               // shared
    uint32_t mMinRetracesPerFrame = 2;
    bool mMeasureWidescreenSize = false;
    bool mForceAlphaBackBuffer = false;
    bool mInitialised = false;
    uint16_t mPendingFlips = 0; // shared
    uint16_t mDrawSyncToken = 1;
    // Times each frame on the graphics processor with a pair of draw-sync
    // tokens (odd at the scene's start, even after its last copy). init
    // installs the callback only when it is set; nothing in the program sets
    // it.
    bool mDrawSyncTimingEnabled = false;
    uint32_t mGraphicsTimeMs = 0;    // shared: the last timed frame's
    uint32_t mGraphicsStartTick = 0; // shared
    bool mBreakPointArmed = false;   // shared
    bool mFlipDeferred = false;      // shared
    bool mFlipped = false;           // shared
    sRingEntry mRing[kRingSize] = {};
    uint32_t mReadIndex = 0;  // shared
    uint32_t mWriteIndex = 0; // shared
    OSThreadQueue mRingQueue = {};
    GXFifoObj* mFifo = nullptr;

private:
    void setFrameViewport();
    // Returns the FIFO, the frame buffers and the scratch line to their heaps.
    void releaseBuffers();
    // Retires the oldest frame of the ring (interrupts disabled).
    void retireOldestFrame();

    static void preRetraceCallback(uint32_t retraceCount);
    static void postRetraceCallback(uint32_t retraceCount);
    static void breakPointCallback();
    static void drawSyncCallback(uint16_t token);
};
