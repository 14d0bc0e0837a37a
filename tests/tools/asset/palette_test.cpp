// Palettes from images: entry order and padding, refusal beyond the index's
// reach, and the reduction asked for with quantise.
#include <gtest/gtest.h>

#include "tests/tools/asset/png_test_support.h"
#include "tools/asset/encoded_texture.h"
#include "tools/asset/palette.h"
#include "tools/asset/texel_values.h"

using namespace Asset;
using namespace assettest;

namespace
{

// n distinct opaque colours, each as RGB5A3 holds it, one per texel of a row.
sRgbaImage distinctColours(uint32_t n)
{
    return makeImage(n, 1,
                     [](uint32_t x, uint32_t) { return fromRgb5A3(static_cast<uint16_t>(0x8000 | x)); });
}

TEST(AssetPalette, EntriesFollowFirstAppearanceAndPadToWholeGroups)
{
    const uint32_t red = 0xFF0000FFu, green = 0xFF00FF00u, clear = 0x00000000u;
    const sRgbaImage image = makeImage(4, 2,
                                       [&](uint32_t x, uint32_t y) {
                                           return (x + y) % 3 == 0 ? red : (x + y) % 3 == 1 ? green : clear;
                                       });
    sPalette palette;
    std::string error;
    ASSERT_TRUE(buildPalette(image, *findPaletteFormat("RGB5A3"), 16, false, palette, error)) << error;
    EXPECT_EQ(palette.mColours, 3u);
    ASSERT_EQ(palette.mEntries.size(), 16u);
    EXPECT_EQ(palette.mEntries[0], 0xFC00); // opaque red
    EXPECT_EQ(palette.mEntries[1], 0x83E0); // opaque green
    EXPECT_EQ(palette.mEntries[2], 0x0000); // transparent black
    const std::vector<uint8_t> bytes = paletteBytes(palette);
    ASSERT_EQ(bytes.size(), 32u) << "16 RGB5A3 entries take 32 bytes";
    EXPECT_EQ(bytes[0], 0xFC) << "entries are big-endian";
    EXPECT_EQ(bytes[1], 0x00);

    // 17 colours take two groups of 16.
    ASSERT_TRUE(buildPalette(distinctColours(17), *findPaletteFormat("RGB5A3"), 256, false, palette, error));
    EXPECT_EQ(palette.mEntries.size(), 32u);
}

TEST(AssetPalette, MoreColoursThanTheIndexReachesAreRefused)
{
    struct sCase
    {
        const char* mFormat;
        uint32_t mColours;
        bool mFits;
    } cases[] = {
        {"C4", 16, true}, {"C4", 17, false}, {"C8", 256, true}, {"C8", 257, false}, {"C14X2", 257, true},
    };
    for (const sCase& c : cases)
    {
        sTextureOptions options;
        options.mFormat = findTexelFormat(c.mFormat);
        sEncodedTexture texture;
        std::string error;
        const sRgbaImage image = distinctColours(c.mColours);
        EXPECT_EQ(encodeTexture(image, options, texture, error), c.mFits) << c.mFormat << " " << c.mColours;
        if (!c.mFits)
        {
            EXPECT_NE(error.find("has " + std::to_string(c.mColours) + " colours"), std::string::npos)
                << error;
            EXPECT_NE(error.find("at most " + std::to_string(options.mFormat->mPaletteLimit)),
                      std::string::npos)
                << error;
            EXPECT_TRUE(texture.mTexels.empty());
        }
    }
}

TEST(AssetPalette, ColoursTheEntryFormatStoresAlikeAreOneEntry)
{
    // 32 reds in pairs one step apart; RGB565 keeps five bits of red, so each
    // pair is one entry and 16 entries hold them all.
    const sRgbaImage image = makeImage(
        32, 1, [](uint32_t x, uint32_t) { return packRgba(expandChannel(x / 2, 5) + x % 2, 0, 0, 255); });
    sPalette palette;
    std::string error;
    ASSERT_TRUE(buildPalette(image, *findPaletteFormat("RGB565"), 16, false, palette, error)) << error;
    EXPECT_EQ(palette.mColours, 16u);
}

TEST(AssetPalette, QuantiseKeepsTheMostFrequentColoursAndMapsTheRestToTheNearest)
{
    // 20 colours; the first 16 cover two texels each, the last 4 one each and
    // lie next to colour 0.
    const sRgbaImage image =
        makeImage(36, 1,
                  [](uint32_t x, uint32_t)
                  {
                      if (x < 32)
                          return fromRgb5A3(static_cast<uint16_t>(0x8000 | (x / 2) << 10));
                      return fromRgb5A3(static_cast<uint16_t>(0x8000 | (x - 31)));
                  });
    sPalette palette;
    std::string error;
    EXPECT_FALSE(buildPalette(image, *findPaletteFormat("RGB5A3"), 16, false, palette, error));
    ASSERT_TRUE(buildPalette(image, *findPaletteFormat("RGB5A3"), 16, true, palette, error)) << error;
    ASSERT_EQ(palette.mColours, 16u);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(palette.mEntries[i], 0x8000 | i << 10) << i;
    cPaletteIndexer indexer(palette);
    EXPECT_EQ(indexer.indexOf(image.at(5, 0)), 2u);
    EXPECT_EQ(indexer.indexOf(image.at(33, 0)), 0u) << "a dropped colour takes its nearest entry";
}

} // namespace
