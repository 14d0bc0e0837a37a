// Bitmap font files (services/text/FORMAT.md) as the font tool and the tests
// describe them, and their page textures as a texture group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/asset/rgba_image.h"

namespace Text
{

struct sFontGlyph
{
    uint16_t mCode = 0;
    uint8_t mPage = 0;
    int16_t mRightOverlap = 0;
    int16_t mLeftOverlap = 0;
    uint16_t mTop = 0;
    uint16_t mLeft = 0;
    uint16_t mBottom = 0;
    uint16_t mRight = 0;
    int16_t mXOffset = 0;
    int16_t mYOffset = 0;
};

struct sFontPage
{
    uint32_t mFlags = 0;
    int32_t mShadowX = 0;
    int32_t mShadowY = 0;
    std::string mTexture;
};

struct sFontFile
{
    std::string mName;       // up to 15 characters kept in the header
    uint16_t mPixelSize = 0; // header bytes 16 and 17
    uint16_t mLineHeight = 0;
    uint16_t mWordSpace = 0;
    uint16_t mSpacingCode = 1;
    int16_t mMaxAboveBaseline = 0;
    int16_t mLowestBelowBaseline = 0;
    uint32_t mOverlapRule = 0;
    std::vector<sFontGlyph> mGlyphs; // ascending codes
    std::vector<sFontPage> mPages;
};

std::vector<uint8_t> writeFontFile(const sFontFile& font);

struct sPageImage
{
    std::string mName;
    Asset::sRgbaImage mImage;
};

// The pages as IA8 textures of one group, in the binary object stream. False
// with a message when a page cannot be such a texture.
bool writePageGroup(const std::vector<sPageImage>& pages, std::vector<uint8_t>& group, std::string& error);

} // namespace Text
