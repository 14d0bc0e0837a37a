/*
 * Sets up the host graphics emulation so tests can draw small 2D scenes and check the pixels.
 * begin2D resets the host and sets every register the other helpers rely on. It then clears the
 * frame with a clearing display copy and installs the untextured vertex format. quad emits
 * immediate-mode vertices, which must match the format setVertexFormat last set, so a test that
 * turns texturing on switches singleStage and setVertexFormat together. capture reads the frame
 * back through a display copy and the television conversion, and expectGoldenIn and expectColor
 * check the resulting RGB image.
 */
#include "tests/platform/gx/gx_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gx/gx_host.h"
#include "platform/tv/tv.h"

namespace gxtest
{

void begin2D(int width, int height, GXColor clearColor)
{
    // Starts from the host's reset state, so registers left by an earlier test don't carry into
    // this one.
    GXHostReset();
    GXSetViewport(0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1);
    GXSetScissor(0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    Mtx44 ortho;
    // Top is 0 and bottom is height, so y grows downward: in a 4×4 frame, y=0 is the top edge and
    // y=4 the bottom edge, the same as pixel coordinates.
    C_MTXOrtho(ortho, 0, static_cast<float>(height), 0, static_cast<float>(width), 0, 1);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    Mtx identity;
    C_MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetNumChans(1);
    // Lighting is off and the material colour comes from the vertex, so the channel outputs
    // exactly the colour each vertex sends.
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(0);
    singleStage(false);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
    GXSetCullMode(GX_CULL_NONE);
    // A clear depth of 0xFFFFFF is the far end of the 24-bit depth range.
    GXSetCopyClear(clearColor, 0xFFFFFF);
    // Clear the frame: a display copy with clearing into a throw-away buffer.
    static std::vector<uint8_t> scratch(640 * 528 * 2);
    // The source is a fixed 640×528 rather than width×height, so the clear reaches past the
    // requested frame; scratch is sized for exactly that, at two bytes per pixel.
    GXSetDispCopySrc(0, 0, 640, 528);
    GXSetDispCopyDst(640, 528);
    GXCopyDisp(scratch.data(), GX_TRUE);
    // Set last so the vertex format agrees with singleStage(false): position and colour only.
    setVertexFormat(false);
}

void setVertexFormat(bool textured)
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    if (textured)
    {
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    }
}

void quad(float x0, float y0, float x1, float y1, const GXColor colors[4], bool textured)
{
    // For quad(0, 0, 4, 4) the corners come out as (0,0), (0,4), (4,4), (4,0), and colors[i], us
    // and vs follow the same index.
    const float xs[4] = {x0, x0, x1, x1};
    const float ys[4] = {y0, y1, y1, y0};
    const float us[4] = {0, 0, 1, 1};
    const float vs[4] = {0, 1, 1, 0};
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (int i = 0; i < 4; ++i)
    {
        // Under begin2D's projection (near 0, far 1), z -0.5 lands half-way into the depth range,
        // and depth tests elsewhere rely on that.
        GXPosition3f32(xs[i], ys[i], -0.5f);
        GXColor4u8(colors[i].r, colors[i].g, colors[i].b, colors[i].a);
        // Attributes go in descriptor order (position, colour, texture), so textured must agree
        // with the last setVertexFormat call.
        if (textured)
            GXTexCoord2f32(us[i], vs[i]);
    }
    GXEnd();
}

void quad(float x0, float y0, float x1, float y1, GXColor color, bool textured)
{
    const GXColor colors[4] = {color, color, color, color};
    quad(x0, y0, x1, y1, colors, textured);
}

void singleStage(bool textured)
{
    GXSetNumTevStages(1);
    if (textured)
    {
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        // Multiplies the texture colour by the vertex colour; the identity texture matrix makes
        // quad's 0..1 coordinates span the texture once.
        GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    }
    else
    {
        GXSetNumTexGens(0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    }
}

sImage capture(int width, int height, int top)
{
    // The display copy writes two bytes per pixel, and TVConvertToRgb expands that to three bytes
    // per pixel in image.rgb.
    std::vector<uint8_t> xfb(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
    GXSetDispCopySrc(0, static_cast<uint16_t>(top), static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    GXSetDispCopyDst(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    // Scale 1.0 maps each frame row to one copy row, so a scale left over from earlier can't
    // change the row count.
    GXSetDispCopyYScale(1.0f);
    // No clear here, so capturing leaves the frame as it was and a test may capture more than
    // once.
    GXCopyDisp(xfb.data(), GX_FALSE);
    // Waits for the queued drawing and the copy to finish before xfb is converted.
    GXDrawDone();
    sVIPresentFrame frame{};
    frame.xfb = xfb.data();
    frame.width = static_cast<uint16_t>(width);
    frame.height = static_cast<uint16_t>(height);
    frame.stride = static_cast<uint16_t>(width * 2);
    sImage image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    TVConvertToRgb(frame, image.rgb.data());
    return image;
}

void expectGoldenIn(const char* dataDir, const sImage& image, const std::string& name, int tolerance)
{
    const std::string golden = std::string(dataDir) + "/gx/" + name + ".png";
    const char* bless = std::getenv("ENGINE_BLESS_GOLDENS");
    // Only the exact value "1" blesses; it writes the image as the new golden and skips the
    // comparison.
    if (bless != nullptr && std::strcmp(bless, "1") == 0)
    {
        ASSERT_TRUE(TVWritePng(golden.c_str(), image.width, image.height, image.rgb.data()));
        return;
    }
    // The golden and the difference live in the C library's heap, not the
    // global new heap: programs whose global heap is the game's small one
    // compare goldens too.
    constexpr size_t kGoldenCapacity = 640 * 528 * 3;
    // The golden's size is only known after reading it, so its buffer takes the largest frame,
    // 640×528×3 bytes, and the size checks follow the read.
    const std::unique_ptr<uint8_t, decltype(&std::free)> expected(static_cast<uint8_t*>(std::malloc(kGoldenCapacity)),
                                                                   &std::free);
    const std::unique_ptr<uint8_t, decltype(&std::free)> diff(static_cast<uint8_t*>(std::malloc(image.rgb.size() + 1)),
                                                               &std::free);
    ASSERT_TRUE(expected != nullptr && diff != nullptr);
    uint32_t expectedWidth = 0;
    uint32_t expectedHeight = 0;
    ASSERT_TRUE(TVReadPng(golden.c_str(), &expectedWidth, &expectedHeight, expected.get(), kGoldenCapacity))
        << "missing golden " << golden << " (scripts/bless_goldens.sh writes it)";
    // The sizes must match before the loop, since it indexes the golden by the captured image's
    // size.
    ASSERT_EQ(expectedWidth, image.width);
    ASSERT_EQ(expectedHeight, image.height);
    int worst = 0;
    uint32_t differing = 0;
    for (size_t i = 0; i < image.rgb.size(); ++i)
    {
        const int d = std::abs(static_cast<int>(image.rgb[i]) - static_cast<int>(expected.get()[i]));
        worst = d > worst ? d : worst;
        differing += d > tolerance ? 1 : 0;
        // Differences above tolerance become 255, and smaller ones are scaled by 32 and capped at
        // 255: with tolerance 2, d=1 gives 32, d=2 gives 64 and d=3 gives 255.
        diff.get()[i] = static_cast<uint8_t>(d > tolerance ? 255 : d * 32 > 255 ? 255 : d * 32);
    }
    if (differing > 0)
    {
        // A failing mkdir, such as when the folder already exists, is ignored.
        mkdir("golden_output", 0777);
        const std::string base = "golden_output/" + name;
        TVWritePng((base + "_actual.png").c_str(), image.width, image.height, image.rgb.data());
        TVWritePng((base + "_diff.png").c_str(), image.width, image.height, diff.get());
    }
    // Counts channel values, not pixels: one pixel off in all three channels counts 3.
    EXPECT_EQ(differing, 0u) << name << ": " << differing << " channel values differ by more than "
                             << tolerance << " (worst " << worst << "); see golden_output/" << name
                             << "_actual.png and _diff.png";
}

void expectColor(const sImage& image, uint32_t x, uint32_t y, int r, int g, int b, int tolerance)
{
    // at() does not check x and y against the image's size.
    const uint8_t* p = image.at(x, y);
    EXPECT_NEAR(p[0], r, tolerance) << "red at " << x << "," << y;
    EXPECT_NEAR(p[1], g, tolerance) << "green at " << x << "," << y;
    EXPECT_NEAR(p[2], b, tolerance) << "blue at " << x << "," << y;
}

} // namespace gxtest
