// Something the draw interface can draw into: the main view port, later
// render-to-texture targets. Origin and size are in primitive space.
#pragma once

#include <cstdint>

#include "foundation/maths/vector2.h"
#include "render/draw/draw_primitives.h"

class cHcDrawInterface;

// Both words 0: the back buffer.
struct cHcRenderableSurfaceHandle
{
    uint32_t mWords[2] = {0, 0};

    static cHcRenderableSurfaceHandle getBackBuffer() { return {}; }
};

class cHcRenderTarget
{
public:
    cHcRenderTarget(float width, float height, float x, float y, cHcRenderableSurfaceHandle surface)
        : mX(x), mY(y), mWidth(width), mHeight(height), mSurface(surface)
    {
    }
    virtual ~cHcRenderTarget();
    // Makes the target current on the graphics processor; with force the
    // target's matrices are recomputed even when nothing changed.
    virtual void apply(cHcDrawInterface& drawInterface, bool force);

    void targetSpaceToPrimitiveSpace(const cFxVector2& p, cHcPrimCoord& out) const
    {
        out.mX = p.x + mX;
        out.mY = p.y + mY;
    }

    // Copies the frame, box-filtered to half its size, into the copy buffer
    // as 32-bit RGBA texels; nothing happens without a copy buffer.
    void copyCurrentTarget();
    // Frees the copy buffer (from the main heap, getCopyBufferSize() bytes).
    void tidy();
    // Bytes a copy buffer holds: one half-size copy of the display's frame.
    // Whoever supplies the buffer takes this many, 32-byte aligned, from the
    // main heap.
    static uint32_t getCopyBufferSize();

    float mX;
    float mY;
    float mWidth;
    float mHeight;
    cHcRenderableSurfaceHandle mSurface;
    void* mCopyBuffer = nullptr;
    bool mCopyRequested = false;

private:
    // Whether the target holds every picture drawn (GXHostHoldDrawing).
    bool mHoldsDrawing = false;
};
