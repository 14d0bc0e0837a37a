// Blend modes, logic operations, update masks and depth modes over a known
// destination, linear fog, and the reset that zeroes what was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_internal.h"
#include "tests/platform/gx/gx_test_support.h"

using namespace gxtest;

namespace
{

struct sBlendCase
{
    const char* name;
    GXBlendMode mode;
    GXBlendFactor src, dst;
    GXLogicOp op;
    uint8_t expected[3];
};

TEST(GXPixelEngineTest, BlendModesAndLogicOperationsCombineSourceAndDestination)
{
    // Destination (200, 100, 40); source (100, 50, 60) with alpha 64.
    const sBlendCase cases[] = {
        {"none", GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR, {100, 50, 60}},
        {"add", GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR, {255, 150, 100}},
        {"alpha", GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR, {175, 87, 45}},
        {"inverse alpha", GX_BM_BLEND, GX_BL_INVSRCALPHA, GX_BL_SRCALPHA, GX_LO_CLEAR, {125, 62, 55}},
        {"modulate by destination", GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_ZERO, GX_LO_CLEAR, {78, 20, 9}},
        {"subtract", GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR, {100, 50, 0}},
        {"xor", GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_XOR, {200 ^ 100, 100 ^ 50, 40 ^ 60}},
        {"invert destination", GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_INV, {55, 155, 215}},
    };
    for (const sBlendCase& c : cases)
    {
        begin2D(4, 4, GXColor{200, 100, 40, 255});
        GXSetBlendMode(c.mode, c.src, c.dst, c.op);
        quad(0, 0, 4, 4, GXColor{100, 50, 60, 64});
        GXDrawDone();
        uint8_t rgba[4];
        GXHostPeekEfb(1, 1, rgba, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rgba[i], c.expected[i], 1) << c.name << ", channel " << i;
    }
}

TEST(GXPixelEngineTest, ColourUpdateOffAndDepthTestKeepTheDestination)
{
    begin2D(4, 4, GXColor{10, 20, 30, 255});
    GXSetColorUpdate(GX_FALSE);
    quad(0, 0, 4, 4, GXColor{255, 255, 255, 255});
    GXSetColorUpdate(GX_TRUE);
    GXDrawDone();
    uint8_t rgba[4];
    uint32_t depth = 0;
    GXHostPeekEfb(1, 1, rgba, &depth);
    EXPECT_EQ(rgba[0], 10);

    // Depth: the quad at depth 0.5 writes; a farther one behind it does not.
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    quad(0, 0, 4, 4, GXColor{255, 0, 0, 255}); // z -0.5: half-way in a 0..1 range
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const float xs[4] = {0, 0, 4, 4}, ys[4] = {0, 4, 4, 0};
    for (int i = 0; i < 4; ++i)
    {
        GXPosition3f32(xs[i], ys[i], -0.9f);
        GXColor4u8(0, 0, 255, 255);
    }
    GXEnd();
    GXDrawDone();
    GXHostPeekEfb(1, 1, rgba, &depth);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_NEAR(static_cast<double>(depth), 0.5 * 0xFFFFFF, 2.0);
}

TEST(GXPixelEngineTest, LinearFogMixesTowardsTheFogColourWithDistance)
{
    // Orthographic linear fog over the depth range: a quad half-way between
    // start and end is half fog.
    begin2D(4, 4, GXColor{0, 0, 0, 255});
    GXSetFog(GX_FOG_ORTHO_LIN, 0.0f, 1.0f, 0.0f, 1.0f, GXColor{0, 0, 255, 255});
    quad(0, 0, 4, 4, GXColor{255, 0, 0, 255});
    GXDrawDone();
    uint8_t rgba[4];
    GXHostPeekEfb(1, 1, rgba, nullptr);
    EXPECT_NEAR(rgba[0], 128, 2);
    EXPECT_NEAR(rgba[2], 128, 2);
}

// What each kind of write leaves in the embedded frame buffer, the reset
// takes back to zero: the reset zeroes only the rows written since the last
// one, so each writer must note its rows, also under a scissor box offset.
TEST(GXPixelEngineTest, TheHostResetZeroesWhateverWasDrawnOrCleared)
{
    static std::vector<uint8_t> scratch(640 * 528 * 2);
    const struct
    {
        const char* name;
        void (*write)();
    } cases[] = {
        {"quad", [] { quad(20, 100, 300, 120, GXColor{200, 10, 10, 255}); }},
        {"quad under a box offset",
         []
         {
             GXSetScissorBoxOffset(0, 64);
             quad(20, 100, 300, 120, GXColor{200, 10, 10, 255});
         }},
        {"line",
         []
         {
             GXBegin(GX_LINES, GX_VTXFMT0, 2);
             GXPosition3f32(10, 300, -0.5f);
             GXColor4u8(0, 255, 0, 255);
             GXPosition3f32(600, 310, -0.5f);
             GXColor4u8(0, 255, 0, 255);
             GXEnd();
         }},
        {"point",
         []
         {
             GXBegin(GX_POINTS, GX_VTXFMT0, 1);
             GXPosition3f32(320.5f, 400.5f, -0.5f);
             GXColor4u8(0, 0, 255, 255);
             GXEnd();
         }},
        {"copy clear",
         []
         {
             GXSetCopyClear(GXColor{40, 50, 60, 255}, 0x123456);
             GXSetDispCopySrc(0, 200, 640, 10);
             GXSetDispCopyDst(640, 10);
             GXCopyDisp(scratch.data(), GX_TRUE);
         }},
    };
    const auto written = []
    {
        const auto nonZero = [](uint32_t v) { return v != 0; };
        return std::count_if(gx::gState.efbColor, gx::gState.efbColor + gx::kEfbPixels, nonZero) +
               std::count_if(gx::gState.efbDepth, gx::gState.efbDepth + gx::kEfbPixels, nonZero);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Registers for drawing, over a frame buffer as the reset leaves it:
        // zero, with no row written.
        begin2D(640, 480, GXColor{0, 0, 0, 0});
        std::fill_n(gx::gState.efbColor, gx::kEfbPixels, 0u);
        std::fill_n(gx::gState.efbDepth, gx::kEfbPixels, 0u);
        gx::gState.efbWrittenTop = gx::kEfbHeight;
        gx::gState.efbWrittenBottom = 0;
        GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
        c.write();
        GXDrawDone();
        EXPECT_GT(written(), 0);
        GXHostReset();
        EXPECT_EQ(written(), 0);
    }
}

} // namespace
