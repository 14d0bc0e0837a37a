/*
 * Brings up and runs the double-buffered display. init picks a render mode from the console's
 * video settings, takes two frame buffers and a scratch line from the second memory area and a
 * FIFO from the main heap, and sets up copying and video output. Each displayScene records its
 * FIFO write pointer and back buffer in a ring; a break point at the oldest entry holds the
 * graphics processor until its buffer is off screen, while the retrace callbacks flip buffers and
 * retire frames. Fields shared with those callbacks are reached through mSingleInstance and
 * touched with interrupts off.
 */
#include "render/display/display_manager.h"

#include <cstring>

#include "foundation/configuration.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"

cHcDisplayManager cHcDisplayManager::mSingleInstance;

namespace
{

// With aa the embedded buffer gets 226 lines, so mBandHeight is 224 and two bands make 448 lines,
// the plain mode's height.
constexpr GXRenderModeObj makePal528(bool aa)
{
    GXRenderModeObj mode = {};
    mode.viTVmode = VI_PAL << 2 | VI_INTERLACE;
    mode.fbWidth = 640;
    mode.efbHeight = aa ? 226 : 448;
    mode.xfbHeight = 528;
    mode.viXOrigin = 40;
    mode.viYOrigin = 23;
    mode.viWidth = 640;
    mode.viHeight = 528;
    mode.xFBmode = 1;
    mode.field_rendering = 0;
    mode.aa = aa ? 1 : 0;
    constexpr uint8_t aaSamples[12][2] = {{3, 2}, {9, 6}, {3, 10}, {3, 2}, {9, 6}, {3, 10},
                                          {9, 2}, {3, 6}, {9, 10}, {9, 2}, {3, 6}, {9, 10}};
    constexpr uint8_t aaFilter[7] = {4, 8, 12, 16, 12, 8, 4};
    constexpr uint8_t filter[7] = {8, 8, 10, 12, 10, 8, 8};
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 2; ++j)
            mode.sample_pattern[i][j] = aa ? aaSamples[i][j] : 6;
    for (int i = 0; i < 7; ++i)
        mode.vfilter[i] = aa ? aaFilter[i] : filter[i];
    return mode;
}

// The frame buffers and the scratch line live in the second memory area;
// programs without a heap table have none and use the main heap.
cFxMemoryHeap& secondArea()
{
    return gHcMem2Memory != nullptr ? *gHcMem2Memory : *static_cast<cFxMemoryHeap*>(gHcMainMemory);
}

// Blocks are 32-byte aligned; releaseBuffers gives each back with freeAligned, the same heap and
// the same size.
uint8_t* allocateBlock(cFxMemoryHeap& heap, uint32_t size, const char* what)
{
    auto* block = static_cast<uint8_t*>(heap.allocAligned(static_cast<int>(size), 32));
    FxAssertMsg(block != nullptr, "No room for the %s (%u bytes) in %s.", what, size, heap.getName());
    return block;
}

void fillBlack(uint8_t* buffer, uint32_t size)
{
    OSHostCommitPages(buffer, size);
    // Y'CbCr 4:2:2 black: Y 16, Cb and Cr 128. One pixel's bytes, then the
    // filled part copied onto what follows it, doubling each time.
    const uint32_t even = size & ~1u;
    if (even == 0)
        return;
    buffer[0] = 16;
    buffer[1] = 128;
    for (uint32_t filled = 2; filled < even;)
    {
        // Never more than is already filled: for size 10 the filled length goes 2, 4, 8, then a
        // last copy of 2 makes 10.
        const uint32_t copy = filled < even - filled ? filled : even - filled;
        std::memcpy(buffer + filled, buffer, copy);
        filled += copy;
    }
}

uint32_t alignedWidth(uint32_t width)
{
    return (width + 15u) & ~15u;
}

} // namespace

const GXRenderModeObj cHcDisplayManager::kPal528IntDf = makePal528(false);
const GXRenderModeObj cHcDisplayManager::kPal528IntDfAA = makePal528(true);

void cHcDisplayManager::chooseRenderMode(bool progressiveCapable, uint32_t tvFormat, bool euRgb60,
                                         bool antialias, GXRenderModeObj& mode, uint32_t& verticalOverscan)
{
    // Sixteen lines of vertical overscan, except for the 528-line mode on a VI_PAL set.
    verticalOverscan = 16;
    // The debug formats have no mode of their own; NTSC is what they show.
    if (tvFormat != VI_NTSC && tvFormat != VI_PAL && tvFormat != VI_MPAL && tvFormat != VI_EURGB60)
        tvFormat = VI_NTSC;
    const bool aa = antialias;
    if (progressiveCapable)
    {
        if (tvFormat == VI_NTSC)
            mode = aa ? GXNtsc480ProgAa : GXNtsc480Prog;
        else if (tvFormat == VI_MPAL)
            mode = aa ? GXMpal480ProgAa : GXMpal480Prog;
        else
            mode = aa ? GXEurgb60Hz480ProgAa : GXEurgb60Hz480Prog;
        return;
    }
    // The EURGB60 setting sends PAL as well as EURGB60 to the 480-line modes; without it a EURGB60
    // format takes the 528-line mode but keeps 16 lines of overscan.
    if (tvFormat == VI_NTSC)
        mode = aa ? GXNtsc480IntAa : GXNtsc480IntDf;
    else if (tvFormat == VI_MPAL)
        mode = aa ? GXMpal480IntAa : GXMpal480IntDf;
    else if (euRgb60)
        mode = aa ? GXEurgb60Hz480IntAa : GXEurgb60Hz480IntDf;
    else
    {
        mode = aa ? kPal528IntDfAA : kPal528IntDf;
        if (tvFormat == VI_PAL)
            verticalOverscan = 0;
    }
}

void cHcDisplayManager::init(void*, unsigned int, unsigned int, const char*, bool, eAntialias antialias,
                             void*)
{
    // A second init (tests bring the display up in several modes) first
    // stops the first display and gives back its buffers.
    if (mFrameBuffers[0] != nullptr)
        shutdown();
    VIInit();
    mMeasureWidescreenSize = false;
    cHcConfiguration::getParameter(cFxName<char16_t>(u"mMeasureWidescreenSize"), mMeasureWidescreenSize);

    // The callbacks read and write these fields, so they are reset with interrupts off and before
    // any callback is installed below.
    int level = OSDisableInterrupts();
    mRetraceCount = 0;
    mMinRetracesPerFrame = 2;
    mGraphicsTimeMs = mGraphicsStartTick = 0;
    mPendingFlips = 0;
    mDrawSyncToken = 1;
    mBreakPointArmed = mFlipDeferred = mFlipped = false;
    mReadIndex = mWriteIndex = 0;
    OSRestoreInterrupts(level);
    OSInitThreadQueue(&mRingQueue);

    const bool aa = antialias != eAntialias_None;
    // Progressive needs both the setting and VIGetDTVStatus reporting 1; switching into it costs
    // 100 retrace waits below.
    const bool progressive = SCGetProgressiveMode() == 1 && VIGetDTVStatus() == 1;
    const bool switchToProgressive = progressive && VIGetScanMode() != VI_PROGRESSIVE;
    GXRenderModeObj chosen;
    uint32_t overscan = 0;
    chooseRenderMode(progressive, VIGetTvFormat(), SCGetEuRgb60Mode() == 1, aa, chosen, overscan);
    // mRenderMode is the chosen mode less the overscan lines; its horizontal width and origin are
    // then overridden for every mode.
    GXAdjustForOverscan(&chosen, &mRenderMode, 0, static_cast<uint16_t>(overscan));
    mRenderMode.viWidth = 670;
    mRenderMode.viXOrigin = 25;
    // Two embedded lines are kept for the overlap between bands: 226 gives a band of 224.
    mBandHeight = mRenderMode.efbHeight - 2u;

    const uint32_t fbWidth = mRenderMode.fbWidth;
    // Two lines of 2-byte pixels, the size of displayScene's two-line copy: 2560 bytes for a width
    // of 640.
    mScratchLineSize = fbWidth * 4u;
    mScratchLine = allocateBlock(secondArea(), mScratchLineSize, "scratch line");
    // The width is rounded up to 16 pixels, then 2 bytes per pixel: 640 x 528 x 2 is 675840 bytes.
    mFrameBufferSize = alignedWidth(fbWidth) * mRenderMode.xfbHeight * 2u;
    mFifoBase = allocateBlock(*gHcMainMemory, kFifoSize, "graphics FIFO");
    for (int i = 0; i < 2; ++i)
    {
        mFrameBuffers[i] = allocateBlock(secondArea(), mFrameBufferSize, "frame buffer");
        fillBlack(mFrameBuffers[i], mFrameBufferSize);
    }
    level = OSDisableInterrupts();
    mDisplayedFrameBuffer = mFrameBuffers[0];
    OSRestoreInterrupts(level);
    mBackFrameBuffer = mFrameBuffers[1];
    mActive = true;

    mFifo = GXInit(mFifoBase, kFifoSize);
    GXSetBreakPtCallback(breakPointCallback);
    if (mDrawSyncTimingEnabled)
        GXSetDrawSyncCallback(drawSyncCallback);

    GXSetScissor(0, 0, fbWidth, mRenderMode.efbHeight);
    GXSetDispCopySrc(0, 0, static_cast<uint16_t>(fbWidth), static_cast<uint16_t>(mBandHeight));
    // The scale maps the drawn height, 448 for two PAL aa bands, onto the 528 frame buffer lines.
    const float yScale = GXGetYScaleFactor(
        static_cast<uint16_t>(aa ? 2 * mBandHeight : mRenderMode.efbHeight), mRenderMode.xfbHeight);
    GXSetDispCopyYScale(yScale);
    // Byte offset of the lower band in a frame buffer: its scaled line count times the aligned
    // width times 2; displayScene copies the lower band there.
    mSecondBandOffset =
        alignedWidth(fbWidth) * static_cast<uint32_t>(static_cast<float>(mBandHeight) * yScale) * 2u;
    GXSetDispCopySrc(0, 0, static_cast<uint16_t>(fbWidth), mRenderMode.efbHeight);
    GXSetDispCopyDst(static_cast<uint16_t>(fbWidth), mRenderMode.xfbHeight);

    mForceAlphaBackBuffer = false;
    cHcConfiguration::getParameter(cFxName<char16_t>(u"mForceAlphaBackBuffer"), mForceAlphaBackBuffer);
    // With aa, RGB565 with 16-bit depth and two passes per frame; otherwise 24-bit depth, with
    // alpha only when mForceAlphaBackBuffer is set.
    if (aa)
    {
        GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
        mPassCount = 2;
    }
    else
    {
        GXSetPixelFmt(mForceAlphaBackBuffer ? GX_PF_RGBA6_Z24 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        mPassCount = 1;
    }
    GXSetCopyFilter(mRenderMode.aa, mRenderMode.sample_pattern, GX_TRUE, mRenderMode.vfilter);
    setFrameViewport();

    GXCopyDisp(mBackFrameBuffer, GX_TRUE);
    VISetPreRetraceCallback(preRetraceCallback);
    VISetPostRetraceCallback(postRetraceCallback);
    VIConfigure(&mRenderMode);
    VISetNextFrameBuffer(mDisplayedFrameBuffer);
    VIFlush();
    // 100 retraces when switching to progressive, otherwise 2 when bit 0 of viTVmode is set and 1
    // when it is clear.
    const int waits = switchToProgressive ? 100 : (mRenderMode.viTVmode & 1u) != 0 ? 2 : 1;
    for (int i = 0; i < waits; ++i)
        VIWaitForRetrace();

    mWidth = fbWidth;
    // The height drawn into: 448 for two PAL aa bands of 224, otherwise the embedded height.
    mHeight = aa ? 2 * mBandHeight : mRenderMode.efbHeight;
    // A 4:3 setting gives 1; widescreen gives either the measured (16/9)*height/width, about 1.244
    // for 640 by 448, or 1.334375.
    if (SCGetAspectRatio() == SC_ASPECT_RATIO_4x3)
        mAspect = 1.0f;
    else if (mMeasureWidescreenSize)
        mAspect = (16.0f / 9.0f) * static_cast<float>(mHeight) / static_cast<float>(mWidth);
    else
        mAspect = 1.334375f;

    // With aa, beginPass intersects each band with this rect and sets the scissor from that;
    // otherwise it is set once here.
    if (aa)
        mScissorRect = {0, 0, mWidth, mRenderMode.xfbHeight};
    else
        GXSetScissor(0, 0, mWidth, mRenderMode.xfbHeight);

    level = OSDisableInterrupts();
    mBlack = true;
    OSRestoreInterrupts(level);
    mInitialised = true;
}

// Field rendering jitters the viewport by the next field; with aa the viewport spans both bands
// and the scissor box offset picks the band.
void cHcDisplayManager::setFrameViewport()
{
    const float width = mRenderMode.fbWidth;
    if (mRenderMode.field_rendering != 0)
        GXSetViewportJitter(0.0f, 0.0f, width, mRenderMode.efbHeight, 0.0f, 1.0f, VIGetNextField());
    else if (mRenderMode.aa != 0)
        GXSetViewport(0.0f, 0.0f, width, static_cast<float>(2 * mBandHeight), 0.0f, 1.0f);
    else
        GXSetViewport(0.0f, 0.0f, width, mRenderMode.efbHeight, 0.0f, 1.0f);
}

void cHcDisplayManager::applySceneStart()
{
    // Tokens start at 1 and rise at scene start and again at display, so a frame's start token is
    // odd and its end token even.
    if (mDrawSyncTimingEnabled)
        GXSetDrawSync(mDrawSyncToken++);
    setFrameViewport();
    GXInvalidateVtxCache();
    GXInvalidateTexAll();
    mCurrentPass = -1;
}

void cHcDisplayManager::beginPass()
{
    mCurrentPass = static_cast<int32_t>((mCurrentPass + 1) % static_cast<int32_t>(mPassCount));
    if (mRenderMode.aa == 0)
        return;
    sRect band;
    if (mCurrentPass == 0)
    {
        // Upper band with two spare lines below it: rows 0 to 226 for a band of 224.
        band = {0, 0, mWidth, mBandHeight + 2};
        GXSetScissorBoxOffset(0, 0);
    }
    else
    {
        // The upper band is finished: out to the frame buffer before the
        // lower band overwrites the embedded one.
        GXCopyDisp(mBackFrameBuffer, GX_TRUE);
        // Lower band starting two lines above the band edge; the scissor box is offset by that
        // row, 222 for a band of 224.
        band = {0, mBandHeight - 2, mWidth, 2 * mBandHeight};
        GXSetScissorBoxOffset(0, static_cast<int32_t>(mBandHeight - 2));
    }
    const sRect& s = mScissorRect;
    if (band.mLeft == s.mLeft && band.mTop == s.mTop && band.mRight == s.mRight && band.mBottom == s.mBottom)
        return;
    // Band intersected with the stored rect, falling back to the whole rect when the intersection
    // is empty; with a 640 by 528 rect and a band of 224 the passes get rows 0 to 226 and 222 to
    // 448.
    const uint32_t left = band.mLeft > s.mLeft ? band.mLeft : s.mLeft;
    const uint32_t top = band.mTop > s.mTop ? band.mTop : s.mTop;
    const uint32_t right = band.mRight < s.mRight ? band.mRight : s.mRight;
    const uint32_t bottom = band.mBottom < s.mBottom ? band.mBottom : s.mBottom;
    if (left < right && top < bottom)
        GXSetScissor(left, top, right - left, bottom - top);
    else
        GXSetScissor(s.mLeft, s.mTop, s.mRight - s.mLeft, s.mBottom - s.mTop);
}

void cHcDisplayManager::displayScene()
{
    // Before init no retrace callback counts retraces: waiting would never end.
    if (!mInitialised)
        return;
    const uint16_t width = static_cast<uint16_t>(mWidth);
    if (mRenderMode.aa != 0)
    {
        GXSetCopyClamp(GX_CLAMP_BOTTOM);
        GXSetDispCopySrc(0, 2, width, static_cast<uint16_t>(mBandHeight));
        GXCopyDisp(mBackFrameBuffer + mSecondBandOffset, GX_TRUE);
        // Only clears the top two lines of the embedded frame buffer.
        GXSetCopyClamp(GX_CLAMP_TOP | GX_CLAMP_BOTTOM);
        GXSetDispCopySrc(0, 0, width, 2);
        GXCopyDisp(mScratchLine, GX_TRUE);
        GXSetDispCopySrc(0, 0, width, mRenderMode.efbHeight);
    }

    int level = OSDisableInterrupts();
    // The ring holds at most kRingSize - 1 frames; when it is full the thread sleeps until
    // retireOldestFrame frees a slot and wakes it.
    if ((mWriteIndex + 1) % kRingSize == mReadIndex)
        OSSleepThread(&mRingQueue);
    OSRestoreInterrupts(level);

    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXSetColorUpdate(GX_TRUE);
    GXFlush();

    void* writePtr = nullptr;
    // The write pointer marks the end of this frame's commands, where the break point stops the
    // processor.
    GXGetFifoPtrs(mFifo, nullptr, &writePtr);
    level = OSDisableInterrupts();
    mRing[mWriteIndex] = {writePtr, mBackFrameBuffer};
    mWriteIndex = (mWriteIndex + 1) % kRingSize;
    // Only the oldest unretired frame carries the break point; later frames wait in the ring until
    // retireOldestFrame moves it on.
    const bool arm = !mBreakPointArmed;
    if (arm)
        mBreakPointArmed = true;
    OSRestoreInterrupts(level);
    if (arm)
        GXEnableBreakPt(writePtr);

    // Written beyond the break point: the processor holds it until this
    // frame's buffer is no longer on screen.
    if (mRenderMode.aa == 0)
        GXCopyDisp(mBackFrameBuffer, GX_TRUE);
    if (mDrawSyncTimingEnabled)
        GXSetDrawSync(mDrawSyncToken++);
    GXFlush();

    mBackFrameBuffer = mBackFrameBuffer == mFrameBuffers[0] ? mFrameBuffers[1] : mFrameBuffers[0];

    level = OSDisableInterrupts();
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

void cHcDisplayManager::shutdown()
{
    // Callbacks are removed first, so no interrupt reaches the ring or the buffers while they are
    // taken down.
    VISetPreRetraceCallback(nullptr);
    VISetPostRetraceCallback(nullptr);
    GXSetBreakPtCallback(nullptr);
    GXSetDrawSyncCallback(nullptr);
    GXDisableBreakPt();
    const int level = OSDisableInterrupts();
    mBreakPointArmed = false;
    // Emptying the ring and waking the queue frees a thread asleep in displayScene.
    mReadIndex = mWriteIndex;
    OSRestoreInterrupts(level);
    OSWakeupThread(&mRingQueue);
    releaseBuffers();
    mFifo = nullptr;
    mInitialised = false;
}

void cHcDisplayManager::releaseBuffers()
{
    if (mFrameBuffers[0] != nullptr)
    {
        // The video output reads the buffer it shows at every retrace: it
        // shows none from the next retrace on, before the buffers go back.
        VISetNextFrameBuffer(nullptr);
        VIFlush();
    }
    for (uint8_t*& buffer : mFrameBuffers)
    {
        if (buffer != nullptr)
            secondArea().freeAligned(buffer, static_cast<int>(mFrameBufferSize));
        buffer = nullptr;
    }
    const int level = OSDisableInterrupts();
    mDisplayedFrameBuffer = nullptr;
    OSRestoreInterrupts(level);
    mBackFrameBuffer = nullptr;
    if (mScratchLine != nullptr)
        secondArea().freeAligned(mScratchLine, static_cast<int>(mScratchLineSize));
    mScratchLine = nullptr;
    if (mFifoBase != nullptr)
        gHcMainMemory->freeAligned(mFifoBase, static_cast<int>(kFifoSize));
    mFifoBase = nullptr;
}

void cHcDisplayManager::retireOldestFrame()
{
    // Runs from the break point and post-retrace callbacks. An empty ring disables the break
    // point; otherwise it moves to the next frame's end, and the processor runs on up to there.
    mReadIndex = (mReadIndex + 1) % kRingSize;
    if (mReadIndex == mWriteIndex)
    {
        GXDisableBreakPt();
        mBreakPointArmed = false;
    }
    else
        GXEnableBreakPt(mRing[mReadIndex].mWritePtr);
    OSWakeupThread(&mRingQueue);
}

// The processor has reached the end of the oldest frame and stopped.
void cHcDisplayManager::breakPointCallback()
{
    // Counts a pending flip for every frame reached; when the oldest frame's buffer is the one on
    // screen, postRetraceCallback retires it after a flip.
    cHcDisplayManager& display = mSingleInstance;
    ++display.mPendingFlips;
    if (display.mRing[display.mReadIndex].mFrameBuffer == display.mDisplayedFrameBuffer)
    {
        display.mFlipDeferred = true;
        return;
    }
    display.retireOldestFrame();
}

// Shows the other buffer when a frame is finished; the first shown frame
// turns the video output on.
void cHcDisplayManager::preRetraceCallback(uint32_t)
{
    cHcDisplayManager& display = mSingleInstance;
    // Each pending flip swaps the shown buffer at one retrace; every retrace counts toward
    // displayScene's wait, whether it flips or not.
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
        display.mFlipped = true;
        --display.mPendingFlips;
    }
    ++display.mRetraceCount;
}

// A frame held because its buffer was on screen may go once a flip has
// taken that buffer off.
void cHcDisplayManager::postRetraceCallback(uint32_t)
{
    cHcDisplayManager& display = mSingleInstance;
    if (display.mFlipDeferred && display.mFlipped)
    {
        display.retireOldestFrame();
        display.mFlipDeferred = false;
        display.mFlipped = false;
    }
}

// The processor has reached a frame's start (odd token) or its end (even).
// The tick difference wraps with the 32-bit tick, so a frame across the wrap
// still measures right.
void cHcDisplayManager::drawSyncCallback(uint16_t token)
{
    // The OS tick runs at a quarter of the bus clock, so OS_BUS_CLOCK / 4000 ticks make one
    // millisecond.
    cHcDisplayManager& display = mSingleInstance;
    const OSTick now = OSGetTick();
    if ((token & 1u) != 0)
        display.mGraphicsStartTick = now;
    else
        display.mGraphicsTimeMs =
            (now - display.mGraphicsStartTick) / static_cast<uint32_t>(OS_BUS_CLOCK / 4000);
}
