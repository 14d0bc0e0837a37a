// Render targets: the graphics processor draws into the embedded frame
// buffer as usual, and `end` copies a rectangle of it into an RGBA8 texture
// registered by name (so materials and 2D drawing that name it show the
// picture), then clears the drawing area with a half-size copy into a
// throw-away buffer that every target shares.
//
// Targets are made and destroyed where levels load and unload (the
// background worker); begin and end run on the main thread. The shared
// clear buffer, its size, its heap and the count of live targets change
// only under one lock.
#pragma once

#include <cstdint>

#include "foundation/maths/vector2.h"
#include "foundation/text/string.h"
#include "platform/gx/gx.h"
#include "render/draw/colour.h"
#include "render/textures/texture_data.h"

class cFxMemoryHeap;
class cFxMutex;
class cHcTexture;

namespace Book
{

class cRenderToTexture
{
public:
    static constexpr float kMaxSize = 1024.0f;

    // The console target; its buffers come from the heap. Both sizes must be
    // from 1 to kMaxSize pixels.
    static cRenderToTexture* newRenderToTexture(cFxString<char> name, const cFxVector2& textureSize,
                                                const cFxVector2& viewSize, const cHcColour& clearColour,
                                                cFxMemoryHeap& heap);
    // Ends a target newRenderToTexture made and gives its block back.
    static void deleteRenderToTexture(cRenderToTexture* target);

    virtual ~cRenderToTexture() = default;
    // Draw into the top-left texture-size rectangle; copy from (0, 0).
    virtual void begin() = 0;
    // Draw with the whole view size; copy the texture-size rectangle at the
    // offset.
    virtual void begin(const cFxVector2& offset) = 0;
    // Viewport and scissor back to the view size, for callers that changed
    // them while drawing.
    virtual void reapply() = 0;
    // Copies into the texture and restores the drawing state.
    virtual void end() = 0;
    virtual void applyTexture() = 0;

    cHcTexture* getTexture() const { return mTexture; }
    const cFxString<char>& getName() const { return mName; }
    cFxMemoryHeap* getHeap() const { return mHeap; }

protected:
    cRenderToTexture(cFxString<char> name, cFxMemoryHeap& heap, const cFxVector2& viewSize,
                     const cFxVector2& textureSize, const cHcColour& clearColour)
        : mName(name), mHeap(&heap), mViewSize(viewSize), mTextureSize(textureSize), mClearColour(clearColour)
    {
    }

    cFxString<char> mName;
    cFxMemoryHeap* mHeap;
    cFxVector2 mViewSize;
    cFxVector2 mTextureSize;
    cHcTexture* mTexture = nullptr;
    cHcColour mClearColour;
};

class cRenderToTextureWii : public cRenderToTexture
{
public:
    cRenderToTextureWii(cFxString<char> name, const cFxVector2& textureSize, const cFxVector2& viewSize,
                        const cHcColour& clearColour, cFxMemoryHeap& heap);
    // Takes the texture out of the registry and gives every buffer back.
    ~cRenderToTextureWii() override;

    void begin() override;
    void begin(const cFxVector2& offset) override;
    void reapply() override;
    void end() override;
    void applyTexture() override;

    uint32_t getBufferSize() const { return mBufferSize; }
    const uint8_t* getImage() const { return mImage; }
    uint32_t getNormalPixelFormat() const { return mNormalPixelFormat; }
    uint32_t getRenderPixelFormat() const { return mRenderPixelFormat; }
    uint32_t getDepthFormat() const { return mDepthFormat; }

    // The shared clear buffer: live targets, the buffer and its size.
    static int getLiveCount();
    static const void* getDummyData();
    static uint32_t getViewDataSize();

private:
    // Sizes are whole pixels; the entity makes targets of 1 to 1024 only.
    int width() const { return static_cast<int>(mTextureSize.x); }
    int height() const { return static_cast<int>(mTextureSize.y); }
    int viewWidth() const { return static_cast<int>(mViewSize.x); }
    int viewHeight() const { return static_cast<int>(mViewSize.y); }
    // Saves viewport, scissor and projection and sets the drawing area.
    void enter(int areaWidth, int areaHeight);
    bool keepsAlpha() const { return mClearColour.mA < 1.0f; }
    // The texture-size rectangle at the copy offset into the image.
    void copyIntoTexture(int frameWidth, int frameHeight);
    // Clears the view area to the clear colour set for the copy and the far
    // depth, through a half-size copy into the shared buffer.
    void clearDrawingArea();

    static cFxMutex& sharedLock();

    cHcTextureData mTextureData;
    GXTexObj* mTexObj = nullptr;
    uint32_t mBufferSize = 0;
    float* mSavedViewport = nullptr;   // 6 floats
    float* mSavedProjection = nullptr; // 7 floats
    uint32_t mSavedScissor[4] = {};
    uint8_t* mImage = nullptr;
    int32_t mCopyX = 0;
    int32_t mCopyY = 0;
    bool mClearAfterCopy = true;
    // The drawing area has been cleared to the clear colour once.
    bool mAreaCleared = false;
    // Between begin and end: the drawing is held (GXHostHoldDrawing).
    bool mHoldsDrawing = false;
    uint32_t mNormalPixelFormat = 0;
    uint32_t mDepthFormat = 0;
    uint32_t mRenderPixelFormat = 0;
    // The area begin drew into: texture or view size.
    int mAreaWidth = 0;
    int mAreaHeight = 0;

    static int mIsDummyDataRefCount;
    static void* mDummyData;
    static uint32_t viewDataSize;
    // Where mDummyData came from: it goes back there, whichever target ends last.
    static cFxMemoryHeap* mDummyDataHeap;
};

// The frame-buffer width and height the display's render mode held before
// updateWiiViewport.
extern uint16_t gViewportOriginalSizeX;
extern uint16_t gViewportOriginalSizeY;

// Around one piece of 2D drawing meant for a target of that size: starts
// primitive drawing with the render mode's frame-buffer size set to it;
// resetWiiViewport puts the size back and ends primitive drawing.
void updateWiiViewport(const cFxVector2& size);
void resetWiiViewport();

} // namespace Book
