// Standard render modes, overscan, the display copy's vertical scale, and
// the projection helpers.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "tests/platform/gx/gx_test_support.h"

using namespace gxtest;

namespace
{

// Each case gives a mode, the vertical overscan passed in, and the heights and origin expected.
// NTSC interlaced with 16 lines off each edge goes from 480 to 448 lines (480 − 2 × 16), and its
// origin moves down by those 16. A zero overscan leaves the 480 lines of MPAL as they are. The
// horizontal overscan is 0, so the width stays 640.
TEST(GXRenderModeTest, OverscanShrinksTheFrameAndMovesTheOrigin)
{
    struct sCase
    {
        const GXRenderModeObj* mode;
        uint16_t ver;
        uint16_t efb, xfb, yOrigin;
    } cases[] = {
        {&GXNtsc480IntDf, 16, 448, 448, 16},
        {&GXNtsc480IntAa, 16, 226, 448, 16},
        {&GXEurgb60Hz480Prog, 16, 448, 448, 16},
        {&GXMpal480IntDf, 0, 480, 480, 0},
    };
    for (const sCase& c : cases)
    {
        GXRenderModeObj out;
        GXAdjustForOverscan(c.mode, &out, 0, c.ver);
        EXPECT_EQ(out.fbWidth, 640);
        EXPECT_EQ(out.efbHeight, c.efb);
        EXPECT_EQ(out.xfbHeight, c.xfb);
        EXPECT_EQ(out.viYOrigin, c.yOrigin);
        EXPECT_EQ(out.viTVmode, c.mode->viTVmode);
    }
    // The standard mode objects carry their TV mode values, and the antialiased NTSC mode has aa
    // set.
    EXPECT_EQ(GXNtsc480IntDf.viTVmode, 0u);
    EXPECT_EQ(GXMpal480Prog.viTVmode, 10u);
    EXPECT_EQ(GXEurgb60Hz480IntAa.viTVmode, 20u);
    EXPECT_EQ(GXNtsc480IntAa.aa, 1);
}

// Each pair is an embedded height copied out to an external height. The scale the helper picks
// must give a line count that never overruns the external buffer and falls short of it by at most
// two lines: for 448 to 528, that is 526 to 528.
TEST(GXRenderModeTest, VerticalScaleFillsTheExternalFrameBuffer)
{
    struct sCase
    {
        uint16_t efb, xfb;
    } cases[] = {{448, 448}, {448, 528}, {224, 448}, {480, 480}, {226, 448}};
    for (const sCase& c : cases)
    {
        const float scale = GXGetYScaleFactor(c.efb, c.xfb);
        const uint16_t lines = GXGetNumXfbLines(c.efb, scale);
        EXPECT_LE(lines, c.xfb) << c.efb << " to " << c.xfb;
        EXPECT_GE(lines + 2, c.xfb) << c.efb << " to " << c.xfb;
    }
    EXPECT_EQ(GXGetYScaleFactor(448, 448), 1.0f);
}

// A 16 × 8 frame whose top four rows are white is copied with the factor for 8 to 16 lines, so
// each source line should come out twice. The external buffer has 2 bytes per pixel, so a line is
// 32 bytes, and a line's first byte reads 235 for white and 16 for black.
TEST(GXRenderModeTest, ScaledDisplayCopyDoublesLines)
{
    begin2D(16, 8, GXColor{0, 0, 0, 255});
    quad(0, 0, 16, 4, GXColor{255, 255, 255, 255});
    std::vector<uint8_t> xfb(16 * 16 * 2, 0);
    GXSetDispCopySrc(0, 0, 16, 8);
    GXSetDispCopyDst(16, 16);
    const uint32_t lines = GXSetDispCopyYScale(GXGetYScaleFactor(8, 16));
    GXCopyDisp(xfb.data(), GX_FALSE);
    GXDrawDone();
    EXPECT_GE(lines, 15u);
    EXPECT_EQ(xfb[0], 235) << "white on the first line";
    EXPECT_EQ(xfb[6 * 32], 235) << "the fourth source line is the seventh output line";
    EXPECT_EQ(xfb[9 * 32], 16) << "black below";
}

TEST(GXRenderModeTest, DisplayCopyWithClearResetsTheSourceToTheClearColour)
{
    begin2D(8, 8, GXColor{0, 0, 0, 255});
    quad(0, 0, 8, 8, GXColor{255, 255, 255, 255});
    GXSetCopyClear(GXColor{0, 0, 255, 255}, 0x123456);
    std::vector<uint8_t> xfb(8 * 8 * 2);
    GXSetDispCopySrc(0, 0, 8, 8);
    GXSetDispCopyDst(8, 8);
    // GX_TRUE has the copy clear the source afterwards to the colour and depth set just above.
    GXCopyDisp(xfb.data(), GX_TRUE);
    GXDrawDone();
    EXPECT_EQ(xfb[0], 235) << "the copy reads the frame before clearing it";
    uint8_t rgba[4];
    uint32_t depth = 0;
    // Pixel (3, 3) was white before the copy; it must now hold the clear colour's blue and the
    // clear depth.
    GXHostPeekEfb(3, 3, rgba, &depth);
    EXPECT_EQ(rgba[2], 255);
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(depth, 0x123456u);
}

TEST(GXRenderModeTest, CopiesStayInsideTheDestinationTheyWereGiven)
{
    begin2D(32, 32, GXColor{255, 255, 255, 255});
    // A texture copy of a 32 × 32 source into an 8 × 8 destination, and a
    // display copy of 32 lines into 4: neither writes past its buffer.
    const uint32_t texBytes = GXGetTexBufferSize(8, 8, GX_TF_RGBA8, GX_FALSE, 0);
    // The 64 bytes after each destination are filled with 0xAB and must still hold it after the
    // copies.
    std::vector<uint8_t> tex(texBytes + 64, 0xAB);
    GXSetTexCopySrc(0, 0, 32, 32);
    GXSetTexCopyDst(8, 8, GX_TF_RGBA8, GX_FALSE);
    GXCopyTex(tex.data(), GX_FALSE);
    std::vector<uint8_t> xfb(32 * 4 * 2 + 64, 0xAB);
    GXSetDispCopySrc(0, 0, 32, 32);
    GXSetDispCopyDst(32, 4);
    GXCopyDisp(xfb.data(), GX_FALSE);
    GXDrawDone();
    EXPECT_EQ(tex[0], 255) << "the copy was made";
    for (size_t i = texBytes; i < tex.size(); ++i)
        ASSERT_EQ(tex[i], 0xAB) << "texture copy wrote past its destination at " << i;
    EXPECT_EQ(xfb[0], 235);
    for (size_t i = 32 * 4 * 2; i < xfb.size(); ++i)
        ASSERT_EQ(xfb[i], 0xAB) << "display copy wrote past its destination at " << i;
}

TEST(GXMatrixTest, ProjectionsMapNearAndFarToTheProcessorsDepthRange)
{
    Mtx44 p;
    C_MTXPerspective(p, 90.0f, 2.0f, 1.0f, 100.0f);
    // Clip z over clip w for an eye-space z, which is negative in front of the camera: the near
    // plane at −1 maps to −1 and the far plane at −100 to 0, so the depth range is −1 to 0.
    auto depth = [&p](float z) { return (p[2][2] * z + p[2][3]) / (p[3][2] * z); };
    EXPECT_NEAR(depth(-1.0f), -1.0f, 1e-5);
    EXPECT_NEAR(depth(-100.0f), 0.0f, 1e-5);
    // A 90° vertical field gives cot 45° = 1 on y, and aspect 2 halves that to 0.5 on x.
    EXPECT_NEAR(p[1][1], 1.0f, 1e-6);
    EXPECT_NEAR(p[0][0], 0.5f, 1e-6);

    Mtx44 o;
    C_MTXOrtho(o, 0, 448, 0, 640, 0.5f, 10.0f);
    EXPECT_NEAR(o[2][2] * -0.5f + o[2][3], -1.0f, 1e-6);
    EXPECT_NEAR(o[2][2] * -10.0f + o[2][3], 0.0f, 1e-6);
    EXPECT_NEAR(o[0][0] * 640 + o[0][3], 1.0f, 1e-6);
    EXPECT_NEAR(o[1][1] * 448 + o[1][3], -1.0f, 1e-6) << "bottom 448 maps to -1";
}

TEST(GXMatrixTest, ProjectionAndViewportReadBackAsSet)
{
    GXHostReset();
    Mtx44 p;
    C_MTXPerspective(p, 60.0f, 1.5f, 0.25f, 2000.0f);
    GXSetProjection(p, GX_PERSPECTIVE);
    float v[7];
    GXGetProjectionv(v);
    // The first value is the projection type, 0 here for GX_PERSPECTIVE, followed by the matrix
    // entries; writing all seven back and reading them again must return them unchanged.
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], p[0][0]);
    EXPECT_EQ(v[3], p[1][1]);
    EXPECT_EQ(v[5], p[2][2]);
    EXPECT_EQ(v[6], p[2][3]);
    GXSetProjectionv(v);
    float again[7];
    GXGetProjectionv(again);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(again[i], v[i]);

    // With jitter for field 0, the viewport's top reads back as −0.5 while its height stays 448.
    GXSetViewportJitter(0, 0, 640, 448, 0, 1, 0);
    float vp[6];
    GXGetViewportv(vp);
    EXPECT_EQ(vp[1], -0.5f) << "field 0 moves half a line up";
    EXPECT_EQ(vp[3], 448.0f);
}

} // namespace
