// The 2 × 2 box filter of mip levels.
#include <gtest/gtest.h>

#include "tests/tools/asset/png_test_support.h"
#include "tools/asset/mip_chain.h"

using namespace Asset;
using namespace assettest;

namespace
{

TEST(AssetMipChain, EachTexelIsTheRoundedMeanOfTheTexelsItCovers)
{
    // 2 × 2 texels: channel means 1.5 (rounds up), 2.25 (down), 255, 0.
    const sRgbaImage image = makeImage(2, 2,
                                       [](uint32_t x, uint32_t y)
                                       {
                                           // i runs 0 to 3 across the two rows, so red is 0, 1, 2,
                                           // 3 (sum 6) and green is 1, 1, 1 and 6 (sum 9); the
                                           // expected texel holds those sums divided by four and
                                           // rounded.
                                           const uint32_t i = y * 2 + x;
                                           return packRgba(i, i == 3 ? 6 : 1, 255, 0);
                                       });
    // Halving a 2 × 2 image leaves a single texel covering all four.
    const sRgbaImage half = halveImage(image);
    ASSERT_EQ(half.mWidth, 1u);
    ASSERT_EQ(half.mHeight, 1u);
    EXPECT_EQ(half.mTexels[0], packRgba(2, 2, 255, 0));
}

TEST(AssetMipChain, ASideOfOneStaysOneWhileTheOtherHalves)
{
    // Red runs 0, 10, 20, 30; level 1 averages neighbouring pairs to 5 and 25, and level 2
    // averages those to 15.
    const sRgbaImage row = makeImage(4, 1, [](uint32_t x, uint32_t) { return packRgba(x * 10, 0, 0, 255); });
    // The count includes the source as level 0, so three levels are 4, 2 and 1 wide.
    const std::vector<sRgbaImage> chain = buildMipChain(row, 3);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].mTexels, row.mTexels);
    EXPECT_EQ(chain[1].mWidth, 2u);
    EXPECT_EQ(chain[1].mHeight, 1u);
    EXPECT_EQ(chain[1].mTexels, (std::vector<uint32_t>{packRgba(5, 0, 0, 255), packRgba(25, 0, 0, 255)}));
    EXPECT_EQ(chain[2].mTexels, (std::vector<uint32_t>{packRgba(15, 0, 0, 255)}));

    const sRgbaImage column =
        makeImage(1, 2, [](uint32_t, uint32_t y) { return packRgba(0, y * 100, 0, 255); });
    // Only the height halves here: 0 and 100 average to 50.
    const sRgbaImage half = halveImage(column);
    EXPECT_EQ(half.mTexels, (std::vector<uint32_t>{packRgba(0, 50, 0, 255)}));
}

} // namespace
