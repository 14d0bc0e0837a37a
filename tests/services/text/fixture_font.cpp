/*
 * Builds the block font for the text tests, writes its page to the test disc as a texture group,
 * and reads the draw interface's log back as characters and words. blocks and pageImage must use
 * the same layout constants, or a glyph's left edge would miss its white columns. drawnGlyphs
 * turns a sprite's texture coordinate back into a code. drawnWords then joins glyphs one pitch
 * apart on one baseline, so a test can compare what was drawn with a plain string.
 */
#include "tests/services/text/fixture_font.h"

#include <cmath>

#include "foundation/memory/memory_config.h"
#include "render/textures/texture.h"
#include "tests/foundation/file_test_environment.h"

namespace fixture_font
{

Text::sFontFile blocks(const std::string& texture)
{
    Text::sFontFile font;
    font.mName = "blocks";
    font.mLineHeight = kLineHeight;
    font.mWordSpace = kWordSpace;
    font.mSpacingCode = 2;
    font.mMaxAboveBaseline = 8;
    font.mLowestBelowBaseline = 2;
    // Codes 33 to 126 give 94 glyphs, and space (32) gets none. 'A' (65) spans columns 165 to 169,
    // and the last glyph, 126, ends at 474, inside the 512-wide page.
    for (int code = 33; code < 127; ++code)
    {
        Text::sFontGlyph glyph;
        glyph.mCode = uint16_t(code);
        glyph.mLeft = uint16_t((code - 32) * kPitch);
        glyph.mRight = uint16_t(glyph.mLeft + kGlyphWidth);
        glyph.mBottom = kGlyphHeight;
        font.mGlyphs.push_back(glyph);
    }
    font.mPages.push_back({0, 0, 0, texture});
    return font;
}

Text::sPageImage pageImage(const std::string& texture)
{
    Text::sPageImage page;
    page.mName = texture;
    page.mImage.mWidth = kPageWidth;
    page.mImage.mHeight = kGlyphHeight;
    // Zero texels are the clear gaps; only each glyph's four columns are filled, on all eight
    // rows.
    page.mImage.mTexels.assign(size_t(kPageWidth) * kGlyphHeight, 0);
    for (int code = 33; code < 127; ++code)
        for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < kGlyphWidth; ++x)
                page.mImage.mTexels[size_t(y) * kPageWidth + size_t((code - 32) * kPitch + x)] =
                    Asset::packRgba(255, 255, 255, 255);
    return page;
}

cHcTextureGroup* loadPage(const std::string& name, const std::string& texture)
{
    std::vector<uint8_t> group;
    std::string error;
    if (!Text::writePageGroup({pageImage(texture)}, group, error))
    {
        ADD_FAILURE() << error;
        return nullptr;
    }
    cFileTestEnvironment::get().writeDiscFile("fonts/" + name + ".TgWii", group);
    return cHcTexture::loadGroup(cFxString<char>(("@app:fonts/" + name).c_str()), gHcMainMemory, false);
}

std::vector<sDrawnGlyph> drawnGlyphs(const cHcDrawInterface& draw, const char* texture)
{
    const cHcTexture* page = cHcTexture::find(cFxName<char>(texture));
    std::vector<sDrawnGlyph> glyphs;
    for (const sHcDrawRecord& record : draw.getRecords())
    {
        if (record.mCall != eHcDrawCall::drawSprite || page == nullptr || record.mObject != page)
            continue;
        // A sprite at U = 165/512 gives left 165, so the code is 32 + 165 / 5 = 65, 'A'.
        const int left = int(std::lround(record.mUV0.mU * kPageWidth));
        sDrawnGlyph glyph;
        glyph.mCode = char(32 + left / kPitch);
        glyph.mX = record.mRect.mTopLeft.mX - 0.5f;
        glyph.mBaseline = record.mRect.mTopLeft.mY - 0.5f + float(kGlyphHeight);
        glyph.mWidth = record.mRect.mSize.mX;
        glyph.mHeight = record.mRect.mSize.mY;
        glyph.mColour = record.mColour;
        glyphs.push_back(glyph);
    }
    return glyphs;
}

std::vector<sDrawnWord> drawnWords(const std::vector<sDrawnGlyph>& glyphs)
{
    std::vector<sDrawnWord> words;
    float nextX = 0.0f;
    for (const sDrawnGlyph& glyph : glyphs)
    {
        // Glyphs at x 0, 5 and 13 on one baseline make two words: 5 is the expected 0 + 5, but 13
        // is not 10.
        if (words.empty() || glyph.mBaseline != words.back().mBaseline || glyph.mX != nextX)
            words.push_back({"", glyph.mX, glyph.mBaseline});
        words.back().mText.push_back(glyph.mCode);
        nextX = glyph.mX + float(kPitch);
    }
    return words;
}

std::string joined(const std::vector<sDrawnWord>& words)
{
    std::string text;
    for (const sDrawnWord& word : words)
        text += (text.empty() ? "" : " ") + word.mText;
    return text;
}

} // namespace fixture_font
