// Frames compared with golden images: clears and flat colour, every texture
// format, blending and alpha compare, lighting, a two-stage texture
// environment and a texture copy read back as a texture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gx/gx.h"
#include "tests/platform/gx/gx_test_support.h"

using namespace gxtest;

namespace
{

constexpr GXColor kWhite = {255, 255, 255, 255};
constexpr GXColor kRed = {255, 0, 0, 255};

struct sRgba
{
    uint8_t r, g, b, a;
};

// Byte offset of texel (x, y) in the tiled layout, for formats of 4, 8, 16
// or 32 bits per texel.
size_t tiledOffset(int bits, int width, int x, int y, int& nibble)
{
    // Tile sizes by depth: 4-bit texels sit in 8 × 8 blocks, 8-bit in 8 × 4, 16- and 32-bit in 4 ×
    // 4, and each block is 32 bytes except 64 for 32 bits. For example, 16 bits, width 16, texel
    // (5, 6) gives blocksX 4, block (1 * 4 + 1) * 32 = 160 and index 2 * 4 + 1 = 9, so the offset
    // is 160 + 18 = 178.
    const int bw = bits == 4 ? 8 : bits == 8 ? 8 : 4;
    const int bh = bits == 4 ? 8 : 4;
    const int blockBytes = bits == 32 ? 64 : 32;
    const int blocksX = (width + bw - 1) / bw;
    const size_t block = static_cast<size_t>((y / bh) * blocksX + x / bw) * blockBytes;
    const int index = (y % bh) * bw + x % bw;
    // For 4-bit texels an even index takes the byte's high half (nibble 0) and an odd one the low
    // half. For example, texel (3, 0) lands in byte 1 with nibble 1.
    nibble = bits == 4 ? index % 2 : 0;
    return block + static_cast<size_t>(bits == 4 ? index / 2 : bits == 8 ? index : index * 2);
}

sRgba pattern(int x, int y)
{
    // Red rises 16 per column and blue 16 per row, green is a checker of 4 × 4 cells at 224 or 32,
    // and alpha is 96 + 10x. Up to x, y = 15 every channel stays below 256, so texel (2, 0) is
    // (32, 224, 0, 116).
    const bool check = ((x / 4) + (y / 4)) % 2 == 0;
    return {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(check ? 224 : 32),
            static_cast<uint8_t>(y * 16), static_cast<uint8_t>(96 + x * 10)};
}

// A 16 × 16 texture of the pattern in one format (palette formats index a
// 16-entry RGB5A3 palette of the pattern's first row; CMPR two colours per block).
std::vector<uint8_t> makeTexture(GXTexFmt format)
{
    const int w = 16, h = 16;
    // At 1024 bytes this holds RGBA8 at 16 × 16 and every smaller format. It starts zeroed because
    // the 4-bit cases OR their nibbles in.
    std::vector<uint8_t> image(w * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const sRgba c = pattern(x, y);
            // Intensity is the truncated mean of red, green and blue, so (32, 224, 0) gives 85.
            const uint8_t i = static_cast<uint8_t>((c.r + c.g + c.b) / 3);
            int nibble = 0;
            size_t o;
            switch (format)
            {
            case GX_TF_I4:
                o = tiledOffset(4, w, x, y, nibble);
                image[o] |= static_cast<uint8_t>(nibble == 0 ? (i >> 4) << 4 : i >> 4);
                break;
            case GX_TF_C4:
                o = tiledOffset(4, w, x, y, nibble);
                // Palette indices (x + y) & 15 run in diagonal stripes through all 16 entries.
                image[o] |= static_cast<uint8_t>(nibble == 0 ? ((x + y) & 15) << 4 : (x + y) & 15);
                break;
            case GX_TF_I8:
                image[tiledOffset(8, w, x, y, nibble)] = i;
                break;
            case GX_TF_C8:
                image[tiledOffset(8, w, x, y, nibble)] = static_cast<uint8_t>((x + y) & 15);
                break;
            case GX_TF_IA4:
                // The alpha's top four bits go in the high half and the intensity's top four in
                // the low half.
                image[tiledOffset(8, w, x, y, nibble)] = static_cast<uint8_t>((c.a >> 4) << 4 | i >> 4);
                break;
            case GX_TF_IA8:
                o = tiledOffset(16, w, x, y, nibble);
                image[o] = c.a;
                image[o + 1] = i;
                break;
            case GX_TF_RGB565:
            {
                o = tiledOffset(16, w, x, y, nibble);
                // Packed 5-6-5 and stored high byte first. For (32, 224, 0) this is 4 << 11 | 56
                // << 5 = 0x2700, which reads back as (33, 227, 0) once each field is widened to 8
                // bits.
                const uint16_t v = static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
                image[o] = static_cast<uint8_t>(v >> 8);
                image[o + 1] = static_cast<uint8_t>(v);
                break;
            }
            case GX_TF_RGB5A3:
            {
                o = tiledOffset(16, w, x, y, nibble);
                // The 3-bit alpha fills bits 12 to 14, so bit 15 stays clear and selects the
                // RGB5A3 form that carries alpha with 4-bit colour.
                const uint16_t v =
                    static_cast<uint16_t>((c.a >> 5) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4);
                image[o] = static_cast<uint8_t>(v >> 8);
                image[o + 1] = static_cast<uint8_t>(v);
                break;
            }
            case GX_TF_RGBA8:
            {
                // Blocks of 4 × 4: 16 alpha-red pairs, then 16 green-blue pairs.
                const size_t block = static_cast<size_t>((y / 4) * (w / 4) + x / 4) * 64;
                const int k = (y % 4) * 4 + x % 4;
                image[block + k * 2] = c.a;
                image[block + k * 2 + 1] = c.r;
                image[block + 32 + k * 2] = c.g;
                image[block + 32 + k * 2 + 1] = c.b;
                break;
            }
            default:
                break;
            }
        }
    // CMPR takes the default case above, so the image is still all zero here. This loop fills the
    // 16 sub-blocks of 8 bytes, 128 bytes in all, with red or green against blue. Both 0xF800 and
    // 0x07E0 exceed 0x001F, which keeps each sub-block in four-colour mode.
    if (format == GX_TF_CMPR)
    {
        // 8 × 8 blocks of four 4 × 4 sub-blocks: end points red and blue
        // (first larger: four colours), indices rising along each row.
        for (size_t sub = 0; sub < (w / 4) * (h / 4); ++sub)
        {
            uint8_t* p = image.data() + sub * 8;
            const uint16_t c0 = sub % 2 == 0 ? 0xF800 : 0x07E0, c1 = 0x001F;
            p[0] = static_cast<uint8_t>(c0 >> 8);
            p[1] = static_cast<uint8_t>(c0);
            p[2] = static_cast<uint8_t>(c1 >> 8);
            p[3] = static_cast<uint8_t>(c1);
            for (int row = 0; row < 4; ++row)
                p[4 + row] = static_cast<uint8_t>(0x1B << (row % 2)); // 0,1,2,3 / shifted
        }
    }
    return image;
}

std::vector<uint8_t> makePalette()
{
    // Sixteen opaque entries, with bit 15 set for 5-5-5 colour, taken from the pattern's diagonal
    // pattern(i, i). For example, entry 2 is (32, 224, 32) packed as 0x9384.
    std::vector<uint8_t> palette(16 * 2);
    for (int i = 0; i < 16; ++i)
    {
        const sRgba c = pattern(i, i);
        const uint16_t v = static_cast<uint16_t>(0x8000 | (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3);
        palette[i * 2] = static_cast<uint8_t>(v >> 8);
        palette[i * 2 + 1] = static_cast<uint8_t>(v);
    }
    return palette;
}

// Clamped nearest sampling from level 0 only, so each pixel takes exactly one texel and the
// expected colours stay exact.
void nearestTexture(GXTexObj& obj, const void* image, int w, int h, GXTexFmt format)
{
    GXInitTexObj(&obj, image, static_cast<uint16_t>(w), static_cast<uint16_t>(h), format, GX_CLAMP, GX_CLAMP,
                 GX_FALSE);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
}

TEST(GXGoldenTest, WhiteClearedFrameWithRedRectangle)
{
    begin2D(64, 48, kWhite);
    quad(16, 12, 48, 36, kRed);
    const sImage frame = capture(64, 48);
    // Pixels one inside each corner of the rectangle must be red, and the three points outside it
    // must keep the white clear colour.
    expectColor(frame, 30, 20, 255, 0, 0);
    expectColor(frame, 17, 13, 255, 0, 0);
    expectColor(frame, 46, 34, 255, 0, 0);
    expectColor(frame, 5, 5, 255, 255, 255);
    expectColor(frame, 60, 40, 255, 255, 255);
    expectColor(frame, 30, 40, 255, 255, 255);
    expectGolden(frame, "red_rectangle");
}

TEST(GXGoldenTest, TexturedQuadFromEachFormat)
{
    // Ten formats in two rows of five 32 × 32 cells fill the 160 × 64 frame, each 16 × 16 texture
    // drawn at twice its size.
    const GXTexFmt formats[] = {GX_TF_I4,     GX_TF_I8,    GX_TF_IA4, GX_TF_IA8, GX_TF_RGB565,
                                GX_TF_RGB5A3, GX_TF_RGBA8, GX_TF_C4,  GX_TF_C8,  GX_TF_CMPR};
    begin2D(160, 64, GXColor{64, 64, 64, 255});
    setVertexFormat(true);
    singleStage(true);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    const std::vector<uint8_t> palette = makePalette();
    GXTlutObj tlut;
    // C4 and C8 both index this one palette through GX_TLUT0.
    GXInitTlutObj(&tlut, palette.data(), GX_TL_RGB5A3, 16);
    GXLoadTlut(&tlut, GX_TLUT0);
    // Holds every texture's bytes until the frame is captured, rather than freeing each when its
    // loop turn ends.
    std::vector<std::vector<uint8_t>> images;
    for (size_t i = 0; i < std::size(formats); ++i)
    {
        images.push_back(makeTexture(formats[i]));
        GXTexObj obj;
        if (formats[i] == GX_TF_C4 || formats[i] == GX_TF_C8)
        {
            GXInitTexObjCI(&obj, images.back().data(), 16, 16, formats[i], GX_CLAMP, GX_CLAMP, GX_FALSE,
                           GX_TLUT0);
            GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        }
        else
        {
            nearestTexture(obj, images.back().data(), 16, 16, formats[i]);
        }
        GXLoadTexObj(&obj, GX_TEXMAP0);
        // Cell position from the index, for example i = 7 gives (64, 32).
        const float x = static_cast<float>(i % 5) * 32, y = static_cast<float>(i / 5) * 32;
        quad(x, y, x + 32, y + 32, kWhite, true);
    }
    const sImage frame = capture(160, 64);
    // RGB565 texel (2, 0) of the pattern: (32, 224, 0) reduced to 5-6-5 bits.
    expectColor(frame, 4 * 32 + 4, 0, 33, 227, 0, 6);
    expectGolden(frame, "texture_formats");
}

TEST(GXGoldenTest, AlphaBlendingAndAlphaCompare)
{
    begin2D(64, 64, GXColor{255, 0, 0, 255});
    quad(32, 0, 64, 64, GXColor{0, 0, 255, 255});
    // Upper half: half-transparent green blended over red and blue.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    // With alpha 128, red becomes 255 × 127 / 255 ≈ 127 under green 128, which is what the samples
    // below expect.
    quad(8, 4, 56, 28, GXColor{0, 255, 0, 128});
    // Lower half: alpha rising left to right; only alpha above 127 passes.
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXSetAlphaCompare(GX_GREATER, 127, GX_AOP_AND, GX_ALWAYS, 0);
    const GXColor ramp[4] = {
        {255, 255, 255, 0}, {255, 255, 255, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    // Near x = 8 the alpha is about 32 and fails the compare, while near x = 56 it is about 223
    // and passes.
    quad(0, 36, 64, 60, ramp, false);
    const sImage frame = capture(64, 64);
    expectColor(frame, 16, 16, 127, 128, 0, 4);   // green over red
    expectColor(frame, 48, 16, 0, 128, 127, 4);   // green over blue
    expectColor(frame, 8, 48, 255, 0, 0, 3);      // discarded: red stays
    expectColor(frame, 56, 48, 255, 255, 255, 3); // passed
    expectGolden(frame, "alpha_blend_compare");
}

TEST(GXGoldenTest, LitSphereWithOneDirectionalLight)
{
    begin2D(64, 64, GXColor{0, 0, 0, 255});
    Mtx44 perspective;
    C_MTXPerspective(perspective, 45.0f, 1.0f, 0.5f, 10.0f);
    GXSetProjection(perspective, GX_PERSPECTIVE);
    Mtx model;
    C_MTXIdentity(model);
    // Moves the unit sphere 3 units in front of the eye, between the near plane at 0.5 and the far
    // plane at 10.
    model[2][3] = -3.0f;
    GXLoadPosMtxImm(model, GX_PNMTX0);
    Mtx normals;
    C_MTXIdentity(normals);
    GXLoadNrmMtxImm(normals, GX_PNMTX0);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    // The sphere winds counter-clockwise on screen seen from outside: those
    // are the library's back faces, so its front faces are the hidden ones.
    GXSetCullMode(GX_CULL_FRONT);

    // Light from the upper left, in front: far away against its direction.
    const float dir[3] = {0.57735f, -0.57735f, -0.57735f};
    GXLightObj light;
    GXInitLightColor(&light, GXColor{255, 255, 255, 255});
    GXInitLightPos(&light, -1e10f * dir[0], -1e10f * dir[1], -1e10f * dir[2]);
    GXInitLightDir(&light, dir[0], dir[1], dir[2]);
    // Spot and distance terms of (1, 0, 0) over (1, 0, 0) keep the attenuation at 1, so the
    // distant light acts as a directional one.
    GXInitLightAttn(&light, 1, 0, 0, 1, 0, 0);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{40, 40, 40, 255});
    GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 160, 64, 255});
    GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_SPOT);

    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    const int rings = 12, segments = 24;
    const float pi = 3.14159265f;
    for (int r = 0; r < rings; ++r)
    {
        GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, static_cast<uint16_t>((segments + 1) * 2));
        for (int s = 0; s <= segments; ++s)
            for (int k = 0; k < 2; ++k)
            {
                // k = 0 takes the ring below and k = 1 the ring above, so each strip zigzags
                // between two rings. On a unit sphere the position doubles as its normal.
                const float theta = pi * static_cast<float>(r + 1 - k) / rings;
                // s runs to segments inclusive, so phi reaches 2π and the strip closes its seam
                // with (24 + 1) * 2 = 50 vertices.
                const float phi = 2 * pi * static_cast<float>(s) / segments;
                const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta),
                                    std::sin(theta) * std::sin(phi)};
                GXPosition3f32(n[0], n[1], n[2]);
                GXNormal3f32(n[0], n[1], n[2]);
            }
        GXEnd();
    }
    const sImage frame = capture(64, 64);
    const uint8_t* lit = frame.at(24, 24);
    const uint8_t* shaded = frame.at(40, 40);
    EXPECT_GT(lit[0], shaded[0] + 60) << "the side facing the light is brighter";
    // A corner pixel outside the sphere keeps the black clear colour.
    expectColor(frame, 2, 2, 0, 0, 0, 2);
    expectGolden(frame, "lit_sphere");
}

TEST(GXGoldenTest, TwoStageEnvironmentTextureTimesVertexColourPlusKonst)
{
    begin2D(64, 64, GXColor{0, 0, 0, 255});
    setVertexFormat(true);
    singleStage(true);
    // An 8 × 8 intensity checker.
    std::vector<uint8_t> checker(8 * 4 * 2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            checker[(y / 4) * 32 + (y % 4) * 8 + x] = ((x / 2 + y / 2) % 2) ? 255 : 64;
    GXTexObj obj;
    nearestTexture(obj, checker.data(), 8, 8, GX_TF_I8);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    GXSetNumTevStages(2);
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    GXSetTevKColor(GX_KCOLOR0, GXColor{0, 0, 96, 0});
    GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K0);
    // With b and c zero the stage computes d + a, so the konst blue is added to the previous
    // stage's colour and the result is clamped.
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_KONST, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
    // Alpha passes through from the first stage unchanged.
    GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    const GXColor corners[4] = {{255, 0, 0, 255}, {255, 255, 0, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}};
    quad(0, 0, 64, 64, corners, true);
    const sImage frame = capture(64, 64);
    // Top-left texel is dark (64): red × 64/255, plus the konst blue.
    expectColor(frame, 2, 1, 62, 1, 96, 6);
    expectGolden(frame, "two_stage_tev");
}

TEST(GXGoldenTest, TextureCopyOfARegionReadBackAsRgba8)
{
    begin2D(64, 64, GXColor{0, 0, 0, 255});
    quad(0, 0, 16, 16, GXColor{255, 0, 0, 255});
    quad(16, 0, 32, 16, GXColor{0, 255, 0, 255});
    quad(0, 16, 16, 32, GXColor{0, 0, 255, 255});
    quad(16, 16, 32, 32, GXColor{255, 255, 255, 255});
    // Half-size box-filtered copy of the top-left 32 × 32 into 16 × 16 RGBA8.
    std::vector<uint8_t> copy(GXGetTexBufferSize(16, 16, GX_TF_RGBA8, GX_FALSE, 0), 0xCD);
    GXSetTexCopySrc(0, 0, 32, 32);
    // Passing GX_TRUE halves the 32 × 32 source to 16 × 16 by averaging 2 × 2 pixels.
    GXSetTexCopyDst(16, 16, GX_TF_RGBA8, GX_TRUE);
    GXCopyTex(copy.data(), GX_FALSE);
    // Both syncs come before the copy's bytes are read on the processor.
    GXPixModeSync();
    GXDrawDone();
    ASSERT_EQ(copy.size(), 16u * 16u * 4u);
    // Texel (9, 2) lies in the green quadrant: block 2 (x 8..11, y 0..3),
    // index 2 * 4 + 1; alpha-red pairs then green-blue pairs.
    const size_t block = 2 * 64, k = 2 * 4 + 1;
    EXPECT_EQ(copy[block + k * 2], 255);      // alpha
    EXPECT_EQ(copy[block + k * 2 + 1], 0);    // red
    EXPECT_EQ(copy[block + 32 + k * 2], 255); // green
    EXPECT_EQ(copy[block + 32 + k * 2 + 1], 0);

    // Shown as a texture across the right half of the frame.
    setVertexFormat(true);
    singleStage(true);
    GXTexObj obj;
    nearestTexture(obj, copy.data(), 16, 16, GX_TF_RGBA8);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    // The 32 × 32 quad shows each copied texel as 2 × 2 pixels, so pixel (40, 4) reads texel (4,
    // 2), which is red, and pixel (56, 4) reads texel (12, 2), which is green.
    quad(32, 0, 64, 32, kWhite, true);
    const sImage frame = capture(64, 64);
    expectColor(frame, 40, 4, 255, 0, 0);
    expectColor(frame, 56, 4, 0, 255, 0);
    expectGolden(frame, "texture_copy");
}

} // namespace
