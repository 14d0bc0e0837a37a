/*
 * Renders characters 0x20 to 0xFF of a TrueType font with FreeType into one 512×512 sheet of
 * 32-pixel cells, 16 to a row, encodes it as an I4 texture and puts a 288-byte header in front.
 * The header holds the font's rounded metrics, the sheet layout and, from offset 64, one
 * advance-width byte per character, with big-endian numbers. The finished image must come to 288 +
 * 131,072 bytes, which is checked after encoding.
 */
#include "tools/text/rom_font_image.h"

#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tools/asset/encoded_texture.h"

namespace Text
{

namespace
{
constexpr int kCell = 32;
constexpr int kSheet = 512;
constexpr int kPerRow = kSheet / kCell;
constexpr int kFirst = 0x20;
constexpr int kLast = 0xFF;
// 224 characters: 14 rows of 16 cells, and a width table of 224 bytes that ends exactly at the
// header's end (64 + 224 = 288).
constexpr int kCells = kLast - kFirst + 1;
constexpr int kHeaderSize = 288;
constexpr int kWidthTable = 64;
// Four bits a texel: 512 × 512 / 2 = 131,072 bytes.
constexpr int kSheetSize = kSheet * kSheet / 2;

// Big-endian, high byte first; put32 likewise writes the high half first.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value >> 8);
    out[at + 1] = uint8_t(value);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    put16(out, at, value >> 16);
    put16(out, at + 2, value & 0xFFFF);
}
} // namespace

bool renderRomFont(const std::string& fontPath, int pixelSize, std::vector<uint8_t>& image,
                   std::string& error)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        error = "FreeType does not start";
        return false;
    }
    bool done = false;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0)
        error = fontPath + ": no font FreeType can read";
    else if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0)
        error = fontPath + ": no size of " + std::to_string(pixelSize) + " pixels";
    else
    {
        const FT_Size_Metrics& metrics = face->size->metrics;
        // Metrics are 26.6 fixed point; adding 32 before the shift rounds to the nearest pixel,
        // e.g. 1000 (about 15.6 px) becomes 16.
        const int ascent = int((metrics.ascender + 32) >> 6);
        const int descent = int((-metrics.descender + 32) >> 6);
        const int leading = int((metrics.height + 32) >> 6);
        if (ascent + descent > kCell)
            error = "at " + std::to_string(pixelSize) + " pixels the font is taller than a cell of " +
                    std::to_string(kCell);
        else
        {
            Asset::sRgbaImage sheet;
            sheet.mWidth = kSheet;
            sheet.mHeight = kSheet;
            sheet.mTexels.assign(size_t(kSheet) * kSheet, Asset::packRgba(0, 0, 0, 255));
            std::vector<uint8_t> widths(kCells, 0);
            for (int code = kFirst; code <= kLast; ++code)
            {
                // For 'A' (0x41) the cell is 33, so x = 33 % 16 × 32 = 32 and y = 33 / 16 × 32 =
                // 64.
                const int cell = code - kFirst;
                const int cellX = cell % kPerRow * kCell;
                const int cellY = cell / kPerRow * kCell;
                // Codes the font has no glyph for (the C1 controls) stay
                // blank, as wide as a space.
                const bool drawn = FT_Get_Char_Index(face, FT_ULong(code)) != 0 &&
                                   FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER) == 0;
                // Undrawn codes take the space's advance, loaded without rendering, so their width
                // still follows the font; each width is clamped to 1..32 to fit a byte and a cell.
                const int spaceCode = drawn ? code : ' ';
                if (!drawn)
                    FT_Load_Char(face, FT_ULong(spaceCode), FT_LOAD_DEFAULT);
                widths[size_t(cell)] = uint8_t(std::clamp(int((face->glyph->advance.x + 32) >> 6), 1, kCell));
                if (!drawn)
                    continue;
                const FT_Bitmap& bitmap = face->glyph->bitmap;
                for (int y = 0; y < int(bitmap.rows); ++y)
                    for (int x = 0; x < int(bitmap.width); ++x)
                    {
                        const int px = face->glyph->bitmap_left + x;
                        // The baseline sits at row ascent of each cell and bitmap_top is the
                        // bitmap's height above it, so with ascent 16 and bitmap_top 12 the top
                        // row lands on row 4. Texels outside the cell are dropped.
                        const int py = ascent - face->glyph->bitmap_top + y;
                        if (px < 0 || px >= kCell || py < 0 || py >= kCell)
                            continue;
                        // One coverage byte a texel, as FreeType's default rendering gives; it
                        // goes into all three colour channels over a background whose colour
                        // channels are zero.
                        const uint32_t v = bitmap.buffer[y * bitmap.pitch + x];
                        sheet.mTexels[size_t(cellY + py) * kSheet + size_t(cellX + px)] =
                            Asset::packRgba(v, v, v, 255);
                    }
            }
            Asset::sTextureOptions options;
            options.mFormat = Asset::findTexelFormat("I4");
            Asset::sEncodedTexture encoded;
            if (Asset::encodeTexture(sheet, options, encoded, error))
            {
                image.assign(kHeaderSize, 0);
                put16(image, 0, uint32_t(ascent));
                put16(image, 2, uint32_t(descent));
                put16(image, 4, uint32_t(leading));
                put16(image, 6, kCell);
                put16(image, 8, kCell);
                put16(image, 10, 0);
                put16(image, 12, kSheet);
                put16(image, 14, kSheet);
                put16(image, 16, kFirst);
                put16(image, 18, kLast);
                put16(image, 20, kPerRow);
                put16(image, 22, (kCells + kPerRow - 1) / kPerRow);
                put32(image, 24, kHeaderSize);
                put32(image, 28, kSheetSize);
                put16(image, 32, kWidthTable);
                put16(image, 34, '?');
                std::copy(widths.begin(), widths.end(), image.begin() + kWidthTable);
                image.insert(image.end(), encoded.mTexels.begin(), encoded.mTexels.end());
                // Any other size from the encoder is refused, so success always means exactly
                // 131,360 bytes.
                done = image.size() == size_t(kHeaderSize + kSheetSize);
                if (!done)
                    error = "the sheet did not encode to " + std::to_string(kSheetSize) + " bytes";
            }
        }
    }
    // The face exists only when FT_New_Face succeeded; the library is released on every path past
    // its start.
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return done;
}

} // namespace Text
