/*
 * Encodes an RGBA image into one texel buffer holding every mip level, plus an optional palette,
 * and renders a text summary of the result. encodeTexture checks the size, builds a palette when
 * the format has a palette limit, lays out the levels, builds the mip chain and encodes each chain
 * image at its level's offset. describeTexture reads the finished texture.
 */
#include "tools/asset/encoded_texture.h"

#include <memory>

#include "tools/asset/mip_chain.h"
#include "tools/asset/texel_encoder.h"

namespace Asset
{

// texture is reset first and filled only by the final move, so a failing call leaves it empty.
// Formats with a palette limit above 0 use RGB5A3 palettes unless options name another palette
// format. A palette error is prefixed with the texel format's name.
bool encodeTexture(const sRgbaImage& image, const sTextureOptions& options, sEncodedTexture& texture,
                   std::string& error)
{
    texture = sEncodedTexture{};
    if (options.mFormat == nullptr)
    {
        error = "no texel format given";
        return false;
    }
    if (!checkTextureSize(image.mWidth, image.mHeight, options.mLevelCount, error))
        return false;
    const sTexelFormat& format = *options.mFormat;
    sEncodedTexture encoded;
    // Stays null for formats without a palette, and encodeLevel then receives null.
    std::unique_ptr<cPaletteIndexer> indexer;
    if (format.mPaletteLimit > 0)
    {
        const sPaletteFormat* paletteFormat =
            options.mPaletteFormat != nullptr ? options.mPaletteFormat : findPaletteFormat("RGB5A3");
        if (!buildPalette(image, *paletteFormat, format.mPaletteLimit, options.mQuantise, encoded.mPalette,
                          error))
        {
            error = std::string(format.mName) + ": " + error;
            return false;
        }
        encoded.mHasPalette = true;
        encoded.mPaletteBytes = paletteBytes(encoded.mPalette);
        indexer = std::make_unique<cPaletteIndexer>(encoded.mPalette);
    }
    encoded.mFormat = &format;
    encoded.mWidth = image.mWidth;
    encoded.mHeight = image.mHeight;
    // mipLevels gives each level's size and offset; chainSize sizes the buffer to hold all of them
    // before any level is encoded into it.
    encoded.mLevels = mipLevels(format, image.mWidth, image.mHeight, options.mLevelCount);
    encoded.mTexels.resize(chainSize(encoded.mLevels));
    const std::vector<sRgbaImage> chain = buildMipChain(image, options.mLevelCount);
    for (size_t i = 0; i < chain.size(); ++i)
        encodeLevel(format, chain[i], indexer.get(), encoded.mTexels.data() + encoded.mLevels[i].mOffset);
    texture = std::move(encoded);
    return true;
}

// Expects a texture filled by encodeTexture, since it reads through mFormat. It writes one summary
// line, one line per level giving size, offset and byte count, and then a palette line when there
// is one.
std::string describeTexture(const sEncodedTexture& texture)
{
    std::string text = std::to_string(texture.mWidth) + " x " + std::to_string(texture.mHeight) + " " +
                       texture.mFormat->mName;
    text += texture.mFormat->mImageFormat == kNoImageFormat
                ? std::string(" (no image-format value)")
                : " (image format " + std::to_string(texture.mFormat->mImageFormat) + ")";
    text += ", " + std::to_string(texture.mLevels.size()) +
            (texture.mLevels.size() == 1 ? " level, " : " levels, ") +
            std::to_string(texture.mTexels.size()) + " bytes\n";
    for (size_t i = 0; i < texture.mLevels.size(); ++i)
    {
        const sMipLevel& level = texture.mLevels[i];
        text += "level " + std::to_string(i) + ": " + std::to_string(level.mWidth) + " x " +
                std::to_string(level.mHeight) + " at " + std::to_string(level.mOffset) + ", " +
                std::to_string(level.mSize) + " bytes\n";
    }
    if (texture.mHasPalette)
        text +=
            std::string("palette: ") + texture.mPalette.mFormat->mName + " (image format " +
            std::to_string(texture.mPalette.mFormat->mImageFormat) + "), " +
            std::to_string(texture.mPalette.mColours) + " colours in " +
            std::to_string(texture.mPalette.mEntries.size()) + " entries, " +
            std::to_string(texture.mPaletteBytes.size()) + " bytes" +
            (texture.mPalette.mFormat->mFormat == GX_TL_RGB5A3 ? ""
                                                               : " (the engine binds RGB5A3 palettes only)") +
            "\n";
    return text;
}

} // namespace Asset
