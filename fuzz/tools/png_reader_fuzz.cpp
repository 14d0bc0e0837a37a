// libFuzzer target: arbitrary bytes read as a PNG by the asset tool's reader,
// and an image it accepts encoded in one of the texel formats (picked by the
// input's size) with its mip levels. A damaged file must be refused with a
// message, never crash, hang or allocate without bound.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/asset/encoded_texture.h"
#include "tools/asset/png_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Asset::sRgbaImage image;
    std::string error;
    if (!Asset::readPng(data, size, image, error))
    {
        if (error.empty() || !image.mTexels.empty())
            std::abort();
        return 0;
    }
    if (image.mTexels.size() != static_cast<size_t>(image.mWidth) * image.mHeight)
        std::abort();
    // Encoding is linear in the texels; large images only slow the run down.
    if (image.mTexels.size() > 64 * 64)
        return 0;
    const auto& formats = Asset::texelFormats();
    Asset::sTextureOptions options;
    options.mFormat = &formats[size % formats.size()];
    options.mLevelCount = Asset::maxMipLevels(image.mWidth, image.mHeight);
    options.mQuantise = true;
    Asset::sEncodedTexture texture;
    if (!Asset::encodeTexture(image, options, texture, error))
    {
        // Only sides that are not powers of two stop a chain; one level always encodes.
        options.mLevelCount = 1;
        if (!Asset::encodeTexture(image, options, texture, error))
            std::abort();
    }
    if (texture.mTexels.size() != Asset::chainSize(texture.mLevels))
        std::abort();
    return 0;
}
