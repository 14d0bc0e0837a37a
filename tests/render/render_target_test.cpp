// Render targets: copies of the frame into a target's copy buffer, and the
// buffer's release.
#include "render/viewports/render_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/viewports/view_port.h"
#include "tests/render/draw_fixture.h"

namespace
{

// Each test gets a 640 × 448 target on the back buffer, on top of the draw fixture's scene setup.
class RenderTargetTest : public cDrawFixture
{
protected:
    // Allocates from the main heap, 32-byte aligned, a buffer of the size the target reports; once
    // stored in mCopyBuffer, the target's tidy releases it, as the last test checks.
    static void* takeCopyBuffer()
    {
        return gHcMainMemory->allocAligned(static_cast<int>(cHcRenderTarget::getCopyBufferSize()), 32);
    }

    cHcRenderTarget target{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer()};
};

// Red and alpha of texel (x, y) of a 320-texel-wide RGBA8 texture (4 × 4
// tiles of 64 bytes: the AR pairs, then the GB pairs).
const uint8_t* texelAR(const uint8_t* texture, int x, int y)
{
    // Tiles run 80 to a row; for (7, 3) the tile is 1 and the offset is 64 + (3 × 4 + 3) × 2 = 94,
    // with the GB pair 32 bytes further on.
    const int tile = (y / 4) * (320 / 4) + x / 4;
    return texture + tile * 64 + ((y % 4) * 4 + x % 4) * 2;
}

TEST_F(RenderTargetTest, TheFrameIsCopiedAtHalfSizeAsRgba8Texels)
{
    // Half of 640 × 448 is 320 × 224, at 4 bytes per RGBA8 texel.
    EXPECT_EQ(cHcRenderTarget::getCopyBufferSize(), 320u * 224u * 4u);
    target.mCopyBuffer = takeCopyBuffer();
    draw->beginScene();
    display().beginPass();
    draw->setSingleStageDefaultShader();
    draw->mWii.startDrawPrimitives();
    draw->setTexture(nullptr, 0);
    // The red and blue 16 × 8 rectangles halve to texels 0–7 and 8–15 across rows 0–3, the cases
    // checked below.
    draw->drawPrimitive(cHcDrawPrimRectCol({0, 0}, {16, 8}, cHcColour(1, 0, 0, 1)), 0.0f, false);
    draw->drawPrimitive(cHcDrawPrimRectCol({16, 0}, {16, 8}, cHcColour(0, 0, 1, 1)), 0.0f, false);
    draw->mWii.endDrawPrimitives();

    // Recording starts only now, so the drawing above is not among the recorded calls.
    GXHostSetRecording(true);
    target.copyCurrentTarget();
    std::vector<std::string> calls;
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        calls.emplace_back(GXHostRecordedCall(i));
    ASSERT_EQ(calls.size(), 3u);
    // The source is the whole 640 × 448 frame and the destination its half size.
    EXPECT_EQ(calls[0], "GXSetTexCopySrc(0, 0, 640, 448)");
    EXPECT_EQ(calls[1], "GXSetTexCopyDst(320, 224, 6, 1)");
    EXPECT_EQ(calls[2].rfind("GXCopyTex(", 0), 0u);
    EXPECT_EQ(calls[2].substr(calls[2].size() - 4), ", 0)"); // the frame is not cleared

    const auto* texture = static_cast<const uint8_t*>(target.mCopyBuffer);
    const struct
    {
        int x, y;
        uint8_t r, g, b;
    } cases[] = {{0, 0, 255, 0, 0}, {7, 3, 255, 0, 0}, {8, 0, 0, 0, 255}, {15, 3, 0, 0, 255}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const uint8_t* ar = texelAR(texture, c.x, c.y);
        EXPECT_EQ(ar[0], 255);
        EXPECT_EQ(ar[1], c.r);
        EXPECT_EQ(ar[32], c.g);
        EXPECT_EQ(ar[33], c.b);
    }
    draw->endScene();
    draw->submitScene();
    target.tidy();
}

TEST_F(RenderTargetTest, WithoutACopyBufferNothingIsCopied)
{
    // A pending request alone is not enough: with no copy buffer the copy issues no GX calls.
    target.mCopyRequested = true;
    GXHostSetRecording(true);
    target.copyCurrentTarget();
    EXPECT_EQ(GXHostRecordCount(), 0u);
}

TEST_F(RenderTargetTest, TheCopyBufferGoesBackToTheMainHeapOnce)
{
    // Main-heap usage before the targets is the baseline both scopes must return to.
    const int before = gHcMainMemory->getUsedBytes();
    {
        cHcRenderTarget plain{64, 64, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer()};
        plain.mCopyBuffer = takeCopyBuffer();
        plain.tidy();
        EXPECT_EQ(plain.mCopyBuffer, nullptr);
        EXPECT_EQ(gHcMainMemory->getUsedBytes(), before);
        // A second tidy on the emptied target frees nothing again.
        plain.tidy();
    } // and the destructor's tidy frees nothing more
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), before);
    {
        // The view port's destructor alone returns its copy buffer, with no tidy called.
        cHcViewPort view{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
        view.mCopyBuffer = takeCopyBuffer();
        EXPECT_GT(gHcMainMemory->getUsedBytes(), before);
    }
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), before);
}

} // namespace
