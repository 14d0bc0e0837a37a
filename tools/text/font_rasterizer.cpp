/*
 * Renders chosen character codes from a font that FreeType can read, at one pixel size, and packs
 * them into square pages for the bitmap font file. rasterizeFont opens the face through cFace and
 * renders each code with renderGlyph into a box that covers both the ink and the advance. It
 * places the boxes in rows on white, transparent pages and records each glyph's rectangle, then
 * asks FreeType for kerning between glyphs. parseCodes and defaultCodes turn hexadecimal lists
 * into sorted sets of unique codes. kerningScript writes the kerning pairs as a Lua table, and
 * fileChecksum hashes a file with the SHA-256 class below.
 */
#include "tools/text/font_rasterizer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tools/text/output_files.h"

namespace Text
{

namespace
{

// One rendered glyph before it is placed on a page.
struct sBitmap
{
    uint32_t mCode = 0;
    // Never above 0, because the box starts at the pen or at the ink, whichever is further left.
    int mBoxLeft = 0; // relative to the pen
    int mBoxWidth = 0;
    int mHeight = 0;
    // The offset of the first inked column inside the box.
    int mBitmapLeft = 0; // within the box
    // How many rows of the glyph lie below the baseline.
    int mYOffset = 0;
    std::vector<uint8_t> mCoverage; // mBoxWidth × mHeight
};

// Owns one FreeType library and one face. Each failing step of open just returns, and the
// destructor frees whatever was made, the face before the library it belongs to.
class cFace
{
public:
    ~cFace()
    {
        if (mFace != nullptr)
            FT_Done_Face(mFace);
        if (mLibrary != nullptr)
            FT_Done_FreeType(mLibrary);
    }

    bool open(const std::string& path, int pixelSize, std::string& error)
    {
        if (FT_Init_FreeType(&mLibrary) != 0)
        {
            error = "FreeType does not start";
            return false;
        }
        if (FT_New_Face(mLibrary, path.c_str(), 0, &mFace) != 0)
        {
            error = path + ": no font FreeType can read";
            return false;
        }
        // A width of 0 tells FreeType to use the height for the width as well.
        if (FT_Set_Pixel_Sizes(mFace, 0, FT_UInt(pixelSize)) != 0)
        {
            error = path + ": no size of " + std::to_string(pixelSize) + " pixels";
            return false;
        }
        return true;
    }

    FT_Face mFace = nullptr;

private:
    FT_Library mLibrary = nullptr;
};

// Loads and renders the glyph in one call, then copies its coverage into a box that spans both the
// ink and the advance. Columns that the ink does not reach stay 0.
bool renderGlyph(FT_Face face, uint32_t code, sBitmap& glyph, std::string& error)
{
    if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
    {
        error = "the glyph of U+" + std::to_string(code) + " does not render";
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // advance.x is in 1/64 pixel. Adding 32 before shifting rounds to the nearest pixel, so 600
    // becomes 632 >> 6 = 9.
    const int advance = int((slot->advance.x + 32) >> 6);
    // For example, with an advance of 8, bitmap_left of -1 and a bitmap 6 wide, the box runs from
    // -1 to max(8, 5) = 8. That gives mBoxWidth 9 and mBitmapLeft 0.
    const int left = std::min(0, slot->bitmap_left);
    const int right = std::max(advance, slot->bitmap_left + int(bitmap.width));
    glyph.mCode = code;
    glyph.mBoxLeft = left;
    glyph.mBoxWidth = right - left;
    glyph.mHeight = int(bitmap.rows);
    glyph.mBitmapLeft = slot->bitmap_left - left;
    // bitmap_top is the distance from the baseline up to the top row, so 10 rows with a top of 8
    // leave 2 rows below the baseline.
    glyph.mYOffset = int(bitmap.rows) - slot->bitmap_top;
    glyph.mCoverage.assign(size_t(glyph.mBoxWidth) * size_t(glyph.mHeight), 0);
    // Reads one byte per pixel, with rows `pitch` bytes apart in FreeType's buffer.
    for (int y = 0; y < glyph.mHeight; ++y)
        for (int x = 0; x < int(bitmap.width); ++x)
            glyph.mCoverage[size_t(y) * size_t(glyph.mBoxWidth) + size_t(glyph.mBitmapLeft + x)] =
                bitmap.buffer[y * bitmap.pitch + x];
    return true;
}

// White texels with alpha 0, so only the glyph coverage written into alpha shows.
Asset::sRgbaImage emptyPage(int size)
{
    Asset::sRgbaImage page;
    page.mWidth = uint32_t(size);
    page.mHeight = uint32_t(size);
    page.mTexels.assign(size_t(size) * size_t(size), Asset::packRgba(255, 255, 255, 0));
    return page;
}

// Builds a Lua key such as ["AB"]. Printable ASCII other than quote and backslash is kept as it
// is, and any other code is written as a backslash and its decimal value, so 'A' followed by 233
// gives ["A\233"].
std::string luaKey(uint16_t first, uint16_t second)
{
    std::string key = "[\"";
    for (uint16_t c : {first, second})
    {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            key.push_back(char(c));
        else
            key += "\\" + std::to_string(c);
    }
    return key + "\"]";
}

// SHA-256 (FIPS 180-4).
class cSha256
{
public:
    // Feeds bytes in any number of calls and compresses each full 64-byte block as it fills.
    void add(const uint8_t* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            mBlock[mBlockSize++] = data[i];
            if (mBlockSize == 64)
                compress();
        }
        mLength += size;
    }

    std::string finish()
    {
        // The bit count is taken before padding, because the padding below also goes through add
        // and increases mLength.
        const uint64_t bits = mLength * 8;
        const uint8_t one = 0x80;
        add(&one, 1);
        const uint8_t zero = 0;
        // Pads to 56 bytes within a block, leaving 8 for the length. After a 60-byte message, the
        // 0x80 lands at byte 60, zeros fill the block up to 64 and compress it, and then 56 more
        // zeros follow.
        while (mBlockSize != 56)
            add(&zero, 1);
        // The length goes in most significant byte first. Its last byte fills the block, so the
        // final compress runs here.
        for (int shift = 56; shift >= 0; shift -= 8)
        {
            const uint8_t byte = uint8_t(bits >> shift);
            add(&byte, 1);
        }
        std::string hex;
        // Eight words of 8 lowercase hex digits each give 64 characters.
        for (uint32_t word : mState)
        {
            char text[9];
            std::snprintf(text, sizeof text, "%08x", word);
            hex += text;
        }
        return hex;
    }

private:
    // Rotates right. The shift counts used here run from 2 to 25, so 32 - n never reaches 32.
    static uint32_t rotate(uint32_t x, int n) { return x >> n | x << (32 - n); }

    void compress()
    {
        static const uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
        };
        uint32_t w[64];
        // The first 16 schedule words are read big-endian from the block, and the other 48 are
        // derived from earlier words.
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(mBlock[4 * i]) << 24 | uint32_t(mBlock[4 * i + 1]) << 16 |
                   uint32_t(mBlock[4 * i + 2]) << 8 | mBlock[4 * i + 3];
        for (int i = 16; i < 64; ++i)
        {
            const uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a[8];
        std::copy(std::begin(mState), std::end(mState), a);
        for (int i = 0; i < 64; ++i)
        {
            const uint32_t s1 = rotate(a[4], 6) ^ rotate(a[4], 11) ^ rotate(a[4], 25);
            const uint32_t choice = (a[4] & a[5]) ^ (~a[4] & a[6]);
            const uint32_t t1 = a[7] + s1 + choice + k[i] + w[i];
            const uint32_t s0 = rotate(a[0], 2) ^ rotate(a[0], 13) ^ rotate(a[0], 22);
            const uint32_t majority = (a[0] & a[1]) ^ (a[0] & a[2]) ^ (a[1] & a[2]);
            const uint32_t t2 = s0 + majority;
            // Shifts the eight working words down one place per round. The old fourth word now
            // sits in a[4] and gets t1 added, while a[0] takes t1 + t2.
            for (int j = 7; j > 0; --j)
                a[j] = a[j - 1];
            a[4] += t1;
            a[0] = t1 + t2;
        }
        for (int i = 0; i < 8; ++i)
            mState[i] += a[i];
        mBlockSize = 0;
    }

    uint32_t mState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t mBlock[64] = {};
    size_t mBlockSize = 0;
    uint64_t mLength = 0;
};

} // namespace

// Printable ASCII from 0x21 (so space is left out), A1 to FF, and eight single codes above 0xFF.
std::vector<uint32_t> defaultCodes()
{
    std::vector<uint32_t> codes;
    parseCodes("21-7E,A1-FF,2013,2014,2018,2019,201C,201D,2026,20AC", codes);
    return codes;
}

// Reads comma-separated hexadecimal codes or FIRST-LAST ranges. "41-43,42" gives 41, 42, 43, and a
// trailing comma is accepted. A malformed item returns false at once, possibly with earlier items
// already in `codes`. An empty list, or one that yields no codes, also gives false.
bool parseCodes(const std::string& list, std::vector<uint32_t>& codes)
{
    codes.clear();
    size_t at = 0;
    while (at < list.size())
    {
        size_t end = list.find(',', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(at, end - at);
        const size_t dash = item.find('-');
        unsigned long first = 0;
        unsigned long last = 0;
        char* stop = nullptr;
        first = std::strtoul(item.c_str(), &stop, 16);
        // The first number has to end exactly at the dash when there is one, and at the item's end
        // otherwise, so "41x" and an empty item between two commas are rejected.
        if (stop == item.c_str() ||
            (dash == std::string::npos ? *stop != '\0' : size_t(stop - item.c_str()) != dash))
            return false;
        last = first;
        if (dash != std::string::npos)
        {
            const char* tail = item.c_str() + dash + 1;
            last = std::strtoul(tail, &stop, 16);
            if (stop == tail || *stop != '\0')
                return false;
        }
        // Reversed ranges and codes above 0xFFFF are refused, since glyph codes are stored in 16
        // bits.
        if (last < first || last > 0xFFFF)
            return false;
        for (unsigned long code = first; code <= last; ++code)
            codes.push_back(uint32_t(code));
        at = end + 1;
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return !codes.empty();
}

// The steps are: open the face, take the metrics, render the codes the font has, place them on
// pages, then gather kerning. Any failure returns false with a message, and `font` may then hold
// partial results.
bool rasterizeFont(const sRasterOptions& options, sRasterizedFont& font, std::string& error)
{
    cFace face;
    if (!face.open(options.mFontPath, options.mPixelSize, error))
        return false;
    const FT_Size_Metrics& metrics = face.mFace->size->metrics;
    font = sRasterizedFont();
    sFontFile& file = font.mFile;
    file.mName = options.mName;
    file.mPixelSize = uint16_t(options.mPixelSize);
    // FreeType size metrics are in 1/64 pixel, so each one is rounded to the nearest pixel.
    file.mLineHeight = uint16_t((metrics.height + 32) >> 6);
    file.mMaxAboveBaseline = int16_t((metrics.ascender + 32) >> 6);
    // FreeType gives the descender as a negative number. It is negated here to give the depth
    // below the baseline as a positive value.
    file.mLowestBelowBaseline = int16_t((-metrics.descender + 32) >> 6);
    file.mSpacingCode = 1;
    // The word space is the advance of the space character. It stays 0 if the space cannot be
    // loaded.
    if (FT_Load_Char(face.mFace, ' ', FT_LOAD_DEFAULT) == 0)
        file.mWordSpace = uint16_t((face.mFace->glyph->advance.x + 32) >> 6);

    // Characters the font lacks are left out.
    std::vector<sBitmap> glyphs;
    for (uint32_t code : options.mCodes)
    {
        // Index 0 means the font has no glyph for this code.
        if (FT_Get_Char_Index(face.mFace, code) == 0)
            continue;
        sBitmap glyph;
        if (!renderGlyph(face.mFace, code, glyph, error))
            return false;
        // Rejects a glyph that could not fit on an empty page even with the one-texel gap.
        if (glyph.mBoxWidth + 1 > options.mPageSize || glyph.mHeight + 1 > options.mPageSize)
        {
            error = "the glyph of U+" + std::to_string(code) + " is larger than a page";
            return false;
        }
        glyphs.push_back(std::move(glyph));
    }

    // Rows of glyphs, one clear texel between neighbours, so that filtering
    // never reaches another glyph.
    int x = 1;
    int y = 1;
    int rowHeight = 0;
    for (const sBitmap& glyph : glyphs)
    {
        // With a page 64 wide and glyphs 10 wide, boxes start at x = 1, 12, 23, 34 and 45. The
        // next one would need 56 + 10 + 1 = 67 > 64, so it starts a new row below the tallest
        // glyph of the row plus a gap.
        if (x + glyph.mBoxWidth + 1 > options.mPageSize)
        {
            x = 1;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        // Starts a page when there is none yet or when the row would run off the bottom. Pages are
        // named NAME_page0, NAME_page1 and so on, and a page record gets flags 1 and the shadow
        // offsets only when mShadow is set.
        if (font.mPages.empty() || y + glyph.mHeight + 1 > options.mPageSize)
        {
            sPageImage page;
            page.mName = options.mName + "_page" + std::to_string(font.mPages.size());
            page.mImage = emptyPage(options.mPageSize);
            font.mPages.push_back(std::move(page));
            file.mPages.push_back({options.mShadow ? 1u : 0u, options.mShadow ? options.mShadowX : 0,
                                   options.mShadow ? options.mShadowY : 0, font.mPages.back().mName});
            x = 1;
            y = 1;
            rowHeight = 0;
        }
        Asset::sRgbaImage& page = font.mPages.back().mImage;
        // Each texel is white with the glyph's coverage as alpha.
        for (int gy = 0; gy < glyph.mHeight; ++gy)
            for (int gx = 0; gx < glyph.mBoxWidth; ++gx)
                page.mTexels[size_t(y + gy) * page.mWidth + size_t(x + gx)] = Asset::packRgba(
                    255, 255, 255, glyph.mCoverage[size_t(gy) * size_t(glyph.mBoxWidth) + size_t(gx)]);
        sFontGlyph record;
        record.mCode = uint16_t(glyph.mCode);
        // The check after this loop rejects fonts that need more than 255 pages.
        record.mPage = uint8_t(font.mPages.size() - 1);
        // Top and left are the first texel of the box, and bottom and right are one past its last.
        record.mTop = uint16_t(y);
        record.mLeft = uint16_t(x);
        record.mBottom = uint16_t(y + glyph.mHeight);
        record.mRight = uint16_t(x + glyph.mBoxWidth);
        record.mXOffset = int16_t(glyph.mBoxLeft);
        record.mYOffset = int16_t(glyph.mYOffset);
        file.mGlyphs.push_back(record);
        x += glyph.mBoxWidth + 1;
        rowHeight = std::max(rowHeight, glyph.mHeight);
    }
    if (font.mPages.size() > 255)
    {
        error = "the characters need more than 255 pages";
        return false;
    }

    if (FT_HAS_KERNING(face.mFace))
    {
        // Only the first 255 glyph records are paired, and only pairs whose codes are both at most
        // 0xFF.
        const size_t kernable = std::min<size_t>(file.mGlyphs.size(), 255);
        for (size_t a = 0; a < kernable; ++a)
            for (size_t b = 0; b < kernable; ++b)
            {
                const uint16_t first = file.mGlyphs[a].mCode;
                const uint16_t second = file.mGlyphs[b].mCode;
                if (first > 0xFF || second > 0xFF)
                    continue;
                FT_Vector delta;
                if (FT_Get_Kerning(face.mFace, FT_Get_Char_Index(face.mFace, first),
                                   FT_Get_Char_Index(face.mFace, second), FT_KERNING_DEFAULT, &delta) != 0)
                    continue;
                // Rounds 1/64 pixels to the nearest pixel, halves away from zero: -96 becomes -128
                // / 64 = -2, and 96 becomes 2.
                const int pixels = int((delta.x + (delta.x >= 0 ? 32 : -32)) / 64);
                if (pixels != 0)
                    font.mKerning.push_back({first, second, std::clamp(pixels, -128, 127)});
            }
    }
    return true;
}

// Produces Lua source that sets the global kerningSpecialCases to a table from two-character keys
// to pixel offsets, in the order of mKerning.
std::string kerningScript(const sRasterizedFont& font)
{
    std::string script = "-- Kerning of the font " + font.mFile.mName +
                         ": pixels added between two characters. Written by font_tool.\n"
                         "kerningSpecialCases = {\n";
    for (const sKerningPair& pair : font.mKerning)
        script += "    " + luaKey(pair.mFirst, pair.mSecond) + " = " + std::to_string(pair.mPixels) + ",\n";
    return script + "}\n";
}

// An empty string when the file cannot be read; otherwise the 64 hex digits of its SHA-256.
std::string fileChecksum(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes))
        return "";
    cSha256 sha;
    sha.add(bytes.data(), bytes.size());
    return sha.finish();
}

} // namespace Text
