// Every texel format encoded and decoded again by the graphics stand-in:
// exact where the format holds the input, within a stated tolerance where it
// loses precision; mip levels where the processor looks for them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/tools/asset/gx_decode.h"
#include "tests/tools/asset/png_test_support.h"
#include "tools/asset/encoded_texture.h"
#include "tools/asset/mip_chain.h"
#include "tools/asset/texel_encoder.h"
#include "tools/asset/texel_values.h"

using namespace Asset;
using namespace assettest;

namespace
{

uint32_t hashOf(uint32_t x, uint32_t y, uint32_t salt)
{
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ h >> 13;
}

// 13 × 7: edge tiles of every tiling are partly outside the image.
constexpr uint32_t kWidth = 13, kHeight = 7;

sRgbaImage colourImage()
{
    return makeImage(kWidth, kHeight, [](uint32_t x, uint32_t y) { return hashOf(x, y, 1); });
}

sRgbaImage greyImage()
{
    return makeImage(kWidth, kHeight,
                     [](uint32_t x, uint32_t y)
                     {
                         const uint32_t h = hashOf(x, y, 2), i = h & 255;
                         return packRgba(i, i, i, h >> 24);
                     });
}

// Twelve colours, some translucent, so that every index format can hold them.
sRgbaImage fewColoursImage()
{
    return makeImage(kWidth, kHeight,
                     [](uint32_t x, uint32_t y)
                     {
                         const uint32_t pick = hashOf(x, y, 3) % 12;
                         return hashOf(pick, 0, 4) | (pick < 4 ? 0u : 0xFF000000u);
                     });
}

// Colour ramps with a transparent corner, the kind of image the compressed
// format is for: inside each 4 × 4 block the colours lie on one line.
sRgbaImage rampImage()
{
    return makeImage(16, 16,
                     [](uint32_t x, uint32_t y)
                     { return packRgba(x * 16, y / 4 * 64 + x * 4, 255 - x * 12, x + y < 6 ? 0u : 255u); });
}

// What the format keeps of a source texel, before its precision is lost.
enum eView
{
    kRgba,      // all four channels
    kOpaque,    // colour, alpha 255
    kIntensity, // luminance in all four channels
    kIntensityAlpha,
    kCutOut // colour and alpha 255, or all zero where alpha is below 128
};

uint32_t view(eView kind, uint32_t texel)
{
    const uint32_t i = luminance(texel), a = channel(texel, 3);
    switch (kind)
    {
    case kOpaque:
        return texel | 0xFF000000u;
    case kIntensity:
        return packRgba(i, i, i, i);
    case kIntensityAlpha:
        return packRgba(i, i, i, a);
    case kCutOut:
        return a < 128 ? 0u : texel | 0xFF000000u;
    default:
        return texel;
    }
}

struct sFormatCase
{
    const char* mFormat;
    const char* mPaletteFormat; // for the index formats
    sRgbaImage (*mImage)();
    eView mView;
    int mColourTolerance;
    int mAlphaTolerance;
};

// Tolerances are half the step of the stored precision, rounded up: 8 for 4
// bits, 4 for 5 bits, 18 for the 3-bit alpha. The compressed format adds the
// rounding of its interpolated colours to its 5-bit end points: 12 for blocks
// whose colours lie on one line (wider spreads lose more).
const sFormatCase kFormats[] = {
    {"I4", nullptr, greyImage, kIntensity, 8, 8},       {"I8", nullptr, greyImage, kIntensity, 0, 0},
    {"IA4", nullptr, greyImage, kIntensityAlpha, 8, 8}, {"IA8", nullptr, greyImage, kIntensityAlpha, 0, 0},
    {"RGB565", nullptr, colourImage, kOpaque, 4, 0},    {"RGB5A3", nullptr, colourImage, kRgba, 8, 18},
    {"RGBA8", nullptr, colourImage, kRgba, 0, 0},       {"C4", "RGB5A3", fewColoursImage, kRgba, 8, 18},
    {"C8", "RGB565", fewColoursImage, kOpaque, 4, 0},   {"C8", "IA8", greyImage, kIntensityAlpha, 0, 0},
    {"C14X2", "RGB5A3", fewColoursImage, kRgba, 8, 18}, {"CMPR", nullptr, rampImage, kCutOut, 12, 0},
};

std::string caseName(const sFormatCase& c)
{
    return std::string(c.mFormat) + (c.mPaletteFormat != nullptr ? std::string("/") + c.mPaletteFormat : "");
}

sEncodedTexture encode(const sRgbaImage& image, const sFormatCase& c, uint32_t levels = 1)
{
    sTextureOptions options;
    options.mFormat = findTexelFormat(c.mFormat);
    options.mPaletteFormat = c.mPaletteFormat != nullptr ? findPaletteFormat(c.mPaletteFormat) : nullptr;
    options.mLevelCount = levels;
    sEncodedTexture texture;
    std::string error;
    EXPECT_TRUE(encodeTexture(image, options, texture, error)) << caseName(c) << ": " << error;
    return texture;
}

TEST(AssetTexelEncoder, EveryFormatDecodesToItsSourceWithinTheFormatsPrecision)
{
    for (const sFormatCase& c : kFormats)
    {
        const sRgbaImage source = c.mImage();
        const sRgbaImage decoded = decodeWithGx(encode(source, c));
        int worst[2] = {};
        for (uint32_t y = 0; y < source.mHeight; ++y)
            for (uint32_t x = 0; x < source.mWidth; ++x)
            {
                const uint32_t expected = view(c.mView, source.at(x, y)), got = decoded.at(x, y);
                for (int ch = 0; ch < 4; ++ch)
                {
                    const int error = std::abs(static_cast<int>(channel(expected, ch)) -
                                               static_cast<int>(channel(got, ch)));
                    worst[ch == 3] = std::max(worst[ch == 3], error);
                }
            }
        EXPECT_LE(worst[0], c.mColourTolerance) << caseName(c) << " colour";
        EXPECT_LE(worst[1], c.mAlphaTolerance) << caseName(c) << " alpha";
    }
}

TEST(AssetTexelEncoder, TexelsTheFormatCanHoldComeBackExactly)
{
    // What the processor showed is, by definition, what the format holds:
    // encoding it again must reproduce it texel for texel.
    for (const sFormatCase& c : kFormats)
    {
        const sRgbaImage once = decodeWithGx(encode(c.mImage(), c));
        const sRgbaImage twice = decodeWithGx(encode(once, c));
        EXPECT_EQ(twice.mTexels, once.mTexels) << caseName(c);
    }
}

TEST(AssetTexelEncoder, MipLevelsSitWhereTheProcessorReadsThem)
{
    // Square textures: the processor picks the level from the larger side.
    const sRgbaImage source = makeImage(32, 32, [](uint32_t x, uint32_t y) { return hashOf(x, y, 5); });
    const std::vector<sRgbaImage> chain = buildMipChain(source, 4);
    const sFormatCase rgba8{"RGBA8", nullptr, nullptr, kRgba, 0, 0};
    const sEncodedTexture texture = encode(source, rgba8, 4);
    for (uint32_t level = 1; level < 4; ++level)
        EXPECT_EQ(decodeWithGx(texture, level, true).mTexels, chain[level].mTexels) << "level " << level;

    // Levels below a whole tile: 2 × 2 and 1 × 1 of RGB565 still take a tile each.
    const sFormatCase rgb565{"RGB565", nullptr, nullptr, kOpaque, 0, 0};
    const sRgbaImage opaque =
        makeImage(8, 8, [](uint32_t x, uint32_t y) { return hashOf(x, y, 6) | 0xFF000000u; });
    const sEncodedTexture small = encode(opaque, rgb565, 4);
    const std::vector<sRgbaImage> smallChain = buildMipChain(opaque, 4);
    for (uint32_t level = 1; level < 4; ++level)
    {
        const sRgbaImage decoded = decodeWithGx(small, level, true);
        ASSERT_EQ(decoded.mTexels.size(), smallChain[level].mTexels.size());
        for (size_t i = 0; i < decoded.mTexels.size(); ++i)
            EXPECT_EQ(decoded.mTexels[i], fromRgb565(toRgb565(smallChain[level].mTexels[i])))
                << "level " << level << " texel " << i;
    }
}

TEST(AssetTexelEncoder, SmallerLevelsOfAnIndexedTextureUseTheNearestPaletteColour)
{
    // Three black columns and one white: level 1 has a black texel and one
    // of black and white averaged to grey, which the palette lacks.
    const sRgbaImage stripes =
        makeImage(8, 4, [](uint32_t x, uint32_t) { return x % 4 < 3 ? 0xFF000000u : 0xFFFFFFFFu; });
    const sFormatCase c8{"C8", "RGB5A3", nullptr, kRgba, 0, 0};
    const sEncodedTexture texture = encode(stripes, c8, 2);
    EXPECT_EQ(texture.mPalette.mColours, 2u);
    const sRgbaImage level1 = decodeWithGx(texture, 1, true);
    EXPECT_EQ(level1.at(0, 0), 0xFF000000u);
    for (uint32_t texel : level1.mTexels)
        EXPECT_TRUE(texel == 0xFF000000u || texel == 0xFFFFFFFFu) << std::hex << texel;
}

TEST(AssetTexelEncoder, CompressedBlocksChooseTheirFormByTransparency)
{
    uint32_t texels[16];
    bool used[16];
    for (int i = 0; i < 16; ++i)
    {
        texels[i] = i < 8 ? 0xFF0000FFu : 0xFFFF0000u; // red above blue, opaque
        used[i] = true;
    }
    uint8_t block[8];
    encodeCompressedBlock(texels, used, block);
    const uint16_t c0 = static_cast<uint16_t>(block[0] << 8 | block[1]);
    const uint16_t c1 = static_cast<uint16_t>(block[2] << 8 | block[3]);
    EXPECT_GT(c0, c1) << "an opaque block takes the four-colour form";
    EXPECT_EQ(block[4], block[5]);
    EXPECT_NE(block[4], block[6]);

    texels[0] = 0x00000000u;
    encodeCompressedBlock(texels, used, block);
    EXPECT_LE(static_cast<uint16_t>(block[0] << 8 | block[1]),
              static_cast<uint16_t>(block[2] << 8 | block[3]))
        << "a block with a transparent texel takes the three-colour form";
    EXPECT_EQ(block[4] >> 6, 3) << "the transparent texel takes the fourth code";

    // Texels outside the image do not pull the end points.
    for (int i = 0; i < 16; ++i)
        used[i] = i < 8;
    texels[0] = 0xFF0000FFu;
    encodeCompressedBlock(texels, used, block);
    EXPECT_EQ(block[0] << 8 | block[1], block[2] << 8 | block[3]) << "a one-colour block";
    EXPECT_EQ(fromRgb565(static_cast<uint16_t>(block[0] << 8 | block[1])), 0xFF0000FFu);
}

} // namespace
