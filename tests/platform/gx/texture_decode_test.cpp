// Texel decoding of each format from hand-built blocks, buffer sizes,
// palette loading, and the mip level a draw reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_internal.h"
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

// Stage 0 replaces with map 0's texel at texture coordinate 0.
void readTextureThroughStageZero()
{
    setVertexFormat(true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
}

// The image into map 0: one level, clamped, nearest.
void loadIntoMapZero(GXTexObj& obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format)
{
    GXInitTexObj(&obj, image, width, height, format, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
}

// Draws the texel at (s, t) of the image loaded into map 0 over pixel
// (0, 0) and reads the pixel from the embedded frame buffer.
void drawTexel(float s, float t, uint8_t rgba[4])
{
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

// The red of texel (0, 0), drawn as above.
int drawTexelZero()
{
    uint8_t rgba[4];
    drawTexel(0.01f, 0.01f, rgba);
    return rgba[0];
}

// The texel, drawn unfiltered over a 1 × 1 frame.
void decodeOne(const sDecodeCase& c, uint8_t rgba[4])
{
    begin2D(1, 1, GXColor{0, 0, 0, 0});
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    readTextureThroughStageZero();
    GXTexObj obj;
    loadIntoMapZero(obj, c.image.data(), static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height),
                    c.format);
    drawTexel((static_cast<float>(c.x) + 0.5f) / static_cast<float>(c.width),
              (static_cast<float>(c.y) + 0.5f) / static_cast<float>(c.height), rgba);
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

// RGB565, as movie frames come: every texel of levels whose edges cut
// blocks, against the format's tiled layout and expansion written out here.
TEST(GXTextureDecodeTest, Rgb565DecodesEveryTexelIncludingBlocksCutByTheEdges)
{
    const int sizes[][2] = {{4, 4}, {13, 10}, {8, 3}, {1, 7}, {640, 448}};
    std::mt19937 rng(565);
    for (const auto& size : sizes)
    {
        const int w = size[0], h = size[1], blocksX = (w + 3) / 4;
        std::vector<uint8_t> image(GXGetTexBufferSize(static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                                                      GX_TF_RGB565, GX_FALSE, 0));
        for (uint8_t& b : image)
            b = static_cast<uint8_t>(rng());
        begin2D(1, 1, GXColor{0, 0, 0, 0});
        setVertexFormat(true);
        singleStage(true);
        GXTexObj obj;
        GXInitTexObj(&obj, image.data(), static_cast<uint16_t>(w), static_cast<uint16_t>(h), GX_TF_RGB565,
                     GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXLoadTexObj(&obj, GX_TEXMAP0);
        quad(0, 0, 1, 1, GXColor{255, 255, 255, 255}, true);
        GXDrawDone();
        const gx::sTexMap& map = gx::gState.map[GX_TEXMAP0];
        ASSERT_EQ(map.levels, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* at =
                    image.data() + ((y / 4) * blocksX + x / 4) * 32 + ((y % 4) * 4 + x % 4) * 2;
                const uint32_t v = static_cast<uint32_t>(at[0] << 8 | at[1]);
                const uint32_t r = v >> 11, g = v >> 5 & 63, b = v & 31;
                const uint32_t expected =
                    (r << 3 | r >> 2) | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2) << 16 | 0xFF000000u;
                ASSERT_EQ(map.texelData[static_cast<size_t>(y * w + x)], expected)
                    << w << " x " << h << " texel " << x << ", " << y;
            }
    }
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

// A mip-mapped RGBA8 texture whose every level is one solid colour: the
// channel given holds 50 × (level + 1), the others 0, alpha 255.
struct sLevelTexture
{
    int width, height;
    float minLod = 0, maxLod = 10, bias = 0;
};

std::vector<uint8_t> levelImage(const sLevelTexture& t, int channel)
{
    std::vector<uint8_t> image(GXGetTexBufferSize(static_cast<uint16_t>(t.width),
                                                  static_cast<uint16_t>(t.height), GX_TF_RGBA8, GX_TRUE, 11));
    size_t at = 0;
    for (int level = 0, w = t.width, h = t.height; at < image.size(); ++level)
    {
        uint8_t rgba[4] = {0, 0, 0, 255};
        rgba[channel] = static_cast<uint8_t>(50 * (level + 1));
        // Each 4 × 4 block: sixteen alpha-red pairs, then sixteen green-blue pairs.
        const size_t blocks = static_cast<size_t>((w + 3) / 4) * static_cast<size_t>((h + 3) / 4);
        for (size_t b = 0; b < blocks; ++b, at += 64)
            for (int k = 0; k < 16; ++k)
            {
                image[at + 2 * k] = rgba[3];
                image[at + 2 * k + 1] = rgba[0];
                image[at + 32 + 2 * k] = rgba[1];
                image[at + 32 + 2 * k + 1] = rgba[2];
            }
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return image;
}

// Draws a quadW × quadH quad with texture coordinates 0..1 across it through
// one stage per texture (map i read by stage i through the same coordinate,
// the stages' colours added) and returns the level each texture showed at the
// quad's centre, or -1 for a colour no level has.
std::vector<int> levelsShown(const std::vector<sLevelTexture>& textures, float quadW, float quadH)
{
    begin2D(64, 64, GXColor{0, 0, 0, 255});
    setVertexFormat(true);
    singleStage(true);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    GXSetNumTevStages(static_cast<uint8_t>(textures.size()));
    std::vector<std::vector<uint8_t>> images;
    std::vector<GXTexObj> objects(textures.size());
    for (size_t i = 0; i < textures.size(); ++i)
    {
        const sLevelTexture& t = textures[i];
        images.push_back(levelImage(t, static_cast<int>(i)));
        GXInitTexObj(&objects[i], images.back().data(), static_cast<uint16_t>(t.width),
                     static_cast<uint16_t>(t.height), GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_TRUE);
        GXInitTexObjLOD(&objects[i], GX_NEAR_MIP_NEAR, GX_NEAR, t.minLod, t.maxLod, t.bias, GX_FALSE,
                        GX_FALSE, GX_ANISO_1);
        const auto map = static_cast<GXTexMapID>(GX_TEXMAP0 + i);
        GXLoadTexObj(&objects[i], map);
        if (i == 0)
            continue;
        const auto stage = static_cast<GXTevStageID>(GX_TEVSTAGE0 + i);
        GXSetTevOrder(stage, GX_TEXCOORD0, map, GX_COLOR_NULL);
        GXSetTevColorIn(stage, GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
        GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    }
    quad(0, 0, quadW, quadH, GXColor{255, 255, 255, 255}, true);
    GXDrawDone();
    uint8_t rgba[4];
    GXHostPeekEfb(static_cast<uint32_t>(quadW / 2), static_cast<uint32_t>(quadH / 2), rgba, nullptr);
    std::vector<int> levels;
    for (size_t i = 0; i < textures.size(); ++i)
        levels.push_back(rgba[i] % 50 == 0 && rgba[i] > 0 ? rgba[i] / 50 - 1 : -1);
    return levels;
}

TEST(GXTextureDecodeTest, MipLevelCountsSInTheWidthAndTInTheHeight)
{
    struct sLevelCase
    {
        const char* name;
        sLevelTexture texture;
        float quadW, quadH;
        int level;
    } cases[] = {
        {"32 x 16 halved both ways", {32, 16}, 16, 8, 1},
        {"16 x 32 halved both ways", {16, 32}, 8, 16, 1},
        {"32 x 32 halved both ways", {32, 32}, 16, 16, 1},
        {"32 x 16 a texel per pixel", {32, 16}, 32, 16, 0},
        {"32 x 16 quartered both ways", {32, 16}, 8, 4, 2},
        {"32 x 16 quartered in t only: the larger footprint decides", {32, 16}, 32, 4, 2},
        {"16 x 32 quartered in s only", {16, 32}, 4, 32, 2},
        {"32 x 16 halved, bias +1", {32, 16, 0, 10, 1}, 16, 8, 2},
        {"32 x 16 halved, bias -1 magnifies", {32, 16, 0, 10, -1}, 16, 8, 0},
        {"32 x 16 halved, least level 3", {32, 16, 3, 10, 0}, 16, 8, 3},
        {"32 x 16 quartered, greatest level 1", {32, 16, 0, 1, 0}, 8, 4, 1},
        {"32 x 32 halved, bias +1", {32, 32, 0, 10, 1}, 16, 16, 2},
        {"32 x 32 halved, greatest level 0", {32, 32, 0, 0, 0}, 16, 16, 0},
    };
    for (const sLevelCase& c : cases)
        EXPECT_EQ(levelsShown({c.texture}, c.quadW, c.quadH), std::vector<int>{c.level}) << c.name;
}

TEST(GXTextureDecodeTest, EachMapChoosesItsLevelFromItsOwnSize)
{
    // One coordinate, two maps: over 16 × 8 pixels, 32 × 16 texels are halved
    // both ways, 16 × 32 texels quartered in t.
    EXPECT_EQ(levelsShown({{32, 16}, {16, 32}}, 16, 8), (std::vector<int>{1, 2}));
    EXPECT_EQ(levelsShown({{16, 32}, {32, 16}}, 16, 8), (std::vector<int>{2, 1}));
}

// Decoded texels are kept as the console's texture cache keeps them: an
// image rewritten in memory is read again once the program invalidates the
// texture cache, or once the processor itself writes over it (a texture
// copy); until then a load of the same image draws the kept texels.
TEST(GXTextureDecodeTest, RewrittenTexelsAreReadOnceTheTextureCacheIsInvalidated)
{
    begin2D(8, 8, GXColor{90, 0, 0, 255});
    readTextureThroughStageZero();
    // RGBA8, 4 x 4: texel 0's alpha and red are bytes 0 and 1.
    std::vector<uint8_t> image(64, 0);
    image[0] = 255;
    image[1] = 40;
    GXTexObj obj;
    loadIntoMapZero(obj, image.data(), 4, 4, GX_TF_RGBA8);
    EXPECT_EQ(drawTexelZero(), 40);
    image[1] = 200;
    loadIntoMapZero(obj, image.data(), 4, 4, GX_TF_RGBA8);
    EXPECT_EQ(drawTexelZero(), 40) << "the kept texels, as the texture cache holds them";
    GXInvalidateTexAll();
    loadIntoMapZero(obj, image.data(), 4, 4, GX_TF_RGBA8);
    EXPECT_EQ(drawTexelZero(), 200) << "read again after the invalidation";
    // A texture copy of the cleared frame (red 90) over the image.
    GXSetTexCopySrc(4, 4, 4, 4);
    GXSetTexCopyDst(4, 4, GX_TF_RGBA8, GX_FALSE);
    GXCopyTex(image.data(), GX_FALSE);
    loadIntoMapZero(obj, image.data(), 4, 4, GX_TF_RGBA8);
    EXPECT_EQ(drawTexelZero(), 90) << "read again after the copy wrote it";
}

// A font draws each glyph with its page loaded again: the page is decoded
// once, however many glyphs, and not again while its bytes stay the same,
// though a large image (a texture copy's) comes between glyphs every frame.
TEST(GXTextureDecodeTest, AFontPageLoadedForEveryGlyphIsDecodedOnce)
{
    begin2D(8, 8, GXColor{0, 0, 0, 255});
    readTextureThroughStageZero();
    std::vector<uint8_t> page(GXGetTexBufferSize(256, 256, GX_TF_IA8, GX_FALSE, 0), 0x5A);
    std::vector<uint8_t> picture(GXGetTexBufferSize(640, 448, GX_TF_RGB565, GX_FALSE, 0), 0x33);
    GXTexObj pageObj, pictureObj;
    const uint32_t before = GXHostImagesDecoded();
    for (int frame = 0; frame < 3; ++frame)
    {
        GXInvalidateTexAll();
        for (int glyph = 0; glyph < 40; ++glyph)
        {
            if (glyph % 10 == 0)
            {
                loadIntoMapZero(pictureObj, picture.data(), 640, 448, GX_TF_RGB565);
                drawTexelZero();
            }
            loadIntoMapZero(pageObj, page.data(), 256, 256, GX_TF_IA8);
            EXPECT_EQ(drawTexelZero(), 0x5A);
        }
    }
    EXPECT_EQ(GXHostImagesDecoded() - before, 2u) << "the page and the picture, once each";
    std::fill(page.begin(), page.end(), 0x77);
    GXInvalidateTexAll();
    loadIntoMapZero(pageObj, page.data(), 256, 256, GX_TF_IA8);
    EXPECT_EQ(drawTexelZero(), 0x77) << "the rewritten page, decoded again";
    EXPECT_EQ(GXHostImagesDecoded() - before, 3u);
}

} // namespace
