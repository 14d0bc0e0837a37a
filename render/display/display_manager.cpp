#include "render/display/display_manager.h"

#include <cstring>
#include <new>

#include "foundation/configuration.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/memory_heap.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/viewports/view_port.h"

cHcDisplayManager cHcDisplayManager::mSingleInstance;

namespace
{

constexpr uint32_t tvMode(uint32_t format, uint32_t scan)
{
    return format << 2 | scan;
}

constexpr uint8_t kNoSamples[12][2] = {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},
                                       {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}};
constexpr uint8_t kAASamples[12][2] = {{3, 2}, {9, 6}, {3, 10}, {3, 2}, {9, 6}, {3, 10},
                                       {9, 2}, {3, 6}, {9, 10}, {9, 2}, {3, 6}, {9, 10}};

// The graphics library's standard 480-line modes and the program's own
// 528-line PAL modes.
GXRenderModeObj makeMode(uint32_t format, uint32_t scan, uint16_t efbHeight, uint16_t lines, bool aa,
                         const uint8_t (&filter)[7])
{
    GXRenderModeObj mode = {};
    mode.viTVmode = tvMode(format, scan);
    mode.fbWidth = 640;
    mode.efbHeight = efbHeight;
    mode.xfbHeight = lines;
    mode.viXOrigin = 40;
    mode.viYOrigin = lines == 528 ? 23 : 0;
    mode.viWidth = 640;
    mode.viHeight = lines;
    mode.xFBmode = scan == VI_PROGRESSIVE ? 0 : 1;
    mode.field_rendering = 0;
    mode.aa = aa ? 1 : 0;
    std::memcpy(mode.sample_pattern, aa ? kAASamples : kNoSamples, sizeof mode.sample_pattern);
    std::memcpy(mode.vfilter, filter, sizeof mode.vfilter);
    return mode;
}

constexpr uint8_t kInterlacedFilter[7] = {8, 8, 10, 12, 10, 8, 8};
constexpr uint8_t kProgressiveFilter[7] = {0, 0, 21, 22, 21, 0, 0};
constexpr uint8_t kAAFilter[7] = {4, 8, 12, 16, 12, 8, 4};

GXRenderModeObj standardMode(uint32_t format, bool progressive, bool aa)
{
    const uint32_t scan = progressive ? VI_PROGRESSIVE : VI_INTERLACE;
    if (aa)
        return makeMode(format, scan, 242, 480, true, kAAFilter);
    return makeMode(format, scan, 480, 480, false, progressive ? kProgressiveFilter : kInterlacedFilter);
}

// Shrinks a mode by an overscan, as the graphics library does: the embedded
// frame buffer loses its share of the lines, the shown picture moves down.
GXRenderModeObj adjustForOverscan(const GXRenderModeObj& in, uint16_t horizontal, uint16_t vertical)
{
    GXRenderModeObj out = in;
    out.fbWidth = static_cast<uint16_t>(in.fbWidth - 2 * horizontal);
    out.efbHeight = static_cast<uint16_t>(in.efbHeight - in.efbHeight * (2 * vertical) / in.xfbHeight);
    out.xfbHeight = static_cast<uint16_t>(in.xfbHeight - (in.xFBmode == 0 ? vertical : 2 * vertical));
    out.viXOrigin = static_cast<uint16_t>(in.viXOrigin + horizontal);
    out.viYOrigin = static_cast<uint16_t>(in.viYOrigin + vertical);
    out.viWidth = static_cast<uint16_t>(in.viWidth - 2 * horizontal);
    out.viHeight = static_cast<uint16_t>(in.viHeight - 2 * vertical);
    return out;
}

// Largest frame buffer of any mode: 640 pixels by 528 lines, 2 bytes each.
constexpr uint32_t kMaxFrameBufferSize = 640 * 528 * 2;
alignas(32) uint8_t sFrameBufferStore[2][kMaxFrameBufferSize];

void fillBlack(uint8_t* buffer, uint32_t size)
{
    // Y'CbCr 4:2:2 black: Y 16, Cb and Cr 128.
    for (uint32_t i = 0; i + 1 < size; i += 2)
    {
        buffer[i] = 16;
        buffer[i + 1] = 128;
    }
}

} // namespace

void cHcDisplayManager::chooseRenderMode(bool progressiveCapable, uint32_t tvFormat, bool euRgb60,
                                         bool antialias, GXRenderModeObj& mode, uint32_t& verticalOverscan)
{
    verticalOverscan = 16;
    // The debug formats have no mode of their own; NTSC is what they show.
    if (tvFormat != VI_NTSC && tvFormat != VI_PAL && tvFormat != VI_MPAL && tvFormat != VI_EURGB60)
        tvFormat = VI_NTSC;
    if (progressiveCapable)
    {
        const uint32_t format = tvFormat == VI_PAL ? VI_EURGB60 : tvFormat;
        mode = standardMode(format, true, antialias);
        return;
    }
    if (tvFormat == VI_NTSC || tvFormat == VI_MPAL || euRgb60)
    {
        mode = standardMode(tvFormat == VI_PAL ? VI_EURGB60 : tvFormat, false, antialias);
        return;
    }
    mode = antialias ? makeMode(VI_PAL, VI_INTERLACE, 226, 528, true, kAAFilter)
                     : makeMode(VI_PAL, VI_INTERLACE, 448, 528, false, kInterlacedFilter);
    if (tvFormat == VI_PAL)
        verticalOverscan = 0;
}

void cHcDisplayManager::init(void*, unsigned int, unsigned int, const char*, bool, eAntialias antialias,
                             void*)
{
    VIInit();
    mMeasureWidescreenSize = false;
    cHcConfiguration::getParameter(cFxName<char16_t>(u"mMeasureWidescreenSize"), mMeasureWidescreenSize);
    mRetraceCount = 0;
    mMinRetracesPerFrame = 2;
    mPendingFlips = 0;

    const bool aa = antialias != eAntialias_None;
    const bool progressive = SCGetProgressiveMode() == 1 && VIGetDTVStatus() == 1;
    const bool switchToProgressive = progressive && VIGetScanMode() != VI_PROGRESSIVE;
    GXRenderModeObj chosen;
    uint32_t overscan = 0;
    chooseRenderMode(progressive, VIGetTvFormat(), SCGetEuRgb60Mode() == 1, aa, chosen, overscan);
    mRenderMode = adjustForOverscan(chosen, 0, static_cast<uint16_t>(overscan));
    mRenderMode.viWidth = 670;
    mRenderMode.viXOrigin = 25;
    mBandHeight = mRenderMode.efbHeight - 2u;

    mFrameBufferSize = ((mRenderMode.fbWidth + 15u) & ~15u) * mRenderMode.xfbHeight * 2u;
    for (int i = 0; i < 2; ++i)
    {
        mFrameBuffers[i] = sFrameBufferStore[i];
        fillBlack(mFrameBuffers[i], mFrameBufferSize);
    }
    mDisplayedFrameBuffer = mFrameBuffers[0];
    mBackFrameBuffer = mFrameBuffers[1];
    mActive = true;
    mPassCount = aa ? 2 : 1;

    VISetPreRetraceCallback(preRetraceCallback);
    VIConfigure(&mRenderMode);
    VISetNextFrameBuffer(mDisplayedFrameBuffer);
    VIFlush();
    const int waits = switchToProgressive ? 100 : (mRenderMode.viTVmode & 1u) != 0 ? 2 : 1;
    for (int i = 0; i < waits; ++i)
        VIWaitForRetrace();

    mWidth = mRenderMode.fbWidth;
    mHeight = aa ? 2 * mBandHeight : mRenderMode.efbHeight;
    if (SCGetAspectRatio() == SC_ASPECT_RATIO_4x3)
        mAspect = 1.0f;
    else if (mMeasureWidescreenSize)
        mAspect = (16.0f / 9.0f) * static_cast<float>(mHeight) / static_cast<float>(mWidth);
    else
        mAspect = 1.334375f;

    const int level = OSDisableInterrupts();
    mBlack = true;
    OSRestoreInterrupts(level);
    mInitialised = true;
}

void cHcDisplayManager::applySceneStart()
{
    mCurrentPass = -1;
}

void cHcDisplayManager::beginPass()
{
    mCurrentPass = static_cast<int32_t>((mCurrentPass + 1) % static_cast<int32_t>(mPassCount));
}

void cHcDisplayManager::displayScene()
{
    // Before init no retrace callback counts retraces: waiting would never end.
    if (!mInitialised)
        return;
    int level = OSDisableInterrupts();
    ++mPendingFlips;
    mBackFrameBuffer = mBackFrameBuffer == mFrameBuffers[0] ? mFrameBuffers[1] : mFrameBuffers[0];
    // Each retrace counts one, so this many waits always suffice; the bound
    // keeps a frame from waiting for ever should the callback be replaced.
    for (uint32_t waits = 0; mRetraceCount < mMinRetracesPerFrame && waits < mMinRetracesPerFrame; ++waits)
    {
        OSRestoreInterrupts(level);
        VIWaitForRetrace();
        level = OSDisableInterrupts();
    }
    mRetraceCount = 0;
    OSRestoreInterrupts(level);
}

cHcViewPort* cHcDisplayManager::createViewPort()
{
    void* room = gHcMainMemory->allocAligned(sizeof(cHcViewPort), alignof(cHcViewPort));
    if (room == nullptr)
        return nullptr;
    return new (room)
        cHcViewPort(static_cast<float>(mWidth), static_cast<float>(mHeight), 0.0f, 0.0f, mAspect);
}

void cHcDisplayManager::shutdown()
{
    VISetPreRetraceCallback(nullptr);
    mFrameBuffers[0] = mFrameBuffers[1] = nullptr;
}

// Retrace time: show the other buffer when a frame is waiting; the first
// shown frame turns the video output on.
void cHcDisplayManager::preRetraceCallback(uint32_t)
{
    cHcDisplayManager& display = mSingleInstance;
    if (display.mPendingFlips > 0)
    {
        display.mDisplayedFrameBuffer = display.mDisplayedFrameBuffer == display.mFrameBuffers[0]
                                            ? display.mFrameBuffers[1]
                                            : display.mFrameBuffers[0];
        VISetNextFrameBuffer(display.mDisplayedFrameBuffer);
        if (display.mBlack)
        {
            VISetBlack(false);
            display.mBlack = false;
        }
        VIFlush();
        --display.mPendingFlips;
    }
    ++display.mRetraceCount;
}
