// An image encoded as a texture: the whole mip chain in one block of texels,
// as a texture record carries it, with the palette of the colour-index
// formats. This is what the asset tool writes, raw or into texture records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/asset/palette.h"
#include "tools/asset/rgba_image.h"
#include "tools/asset/texel_format.h"

namespace Asset
{

struct sTextureOptions
{
    const sTexelFormat* mFormat = nullptr;
    uint32_t mLevelCount = 1;
    // For the colour-index formats; RGB5A3 is the one the engine binds.
    const sPaletteFormat* mPaletteFormat = nullptr;
    // Reduce an image with more colours than the index can address instead of refusing it.
    bool mQuantise = false;
};

struct sEncodedTexture
{
    const sTexelFormat* mFormat = nullptr;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    std::vector<sMipLevel> mLevels;
    std::vector<uint8_t> mTexels; // chainSize(mLevels) bytes, level 0 first
    bool mHasPalette = false;
    sPalette mPalette;
    std::vector<uint8_t> mPaletteBytes;
};

// Encodes the image with its mip levels (2 × 2 box filter from level 0). The
// palette comes from level 0; smaller levels use its nearest entries. False
// with a message when the size, the level count or the colours do not fit the
// format; texture is then left empty.
bool encodeTexture(const sRgbaImage& image, const sTextureOptions& options, sEncodedTexture& texture,
                   std::string& error);

// A few lines for people: size, format, levels with their offsets and sizes,
// the palette.
std::string describeTexture(const sEncodedTexture& texture);

} // namespace Asset
