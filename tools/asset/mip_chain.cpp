/*
 * Builds mip chains by repeated halving: buildMipChain halves the last image in the chain each
 * time, so every level comes from the level just above it, and halveImage averages the block each
 * texel covers, each channel on its own.
 */
#include "tools/asset/mip_chain.h"

#include <algorithm>

namespace Asset
{

sRgbaImage halveImage(const sRgbaImage& image)
{
    sRgbaImage half;
    half.mWidth = std::max(image.mWidth / 2, 1u);
    half.mHeight = std::max(image.mHeight / 2, 1u);
    half.mTexels.resize(static_cast<size_t>(half.mWidth) * half.mHeight);
    // A side of 1 cannot be halved, so the block spans one texel on that axis; a 4 × 1 image gives
    // 2 × 1 from pairs, with count 2.
    const uint32_t spanX = image.mWidth > 1 ? 2 : 1;
    const uint32_t spanY = image.mHeight > 1 ? 2 : 1;
    const uint32_t count = spanX * spanY;
    for (uint32_t y = 0; y < half.mHeight; ++y)
        for (uint32_t x = 0; x < half.mWidth; ++x)
        {
            uint32_t sum[4] = {};
            for (uint32_t dy = 0; dy < spanY; ++dy)
                for (uint32_t dx = 0; dx < spanX; ++dx)
                {
                    const uint32_t texel = image.at(x * spanX + dx, y * spanY + dy);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += channel(texel, c);
                }
            // Adding count / 2 before dividing rounds to the nearest value: channel values 1 and 2
            // over count 2 give (3 + 1) / 2 = 2.
            half.mTexels[static_cast<size_t>(y) * half.mWidth + x] =
                packRgba((sum[0] + count / 2) / count, (sum[1] + count / 2) / count,
                         (sum[2] + count / 2) / count, (sum[3] + count / 2) / count);
        }
    return half;
}

std::vector<sRgbaImage> buildMipChain(const sRgbaImage& image, uint32_t levelCount)
{
    std::vector<sRgbaImage> chain;
    // Zero levels give an empty chain; a count of 1 gives only a copy of the image.
    if (levelCount == 0)
        return chain;
    chain.push_back(image);
    while (chain.size() < levelCount)
        chain.push_back(halveImage(chain.back()));
    return chain;
}

} // namespace Asset
