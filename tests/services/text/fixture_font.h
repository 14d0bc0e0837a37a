// A font built by the tests: printable ASCII as solid 4 × 8 blocks in one
// 512 × 8 page of white texels (clear between the blocks), loaded from a
// texture group written to the test disc. Glyph c sits at texel column
// (c - 32) × 5, so a drawn sprite's texture coordinate names its character;
// the helpers below read the draw interface's log back as text.
#pragma once

#include <string>
#include <vector>

#include "render/draw/draw_interface.h"
#include "services/text/bitmap_font.h"
#include "tools/text/font_file.h"

class cHcTextureGroup;

namespace fixture_font
{

constexpr int kGlyphWidth = 4;
constexpr int kGlyphHeight = 8;
constexpr int kPitch = 5; // glyph width plus the one pixel of spacing
constexpr int kLineHeight = 10;
constexpr int kWordSpace = 3;
constexpr int kPageWidth = 512;

// The description: spacing code 2 (one pixel after each glyph), maximum
// height 8 above the baseline, 2 below; page texture `texture`.
Text::sFontFile blocks(const std::string& texture);

// The blocks' page: white blocks on clear texels.
Text::sPageImage pageImage(const std::string& texture);

// Writes "fonts/<name>.TgWii" (the blocks' page, named `texture`) to the
// test disc and loads it; null when it did not load.
cHcTextureGroup* loadPage(const std::string& name, const std::string& texture);

// One glyph sprite of the draw log.
struct sDrawnGlyph
{
    char mCode;
    float mX; // the pen's x
    float mBaseline;
    float mWidth;
    float mHeight;
    cHcColour mColour;
};

// The plain glyph sprites drawn with the page texture, in order.
std::vector<sDrawnGlyph> drawnGlyphs(const cHcDrawInterface& draw, const char* texture);

// Glyphs one pitch apart on one baseline joined into words.
struct sDrawnWord
{
    std::string mText;
    float mX;
    float mBaseline;
};
std::vector<sDrawnWord> drawnWords(const std::vector<sDrawnGlyph>& glyphs);
std::string joined(const std::vector<sDrawnWord>& words);

} // namespace fixture_font
