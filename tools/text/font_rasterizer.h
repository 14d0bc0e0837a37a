// Bitmap fonts rendered from a TrueType font through FreeType: each
// character anti-aliased at one pixel size into pages of white texels whose
// alpha is the coverage (IA8 textures), its box as wide as its advance so
// that glyphs set one after another are spaced as the font spaces them; the
// font's kerning pairs as a kerning script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/text/font_file.h"

namespace Text
{

struct sRasterOptions
{
    std::string mFontPath;
    std::string mName; // file and texture names
    int mPixelSize = 20;
    int mPageSize = 256;          // square pages
    std::vector<uint32_t> mCodes; // ascending, below 0x10000
    bool mShadow = false;
    int mShadowX = 2;
    int mShadowY = 2;
};

struct sKerningPair
{
    uint16_t mFirst;
    uint16_t mSecond;
    int mPixels;
};

struct sRasterizedFont
{
    sFontFile mFile;
    std::vector<sPageImage> mPages;
    // Pairs of characters below U+0100 among the first 255 of the font.
    std::vector<sKerningPair> mKerning;
};

// The default character set: printable Latin-1 and a few punctuation marks
// the game's texts use.
std::vector<uint32_t> defaultCodes();
// "21-7E,A1-FF,2026" to codes; false on a malformed list or a code above FFFF.
bool parseCodes(const std::string& list, std::vector<uint32_t>& codes);

// False with a message when the font cannot be read or a glyph does not fit
// a page.
bool rasterizeFont(const sRasterOptions& options, sRasterizedFont& font, std::string& error);
// `kerningSpecialCases = { ... }`, one pair a line, keys as Lua strings.
std::string kerningScript(const sRasterizedFont& font);

// The SHA-256 of a file as lower-case hex; empty when it cannot be read.
std::string fileChecksum(const std::string& path);

} // namespace Text
