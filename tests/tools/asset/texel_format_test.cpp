// Level and chain sizes of every format, checked against the graphics
// stand-in's own buffer sizes, and the sizes a texture may have.
#include <gtest/gtest.h>

#include "platform/gx/gx.h"
#include "tools/asset/texel_format.h"

using namespace Asset;

namespace
{

// Each case builds the level list with mipLevels and checks the total twice: once against the
// expected count and once against GXGetTexBufferSize for the same format, sides and level count.
// Every level is rounded up to whole tiles. For example, RGB565 at 8 × 8 with four levels gives
// 128 bytes for 8 × 8, then 32 bytes for each of 4 × 4, 2 × 2 and 1 × 1.
TEST(AssetTexelFormat, ChainSizesCountWholeTilesOfEveryLevel)
{
    struct sCase
    {
        const char* mFormat;
        uint32_t mWidth, mHeight, mLevels;
        uint32_t mBytes;
    } cases[] = {
        {"RGBA8", 32, 32, 3, 5376}, // 4096 + 1024 + 256: one block of 5,376 bytes for three levels
        {"RGB5A3", 64, 32, 3, 5376},
        {"RGB565", 8, 8, 4, 128 + 32 + 32 + 32}, // 2 × 2 and 1 × 1 still take a tile
        {"CMPR", 64, 64, 1, 2048},
        {"CMPR", 16, 16, 5, 128 + 32 + 32 + 32 + 32},
        {"C8", 4, 2, 1, 32},
        {"C4", 16, 16, 2, 128 + 32},
        {"I4", 9, 9, 1, 4 * 32},
        {"I8", 16, 4, 1, 64},
        {"IA4", 8, 8, 1, 64},
        {"IA8", 6, 6, 1, 4 * 32},
        {"C14X2", 4, 4, 3, 3 * 32},
        {"RGBA8", 5, 3, 1, 2 * 64},
        {"RGBA8", 1024, 1024, 11, 5592512}, // every level of the largest texture
    };
    for (const sCase& c : cases)
    {
        const sTexelFormat& format = *findTexelFormat(c.mFormat);
        const std::vector<sMipLevel> levels = mipLevels(format, c.mWidth, c.mHeight, c.mLevels);
        ASSERT_EQ(levels.size(), c.mLevels);
        EXPECT_EQ(chainSize(levels), c.mBytes) << c.mFormat << " " << c.mWidth << "x" << c.mHeight;
        // The graphics call is told that mipmapping is on only when there is more than one level.
        // The sides and level count are narrowed to its 16-bit and 8-bit parameters, and every
        // case here fits those.
        EXPECT_EQ(chainSize(levels),
                  GXGetTexBufferSize(static_cast<uint16_t>(c.mWidth), static_cast<uint16_t>(c.mHeight),
                                     format.mFormat, c.mLevels > 1, static_cast<uint8_t>(c.mLevels)))
            << c.mFormat << " " << c.mWidth << "x" << c.mHeight;
    }
}

TEST(AssetTexelFormat, LevelsFollowEachOtherHalvingDownToOne)
{
    const std::vector<sMipLevel> levels = mipLevels(*findTexelFormat("RGBA8"), 8, 2, 4);
    // RGBA8 8 × 2 halves to 4 × 1, 2 × 1 and 1 × 1, because a side already at 1 stays 1 rather
    // than reaching 0. Each level takes at least one 64-byte tile, and each offset is the sum of
    // the sizes before it: 0, 128, 192, 256.
    const sMipLevel expected[] = {{8, 2, 0, 128}, {4, 1, 128, 64}, {2, 1, 192, 64}, {1, 1, 256, 64}};
    ASSERT_EQ(levels.size(), 4u);
    for (size_t i = 0; i < levels.size(); ++i)
    {
        EXPECT_EQ(levels[i].mWidth, expected[i].mWidth) << i;
        EXPECT_EQ(levels[i].mHeight, expected[i].mHeight) << i;
        EXPECT_EQ(levels[i].mOffset, expected[i].mOffset) << i;
        EXPECT_EQ(levels[i].mSize, expected[i].mSize) << i;
    }
}

// maxMipLevels keeps halving until both sides are 1, so 64 × 32 follows its longer side through
// 64, 32, 16, 8, 4, 2, 1 and gives 7. mipLevelsDownTo stops before any level whose shorter side
// would fall below the minimum, so a minimum of 8 ends at 16 × 8.
TEST(AssetTexelFormat, LevelCountsStopAtOneTexelOrAtTheMinimumSide)
{
    struct sCase
    {
        uint32_t mWidth, mHeight, mMinSide;
        uint32_t mMost, mDownTo;
    } cases[] = {
        {64, 32, 8, 7, 3},  // 64×32, 32×16, 16×8
        {64, 32, 1, 7, 7},  // down to 1 × 1
        {64, 64, 64, 7, 1}, // no level below the first
        {1024, 1024, 1, 11, 11}, {1, 1, 1, 1, 1}, {8, 1, 1, 4, 4},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(maxMipLevels(c.mWidth, c.mHeight), c.mMost) << c.mWidth << "x" << c.mHeight;
        EXPECT_EQ(mipLevelsDownTo(c.mWidth, c.mHeight, c.mMinSide), c.mDownTo)
            << c.mWidth << "x" << c.mHeight << " down to " << c.mMinSide;
    }
}

// A side that is not a power of two passes with one level, as 13 × 7 does, but fails with two, as
// 12 × 8 shows. The level limit follows the longer side, so 8 × 2 may have four levels.
TEST(AssetTexelFormat, SizesOutsideTheProcessorsLimitsAreRefused)
{
    struct sCase
    {
        uint32_t mWidth, mHeight, mLevels;
        const char* mMessage; // null: allowed
    } cases[] = {
        {13, 7, 1, nullptr},
        {1024, 1024, 11, nullptr},
        {8, 2, 4, nullptr},
        {0, 4, 1, "sides must be 1 to 1024"},
        {1025, 1, 1, "sides must be 1 to 1024"},
        {12, 8, 2, "its sides must be powers of two"},
        {8, 8, 5, "has at most 4 levels, not 5"},
        {1024, 1024, 12, "has at most 11 levels, not 12"},
        {8, 8, 0, "at least one level"},
    };
    for (const sCase& c : cases)
    {
        std::string error;
        const bool allowed = checkTextureSize(c.mWidth, c.mHeight, c.mLevels, error);
        EXPECT_EQ(allowed, c.mMessage == nullptr) << c.mWidth << "x" << c.mHeight << ", " << c.mLevels;
        if (c.mMessage != nullptr)
        {
            EXPECT_NE(error.find(c.mMessage), std::string::npos) << error;
        }
    }
}

TEST(AssetTexelFormat, NamesAreFoundWithoutRegardToCase)
{
    ASSERT_NE(findTexelFormat("rgb5a3"), nullptr);
    EXPECT_EQ(findTexelFormat("rgb5a3")->mFormat, GX_TF_RGB5A3);
    // Only whole names match: a name missing its last character and a name with an extra one both
    // give null.
    EXPECT_EQ(findTexelFormat("RGB5A"), nullptr);
    EXPECT_EQ(findTexelFormat("RGB5A3X"), nullptr);
    EXPECT_EQ(findTexelFormat(""), nullptr);
}

} // namespace
