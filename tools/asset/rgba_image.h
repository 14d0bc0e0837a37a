// An image as the asset tool reads it: 8-bit RGBA texels in rows, top row
// first, each packed as red | green << 8 | blue << 16 | alpha << 24 (the
// packing the graphics stand-in decodes into).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Asset
{

struct sRgbaImage
{
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    std::vector<uint32_t> mTexels; // mWidth × mHeight

    uint32_t at(uint32_t x, uint32_t y) const { return mTexels[static_cast<size_t>(y) * mWidth + x]; }
};

constexpr uint32_t packRgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | g << 8 | b << 16 | a << 24;
}

constexpr uint32_t channel(uint32_t texel, int index)
{
    return (texel >> (8 * index)) & 255;
}

} // namespace Asset
