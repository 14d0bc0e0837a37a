/*
 * Console render targets on the GX graphics API. The constructor takes from the given heap an
 * RGBA8 image of the texture size, a texture object, storage for the saved viewport and
 * projection, and a texture registered with the default resolver under the target's name; the
 * first live target also allocates the shared half-view-size clear buffer, and the last one
 * destroyed frees it, with the count, buffer, size and heap changed only under sharedLock. A use
 * runs begin, drawing, then end: enter holds host drawing, clears once, may switch pixel format
 * and saves viewport, scissor and projection; end copies into the image, clears and restores.
 * updateWiiViewport and resetWiiViewport bracket primitive drawing with a temporary frame-buffer
 * size.
 */
#include "entities/screen/render_target.h"

#include <algorithm>
#include <new>

#include "entities/screen/pixels.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/threads/mutex.h"
#include "platform/gx/gx_enum.h"
#include "platform/gx/gx_host.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/textures/texture.h"
#include "render/textures/texture_resolver.h"

namespace Book
{

namespace
{
constexpr int kAlign = 32;
// Used with the clear colour as the depth every clear copy writes.
constexpr uint32_t kFarDepth = 0xFFFFFF;
// The embedded frame buffer the copies read.
constexpr int kEfbWidth = 640;
constexpr int kEfbHeight = 528;
// RGBA8 images are tiles of 4 × 4 texels, 64 bytes each.
constexpr int kTile = 4;
constexpr uint32_t kTileBytes = 64;

uint32_t rgba8Size(int width, int height)
{
    // Sizes are narrowed to 16 bits, which holds the 1 to 1024 range; no mipmaps. For 128 × 64
    // this is 32 × 16 tiles of 64 bytes, 32768 bytes.
    return GXGetTexBufferSize(static_cast<uint16_t>(width), static_cast<uint16_t>(height), GX_TF_RGBA8, GX_FALSE,
                              0);
}

GXColor toBytes(const cHcColour& colour)
{
    // Each channel is scaled to 0..255 and truncated: 0.5 gives 127.
    auto byte = [](float v) { return static_cast<uint8_t>(static_cast<int>(v * 255.0f)); };
    return {byte(colour.mR), byte(colour.mG), byte(colour.mB), byte(colour.mA)};
}
} // namespace

int cRenderToTextureWii::mIsDummyDataRefCount = 0;
void* cRenderToTextureWii::mDummyData = nullptr;
uint32_t cRenderToTextureWii::viewDataSize = 0;
cFxMemoryHeap* cRenderToTextureWii::mDummyDataHeap = nullptr;

// Written by updateWiiViewport and read back by resetWiiViewport.
uint16_t gViewportOriginalSizeX = 0;
uint16_t gViewportOriginalSizeY = 0;

cRenderToTexture* cRenderToTexture::newRenderToTexture(cFxString<char> name, const cFxVector2& textureSize,
                                                       const cFxVector2& viewSize, const cHcColour& clearColour,
                                                       cFxMemoryHeap& heap)
{
    // On allocation failure nothing is constructed and null is returned.
    void* block = heap.allocAligned(static_cast<int>(sizeof(cRenderToTextureWii)), kAlign);
    if (block == nullptr)
        return nullptr;
    return new (block) cRenderToTextureWii(name, textureSize, viewSize, clearColour, heap);
}

void cRenderToTexture::deleteRenderToTexture(cRenderToTexture* target)
{
    if (target == nullptr)
        return;
    // The heap is read before the destructor runs, since the object is gone afterwards; the block
    // is freed with the derived size because newRenderToTexture makes every target a
    // cRenderToTextureWii.
    cFxMemoryHeap* heap = target->mHeap;
    target->~cRenderToTexture();
    heap->freeAligned(target, static_cast<int>(sizeof(cRenderToTextureWii)));
}

cFxMutex& cRenderToTextureWii::sharedLock()
{
    // A function-local static is built on first use with thread-safe initialisation, so the
    // background worker's constructors and destructors and the main thread's clears share one
    // lock.
    static cFxMutex lock;
    return lock;
}

int cRenderToTextureWii::getLiveCount()
{
    cFxMutexLock lock(&sharedLock());
    return mIsDummyDataRefCount;
}

const void* cRenderToTextureWii::getDummyData()
{
    cFxMutexLock lock(&sharedLock());
    return mDummyData;
}

uint32_t cRenderToTextureWii::getViewDataSize()
{
    cFxMutexLock lock(&sharedLock());
    return viewDataSize;
}

cRenderToTextureWii::cRenderToTextureWii(cFxString<char> name, const cFxVector2& textureSize,
                                         const cFxVector2& viewSize, const cHcColour& clearColour,
                                         cFxMemoryHeap& heap)
    : cRenderToTexture(name, heap, viewSize, textureSize, clearColour)
{
    const int w = width();
    const int h = height();
    mBufferSize = rgba8Size(w, h);
    mTexObj = static_cast<GXTexObj*>(heap.allocAligned(static_cast<int>(sizeof(GXTexObj)), kAlign));
    mImage = static_cast<uint8_t*>(heap.allocAligned(static_cast<int>(mBufferSize), kAlign));
    {
        cFxMutexLock lock(&sharedLock());
        // Only the first live target allocates the shared buffer, sized from its own view at half
        // width and height: a 640 × 480 view gives 320 × 240 RGBA8, 307200 bytes. Later targets
        // reuse it whatever their view size.
        if (mIsDummyDataRefCount == 0)
        {
            viewDataSize = rgba8Size(viewWidth() / 2, viewHeight() / 2);
            mDummyData = heap.allocAligned(static_cast<int>(viewDataSize), kAlign);
            // Remembered so whichever target ends last frees the buffer to the heap it came from.
            mDummyDataHeap = &heap;
        }
        ++mIsDummyDataRefCount;
    }
    // Six floats for GXGetViewportv and seven for GXGetProjectionv.
    mSavedViewport = static_cast<float*>(heap.allocAligned(6 * sizeof(float), kAlign));
    mSavedProjection = static_cast<float*>(heap.allocAligned(7 * sizeof(float), kAlign));

    // The texture object samples mImage directly, so what end copies into the image is what
    // applyTexture binds.
    GXInitTexObj(mTexObj, mImage, static_cast<uint16_t>(w), static_cast<uint16_t>(h), GX_TF_RGBA8, GX_CLAMP,
                 GX_CLAMP, GX_FALSE);
    // The texture data points at the same image; the destructor clears that pointer after freeing
    // the image itself.
    cHcTextureDataWii& platform = mTextureData.getPlatformData();
    platform.mImageData = mImage;
    platform.mImageDataSize = static_cast<int32_t>(mBufferSize);
    platform.mImageFormat = HC_IMAGE_FORMAT_COLA8888;

    void* textureBlock = heap.allocAligned(static_cast<int>(sizeof(cHcTexture)), kAlign);
    mTexture = ::new (textureBlock) cHcTexture();
    mTexture->setDataPointer(&mTextureData);
    mTexture->setWidth(static_cast<uint32_t>(w));
    mTexture->setHeight(static_cast<uint32_t>(h));
    mTexture->setName(cFxName<char>(mName.getCStr()));
    // Registered under the target's name so lookups by that name find it; the destructor removes
    // it before destroying it.
    cHcTexture::getDefaultResolver().addTexture(mTexture);

    const cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    // With anti-aliasing both formats are RGB565 with 16-bit depth and near depth compression;
    // otherwise the render format always carries alpha, used while drawing when keepsAlpha holds.
    if (display.mRenderMode.aa != 0)
    {
        mNormalPixelFormat = GX_PF_RGB565_Z16;
        mRenderPixelFormat = GX_PF_RGB565_Z16;
        mDepthFormat = GX_ZC_NEAR;
    }
    else
    {
        mNormalPixelFormat = display.mForceAlphaBackBuffer ? GX_PF_RGBA6_Z24 : GX_PF_RGB8_Z24;
        mRenderPixelFormat = GX_PF_RGBA6_Z24;
        mDepthFormat = GX_ZC_LINEAR;
    }
}

cRenderToTextureWii::~cRenderToTextureWii()
{
    // Unregistered first so the resolver is not left holding a destroyed texture.
    cHcTexture::getDefaultResolver().removeTexture(mTexture);
    mTexture->detachData();
    mTexture->~cHcTexture();
    mHeap->freeAligned(mTexture, static_cast<int>(sizeof(cHcTexture)));
    mTexture = nullptr;
    mHeap->freeAligned(mSavedProjection, 7 * sizeof(float));
    mHeap->freeAligned(mSavedViewport, 6 * sizeof(float));
    mHeap->freeAligned(mImage, static_cast<int>(mBufferSize));
    mHeap->freeAligned(mTexObj, static_cast<int>(sizeof(GXTexObj)));
    // The image was never the texture data's to free.
    mTextureData.getPlatformData().mImageData = nullptr;
    cFxMutexLock lock(&sharedLock());
    // The last target frees the shared buffer and zeroes its size, so the next first target
    // allocates a fresh one for its own view size.
    if (--mIsDummyDataRefCount == 0)
    {
        mDummyDataHeap->freeAligned(mDummyData, static_cast<int>(viewDataSize));
        mDummyData = nullptr;
        mDummyDataHeap = nullptr;
        viewDataSize = 0;
    }
}

void cRenderToTextureWii::enter(int areaWidth, int areaHeight)
{
    mAreaWidth = areaWidth;
    mAreaHeight = areaHeight;
    // What is drawn up to the copy in `end` goes into the texture: drawn
    // even in a picture nobody sees (a run that skips those).
    if (!mHoldsDrawing)
        GXHostHoldDrawing();
    mHoldsDrawing = true;
    // Every drawing starts on the area the last end cleared to the clear
    // colour, the first one too: not on what the frame buffer held before
    // (in its level's first frame, the clear colour of the screen before).
    if (!mAreaCleared)
    {
        const GXRenderModeObj& mode = cHcDisplayManager::mSingleInstance.mRenderMode;
        GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
        GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
        GXSetCopyClear(toBytes(mClearColour), kFarDepth);
        clearDrawingArea();
        GXSetCopyFilter(mode.aa, mode.sample_pattern, GX_TRUE, mode.vfilter);
    }
    // Alpha-keeping targets draw in the render format; end switches back to the normal one.
    if (keepsAlpha())
        GXSetPixelFmt(static_cast<GXPixelFmt>(mRenderPixelFormat), static_cast<GXZFmt16>(mDepthFormat));
    // Saved before being overwritten so end can put back the caller's state; the projection is
    // only saved here, not changed.
    GXGetViewportv(mSavedViewport);
    GXSetViewport(0.0f, 0.0f, static_cast<float>(areaWidth), static_cast<float>(areaHeight), 0.0f, 1.0f);
    GXGetScissor(&mSavedScissor[0], &mSavedScissor[1], &mSavedScissor[2], &mSavedScissor[3]);
    GXSetScissor(0, 0, static_cast<uint32_t>(areaWidth), static_cast<uint32_t>(areaHeight));
    GXGetProjectionv(mSavedProjection);
}

void cRenderToTextureWii::begin()
{
    enter(width(), height());
    mCopyX = 0;
    mCopyY = 0;
}

void cRenderToTextureWii::begin(const cFxVector2& offset)
{
    // The offset becomes whole pixels, truncated toward zero: (10.7, -3.2) gives (10, -3).
    enter(viewWidth(), viewHeight());
    mCopyX = Entity::truncatePixels(offset.x);
    mCopyY = Entity::truncatePixels(offset.y);
}

void cRenderToTextureWii::reapply()
{
    // Uses the area from the last enter, texture or view size.
    GXSetViewport(0.0f, 0.0f, static_cast<float>(mAreaWidth), static_cast<float>(mAreaHeight), 0.0f, 1.0f);
    GXSetScissor(0, 0, static_cast<uint32_t>(mAreaWidth), static_cast<uint32_t>(mAreaHeight));
}

void cRenderToTextureWii::end()
{
    const GXRenderModeObj& mode = cHcDisplayManager::mSingleInstance.mRenderMode;
    // Filtering is off so the copy takes the frame buffer's pixels unfiltered.
    GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    // Set again since the caller may have changed it after enter; the clear below uses it.
    GXSetCopyClear(toBytes(mClearColour), kFarDepth);

    // Bounded by the fixed 640 × 528 embedded frame buffer, not the view size.
    copyIntoTexture(kEfbWidth, kEfbHeight);
    // The copy must finish before the pixel format changes below.
    GXPixModeSync();

    if (keepsAlpha())
        GXSetPixelFmt(static_cast<GXPixelFmt>(mNormalPixelFormat), static_cast<GXZFmt16>(mDepthFormat));

    // Leaves the area at the clear colour for the next begin, which is why enter clears only once.
    if (mClearAfterCopy)
        clearDrawingArea();

    if (mHoldsDrawing)
        GXHostReleaseDrawing();
    mHoldsDrawing = false;

    GXSetCopyFilter(mode.aa, mode.sample_pattern, GX_TRUE, mode.vfilter);
    // The viewport, projection and scissor saved by enter go back as they were.
    GXSetViewport(mSavedViewport[0], mSavedViewport[1], mSavedViewport[2], mSavedViewport[3], mSavedViewport[4],
                  mSavedViewport[5]);
    GXSetProjectionv(mSavedProjection);
    GXSetScissor(mSavedScissor[0], mSavedScissor[1], mSavedScissor[2], mSavedScissor[3]);
}

void cRenderToTextureWii::clearDrawingArea()
{
    void* dummy = nullptr;
    {
        cFxMutexLock lock(&sharedLock());
        // Only the pointer is taken under the lock; the GX calls run without it.
        dummy = mDummyData;
    }
    const uint16_t vw = static_cast<uint16_t>(viewWidth());
    const uint16_t vh = static_cast<uint16_t>(viewHeight());
    GXSetTexCopySrc(0, 0, vw, vh);
    // The mipmap flag halves the copy, so the view area fits the half-size shared buffer; the
    // copy's clear flag resets the source area to the copy clear colour and depth. What lands in
    // the buffer is thrown away.
    GXSetTexCopyDst(static_cast<uint16_t>(vw / 2), static_cast<uint16_t>(vh / 2), GX_TF_RGBA8, GX_TRUE);
    GXCopyTex(dummy, GX_TRUE);
    mAreaCleared = true;
}

void cRenderToTextureWii::copyIntoTexture(int frameWidth, int frameHeight)
{
    const int w = width();
    const int h = height();
    // A rectangle wholly inside the frame buffer is copied in one go.
    if (mCopyX + w <= frameWidth && mCopyY + h <= frameHeight)
    {
        GXSetTexCopySrc(static_cast<uint16_t>(mCopyX), static_cast<uint16_t>(mCopyY), static_cast<uint16_t>(w),
                        static_cast<uint16_t>(h));
        GXSetTexCopyDst(static_cast<uint16_t>(w), static_cast<uint16_t>(h), GX_TF_RGBA8, GX_FALSE);
        GXCopyTex(mImage, GX_FALSE);
        return;
    }
    // A rectangle reaching past the frame buffer is clipped to it, in whole
    // 4 × 4 tiles, and copied one row of tiles at a time into the rows'
    // places in the image: the texels it does not reach keep their values.
    if (mCopyX < 0 || mCopyY < 0)
        return;
    // Clipped down to whole tiles: frame width 640, offset 602 and width 64 give min(64, 38) = 38,
    // then 36.
    const int clippedWidth = (std::min(w, frameWidth - mCopyX) / kTile) * kTile;
    const int clippedHeight = (std::min(h, frameHeight - mCopyY) / kTile) * kTile;
    // Bytes per row of tiles across the full texture width: width 64 gives 16 tiles × 64 = 1024;
    // tile row r / 4 starts at that multiple.
    const uint32_t tileRowBytes = static_cast<uint32_t>((w + kTile - 1) / kTile) * kTileBytes;
    // A clipped width of zero, say offset 638 giving 2 then 0, skips every row.
    for (int row = 0; clippedWidth > 0 && row < clippedHeight; row += kTile)
    {
        GXSetTexCopySrc(static_cast<uint16_t>(mCopyX), static_cast<uint16_t>(mCopyY + row),
                        static_cast<uint16_t>(clippedWidth), kTile);
        GXSetTexCopyDst(static_cast<uint16_t>(clippedWidth), kTile, GX_TF_RGBA8, GX_FALSE);
        GXCopyTex(mImage + static_cast<uint32_t>(row / kTile) * tileRowBytes, GX_FALSE);
    }
}

void cRenderToTextureWii::applyTexture()
{
    // Binds the target's texture for the next draws to sample from texture map 0.
    GXLoadTexObj(mTexObj, GX_TEXMAP0);
}

void updateWiiViewport(const cFxVector2& size)
{
    cHcDrawInterface::mSingleInstance.mWii.startDrawPrimitives();
    GXRenderModeObj& mode = cHcDisplayManager::mSingleInstance.mRenderMode;
    // Calls must pair with resetWiiViewport and not nest: a second call would save the
    // already-changed sizes.
    gViewportOriginalSizeX = mode.fbWidth;
    gViewportOriginalSizeY = mode.efbHeight;
    // The size is truncated to whole pixels and narrowed to 16 bits.
    mode.fbWidth = static_cast<uint16_t>(static_cast<int>(size.x));
    mode.efbHeight = static_cast<uint16_t>(static_cast<int>(size.y));
}

void resetWiiViewport()
{
    GXRenderModeObj& mode = cHcDisplayManager::mSingleInstance.mRenderMode;
    mode.fbWidth = gViewportOriginalSizeX;
    mode.efbHeight = gViewportOriginalSizeY;
    cHcDrawInterface::mSingleInstance.mWii.endDrawPrimitives();
}

} // namespace Book
