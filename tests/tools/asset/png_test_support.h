// PNG files made in memory for the asset tests, in any colour type and bit
// depth libpng writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/asset/rgba_image.h"

namespace assettest
{

struct sPngSpec
{
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    int mColourType = 6; // PNG_COLOR_TYPE_RGB_ALPHA
    int mBitDepth = 8;
    bool mInterlaced = false;
    std::vector<uint8_t> mRows;         // rows as stored (big-endian samples), top first
    std::vector<uint8_t> mPalette;      // RGB triples, for the palette type
    std::vector<uint8_t> mTransparency; // tRNS: alpha per palette entry
};

std::vector<uint8_t> encodePng(const sPngSpec& spec);
// An 8-bit RGBA PNG of the image.
std::vector<uint8_t> encodePng(const Asset::sRgbaImage& image);

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

// A width × height image whose texels come from f(x, y).
template <typename F> Asset::sRgbaImage makeImage(uint32_t width, uint32_t height, F f)
{
    Asset::sRgbaImage image;
    image.mWidth = width;
    image.mHeight = height;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.mTexels.push_back(f(x, y));
    return image;
}

} // namespace assettest
