// The console's texture formats as the asset tool writes them: names, tiling,
// sizes of levels and mip chains, and which sizes a format allows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gx/gx_enum.h"

namespace Asset
{

// The image-format value a texture record stores for a texel format; formats
// without one (I4, IA4, C14X2) can be encoded but not described by a record.
constexpr int32_t kNoImageFormat = -1;

struct sTexelFormat
{
    const char* mName;      // as written on the command line and in summaries
    GXTexFmt mFormat;       // the hardware code
    uint32_t mBlockWidth;   // texels per tile, across
    uint32_t mBlockHeight;  // and down
    uint32_t mBlockBytes;   // bytes per tile
    uint32_t mPaletteLimit; // colours an index can address; 0 for direct formats
    int32_t mImageFormat;   // record value, or kNoImageFormat
};

// Names of formats are matched without regard to case.
bool sameFormatName(std::string_view name, const char* formatName);

// Every format, in hardware-code order.
const std::vector<sTexelFormat>& texelFormats();
// By name, ignoring case; null when there is none.
const sTexelFormat* findTexelFormat(std::string_view name);
const sTexelFormat& texelFormat(GXTexFmt format);

// Whole tiles: a level smaller than a tile still takes one.
uint32_t levelSize(const sTexelFormat& format, uint32_t width, uint32_t height);

struct sMipLevel
{
    uint32_t mWidth;
    uint32_t mHeight;
    uint32_t mOffset; // from the start of the chain
    uint32_t mSize;
};

// Level i is level 0 halved i times, a side never below 1. The levels follow
// each other without gaps, as the graphics processor reads them.
std::vector<sMipLevel> mipLevels(const sTexelFormat& format, uint32_t width, uint32_t height,
                                 uint32_t levelCount);
uint32_t chainSize(const std::vector<sMipLevel>& levels);

// The most levels a width × height texture can have: down to 1 × 1, and no
// more than the processor's 11 (a 1024-texel side).
uint32_t maxMipLevels(uint32_t width, uint32_t height);
// Levels from width × height while the smaller side stays at least minSide
// (at least one level).
uint32_t mipLevelsDownTo(uint32_t width, uint32_t height, uint32_t minSide);

// Sides 1 to 1024; more than one level needs sides that are powers of two and
// at most maxMipLevels levels. False with a message otherwise.
bool checkTextureSize(uint32_t width, uint32_t height, uint32_t levelCount, std::string& error);

} // namespace Asset
