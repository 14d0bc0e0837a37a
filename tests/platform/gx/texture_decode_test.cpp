// Texel decoding of each format from hand-built blocks, buffer sizes, and
// palette loading.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "tests/platform/gx/gx_test_support.h"

using namespace gxtest;

namespace
{

struct sDecodeCase
{
    const char* name;
    GXTexFmt format;
    int width, height;
    std::vector<uint8_t> image; // padded to whole blocks
    int x, y;                   // texel looked at
    uint8_t rgba[4];
};

std::vector<uint8_t> block(size_t size, std::initializer_list<std::pair<size_t, uint8_t>> bytes)
{
    std::vector<uint8_t> out(size, 0);
    for (auto [offset, value] : bytes)
        out[offset] = value;
    return out;
}

// The texel, drawn unfiltered over a 1 × 1 frame and read from the embedded frame buffer.
void decodeOne(const sDecodeCase& c, uint8_t rgba[4])
{
    begin2D(1, 1, GXColor{0, 0, 0, 0});
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    setVertexFormat(true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    GXTexObj obj;
    GXInitTexObj(&obj, c.image.data(), static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height),
                 c.format, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    const float s = (static_cast<float>(c.x) + 0.5f) / static_cast<float>(c.width);
    const float t = (static_cast<float>(c.y) + 0.5f) / static_cast<float>(c.height);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const float xs[4] = {0, 0, 1, 1}, ys[4] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i)
    {
        GXPosition3f32(xs[i], ys[i], -0.5f);
        GXColor4u8(255, 255, 255, 255);
        GXTexCoord2f32(s, t);
    }
    GXEnd();
    GXDrawDone();
    GXHostPeekEfb(0, 0, rgba, nullptr);
}

TEST(GXTextureDecodeTest, EachFormatDecodesItsTiledTexels)
{
    // Values chosen to survive the 6-bit channels of the frame buffer used to read them.
    const sDecodeCase cases[] = {
        {"I4 second texel of the second row",
         GX_TF_I4,
         8,
         8,
         block(32, {{5, 0x0C}}),
         3,
         1,
         {204, 204, 204, 204}},
        {"I8 texel (5, 2)", GX_TF_I8, 8, 4, block(32, {{21, 0x80}}), 5, 2, {130, 130, 130, 130}},
        {"IA4 alpha high nibble", GX_TF_IA4, 8, 4, block(32, {{9, 0xF4}}), 1, 1, {69, 69, 69, 255}},
        {"IA8 alpha then intensity",
         GX_TF_IA8,
         4,
         4,
         block(32, {{10, 0x40}, {11, 0xFF}}),
         1,
         1,
         {255, 255, 255, 65}},
        {"RGB565 pure green", GX_TF_RGB565, 4, 4, block(32, {{2, 0x07}, {3, 0xE0}}), 1, 0, {0, 255, 0, 255}},
        {"RGB5A3 opaque blue", GX_TF_RGB5A3, 4, 4, block(32, {{0, 0x80}, {1, 0x1F}}), 0, 0, {0, 0, 255, 255}},
        {"RGB5A3 translucent red",
         GX_TF_RGB5A3,
         4,
         4,
         block(32, {{0, 0x4F}, {1, 0x00}}),
         0,
         0,
         {255, 0, 0, 146}},
        {"RGBA8 split halves",
         GX_TF_RGBA8,
         4,
         4,
         block(64, {{2, 0x80}, {3, 0xFF}, {34, 0x00}, {35, 0x40}}),
         1,
         0,
         {255, 0, 65, 130}},
        {"second block of a wide I8", GX_TF_I8, 16, 4, block(64, {{32, 0xFF}}), 8, 0, {255, 255, 255, 255}},
        {"CMPR third colour",
         GX_TF_CMPR,
         8,
         8,
         block(32, {{0, 0xF8}, {1, 0x00}, {2, 0x00}, {3, 0x1F}, {4, 0x80}}),
         0,
         0,
         {170, 0, 85, 255}},
        {"CMPR transparent",
         GX_TF_CMPR,
         8,
         8,
         block(32, {{0, 0x00}, {1, 0x1F}, {2, 0xF8}, {3, 0x00}, {4, 0xC0}}),
         0,
         0,
         {0, 0, 0, 0}},
    };
    for (const sDecodeCase& c : cases)
    {
        uint8_t rgba[4];
        decodeOne(c, rgba);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rgba[i], c.rgba[i], 4) << c.name << ", channel " << i;
    }
}

TEST(GXTextureDecodeTest, IndexedTexturesReadTheirPaletteWhenDrawn)
{
    // C8, every texel index 3, into an RGB5A3 palette loaded after the texture object.
    sDecodeCase c{"C8", GX_TF_C8, 8, 4, std::vector<uint8_t>(32, 3), 0, 0, {}};
    begin2D(1, 1, GXColor{0, 0, 0, 0});
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    setVertexFormat(true);
    singleStage(true);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    GXTexObj obj;
    GXInitTexObjCI(&obj, c.image.data(), 8, 4, GX_TF_C8, GX_CLAMP, GX_CLAMP, GX_FALSE, GX_TLUT2);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    std::vector<uint8_t> palette(8, 0);
    palette[6] = 0xFC; // entry 3: opaque, red 31, green 0, blue 0
    palette[7] = 0x00;
    GXTlutObj tlut;
    GXInitTlutObj(&tlut, palette.data(), GX_TL_RGB5A3, 4);
    GXLoadTlut(&tlut, GX_TLUT2);
    quad(0, 0, 1, 1, GXColor{255, 255, 255, 255}, true);
    GXDrawDone();
    uint8_t rgba[4];
    GXHostPeekEfb(0, 0, rgba, nullptr);
    EXPECT_NEAR(rgba[0], 255, 4);
    EXPECT_NEAR(rgba[1], 0, 4);
    EXPECT_NEAR(rgba[3], 255, 4);
}

TEST(GXTextureDecodeTest, BufferSizesCountWholeBlocksAndMipLevels)
{
    struct sSizeCase
    {
        uint16_t w, h;
        uint32_t format;
        GXBool mipmap;
        uint8_t maxLod;
        uint32_t bytes;
    } cases[] = {
        {640, 448, GX_TF_RGBA8, GX_FALSE, 0, 640 * 448 * 4},
        {320, 224, GX_TF_RGBA8, GX_FALSE, 0, 320 * 224 * 4},
        {5, 3, GX_TF_RGBA8, GX_FALSE, 0, 2 * 1 * 64},
        {9, 9, GX_TF_I4, GX_FALSE, 0, 2 * 2 * 32},
        {16, 16, GX_TF_CMPR, GX_FALSE, 0, 128},
        {8, 8, GX_TF_RGB565, GX_TRUE, 4, 128 + 32 + 32 + 32},
    };
    for (const sSizeCase& c : cases)
        EXPECT_EQ(GXGetTexBufferSize(c.w, c.h, c.format, c.mipmap, c.maxLod), c.bytes)
            << c.w << "x" << c.h << " format " << c.format;
}

} // namespace
