/*
 * Describes the texel formats: a table giving each its tile width and height in texels, bytes per
 * tile and palette size, looked up by case-insensitive name or by format code. From it come level
 * sizes rounded up to whole tiles, mip chains laid out level after level with each side halved
 * down to 1, and the limits checkTextureSize applies to sides and level counts.
 */
#include "tools/asset/texel_format.h"

#include <strings.h>

#include <algorithm>

#include "tools/asset/png_reader.h"

namespace Asset
{
namespace
{

// Cap on levels in a chain: a 1024-texel side reaches it exactly, 1024 down to 1 being 11 levels.
constexpr uint32_t kMaxProcessorLevels = 11;

bool isPowerOfTwo(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

bool sameFormatName(std::string_view name, const char* formatName)
{
    // Lengths are compared first so I8 does not match a longer name such as I8X, then case is
    // ignored: rgb565 finds RGB565.
    return name.size() == std::char_traits<char>::length(formatName) &&
           strncasecmp(name.data(), formatName, name.size()) == 0;
}

const std::vector<sTexelFormat>& texelFormats()
{
    // Built once on first use and never changed, so pointers from findTexelFormat stay valid.
    // Every tile holds 32 bytes except RGBA8's 64.
    static const std::vector<sTexelFormat> formats = {
        {"I4", GX_TF_I4, 8, 8, 32, 0, kNoImageFormat},
        {"I8", GX_TF_I8, 8, 4, 32, 0, 1},
        {"IA4", GX_TF_IA4, 8, 4, 32, 0, kNoImageFormat},
        {"IA8", GX_TF_IA8, 4, 4, 32, 0, 3},
        {"RGB565", GX_TF_RGB565, 4, 4, 32, 0, 4},
        {"RGB5A3", GX_TF_RGB5A3, 4, 4, 32, 0, 5},
        {"RGBA8", GX_TF_RGBA8, 4, 4, 64, 0, 6},
        {"C4", GX_TF_C4, 8, 8, 32, 16, 8},
        {"C8", GX_TF_C8, 8, 4, 32, 256, 9},
        {"C14X2", GX_TF_C14X2, 4, 4, 32, 16384, kNoImageFormat},
        {"CMPR", GX_TF_CMPR, 8, 8, 32, 0, 14},
    };
    return formats;
}

const sTexelFormat* findTexelFormat(std::string_view name)
{
    for (const sTexelFormat& format : texelFormats())
        if (sameFormatName(name, format.mName))
            return &format;
    return nullptr;
}

const sTexelFormat& texelFormat(GXTexFmt code)
{
    for (const sTexelFormat& format : texelFormats())
        if (format.mFormat == code)
            return format;
    // An unknown code falls back to the first entry, I4.
    return texelFormats().front();
}

uint32_t levelSize(const sTexelFormat& format, uint32_t width, uint32_t height)
{
    const uint32_t across = (width + format.mBlockWidth - 1) / format.mBlockWidth;
    const uint32_t down = (height + format.mBlockHeight - 1) / format.mBlockHeight;
    // RGB565 at 10 × 10 takes 3 × 3 tiles of 32 bytes, 288 bytes.
    return across * down * format.mBlockBytes;
}

std::vector<sMipLevel> mipLevels(const sTexelFormat& format, uint32_t width, uint32_t height,
                                 uint32_t levelCount)
{
    std::vector<sMipLevel> levels;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        const uint32_t size = levelSize(format, width, height);
        levels.push_back({width, height, offset, size});
        offset += size;
        // Each level follows the last in one buffer and sides floor at 1, so 8 × 2 gives 8 × 2, 4
        // × 1, 2 × 1 and 1 × 1; levelCount is not checked here.
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
    }
    return levels;
}

uint32_t chainSize(const std::vector<sMipLevel>& levels)
{
    return levels.empty() ? 0 : levels.back().mOffset + levels.back().mSize;
}

uint32_t maxMipLevels(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    // One level plus one per halving of the longer side, capped: 512 × 512 gives 10, 1 × 1 gives
    // 1.
    for (uint32_t side = std::max(width, height); side > 1 && levels < kMaxProcessorLevels; side /= 2)
        ++levels;
    return levels;
}

uint32_t mipLevelsDownTo(uint32_t width, uint32_t height, uint32_t minSide)
{
    const uint32_t most = maxMipLevels(width, height);
    uint32_t levels = 1;
    for (; levels < most; ++levels)
    {
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
        // Stops before the first level whose shorter side is under minSide: 64 × 16 with minSide 4
        // keeps 64 × 16, 32 × 8 and 16 × 4, so 3.
        if (std::min(width, height) < minSide)
            break;
    }
    return levels;
}

bool checkTextureSize(uint32_t width, uint32_t height, uint32_t levelCount, std::string& error)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
    {
        error = "a texture of " + size + " texels is not allowed: sides must be 1 to 1024";
        return false;
    }
    if (levelCount == 0)
    {
        error = "a texture needs at least one level";
        return false;
    }
    // Mip chains need power-of-two sides, while a single level may be any allowed size; 512 × 512
    // asking for 12 levels then fails the next check, which allows 10.
    if (levelCount > 1 && (!isPowerOfTwo(width) || !isPowerOfTwo(height)))
    {
        error = "a texture of " + size + " texels cannot have mip levels: its sides must be powers of two";
        return false;
    }
    if (levelCount > maxMipLevels(width, height))
    {
        error = "a texture of " + size + " texels has at most " +
                std::to_string(maxMipLevels(width, height)) + " levels, not " + std::to_string(levelCount);
        return false;
    }
    return true;
}

} // namespace Asset
