#include "render/viewports/render_target.h"

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"

cHcRenderTarget::~cHcRenderTarget()
{
    tidy();
    // A target that goes while it is applied leaves no pointer behind: the
    // next 2D draw of the frame would convert through a dead object.
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    if (draw.mCurrentTarget == this)
        draw.mCurrentTarget = nullptr;
}

void cHcRenderTarget::apply(cHcDrawInterface&, bool) {}

uint32_t cHcRenderTarget::getCopyBufferSize()
{
    const cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    return GXGetTexBufferSize(static_cast<uint16_t>(display.mWidth / 2),
                              static_cast<uint16_t>(display.mHeight / 2), GX_TF_RGBA8, GX_FALSE, 0);
}

void cHcRenderTarget::copyCurrentTarget()
{
    if (mCopyBuffer == nullptr)
        return;
    // Copies read the frame buffer: every picture is drawn from the first
    // copy until the buffer goes (a run that skips the pictures nobody sees).
    if (!mHoldsDrawing)
        GXHostHoldDrawing();
    mHoldsDrawing = true;
    const cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    const auto width = static_cast<uint16_t>(display.mWidth);
    const auto height = static_cast<uint16_t>(display.mHeight);
    GXSetTexCopySrc(0, 0, width, height);
    GXSetTexCopyDst(static_cast<uint16_t>(width / 2), static_cast<uint16_t>(height / 2), GX_TF_RGBA8,
                    GX_TRUE);
    GXCopyTex(mCopyBuffer, GX_FALSE);
}

void cHcRenderTarget::tidy()
{
    if (mHoldsDrawing)
        GXHostReleaseDrawing();
    mHoldsDrawing = false;
    if (mCopyBuffer == nullptr)
        return;
    gHcMainMemory->freeAligned(mCopyBuffer, static_cast<int>(getCopyBufferSize()));
    // A second tidy (the destructor's) must not free it again.
    mCopyBuffer = nullptr;
}
