/*
 * Turns a font description into the bitmap font file's bytes, and page images into one texture
 * group in the binary object stream. writeFontFile writes every number least significant byte
 * first: a 36-byte header, a 20-byte record per glyph, a 12-byte record per page, then each page's
 * texture name. writePageGroup encodes each page image as an IA8 texture, writes the group as XML
 * and converts that XML to binary. Glyph records refer to pages by their index in mPages.
 */
#include "tools/text/font_file.h"

#include "tools/asset/encoded_texture.h"
#include "tools/asset/texture_group_writer.h"

namespace Text
{

namespace
{
// Only the low 16 bits are kept, low byte first.
void put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// The low half goes first, so 0x12345678 is written as 78 56 34 12.
void put32(std::vector<uint8_t>& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
} // namespace

std::vector<uint8_t> writeFontFile(const sFontFile& font)
{
    // The first 16 bytes hold the name. At most 15 characters are copied, so at least one zero
    // byte always ends it; a 20-character name keeps its first 15.
    std::vector<uint8_t> out(16, 0);
    for (size_t i = 0; i < font.mName.size() && i < 15; ++i)
        out[i] = uint8_t(font.mName[i]);
    // Eight 16-bit fields and one 32-bit field follow the name, which makes the header 16 + 16 + 4
    // = 36 bytes. Signed values are cast to uint16_t, so -3 is stored as FD FF.
    put16(out, font.mPixelSize);
    put16(out, uint32_t(font.mGlyphs.size()));
    put16(out, uint32_t(font.mPages.size()));
    put16(out, font.mLineHeight);
    put16(out, font.mWordSpace);
    put16(out, font.mSpacingCode);
    put16(out, uint16_t(font.mMaxAboveBaseline));
    put16(out, uint16_t(font.mLowestBelowBaseline));
    put32(out, font.mOverlapRule);
    // Each glyph record is 20 bytes: the code, the page byte, a zero pad byte, then eight 16-bit
    // fields, with signed ones in two's complement.
    for (const sFontGlyph& glyph : font.mGlyphs)
    {
        put16(out, glyph.mCode);
        out.push_back(glyph.mPage);
        out.push_back(0);
        put16(out, uint16_t(glyph.mRightOverlap));
        put16(out, uint16_t(glyph.mLeftOverlap));
        put16(out, glyph.mTop);
        put16(out, glyph.mLeft);
        put16(out, glyph.mBottom);
        put16(out, glyph.mRight);
        put16(out, uint16_t(glyph.mXOffset));
        put16(out, uint16_t(glyph.mYOffset));
    }
    // Each page record is 12 bytes. The shadow offsets are stored as two's complement through the
    // uint32_t cast.
    for (const sFontPage& page : font.mPages)
    {
        put32(out, page.mFlags);
        put32(out, uint32_t(page.mShadowX));
        put32(out, uint32_t(page.mShadowY));
    }
    // The names come after all the fixed-size records, in page order, each ended by a NUL. One
    // more NUL closes the list, so a font with no pages ends in that single zero.
    for (const sFontPage& page : font.mPages)
    {
        out.insert(out.end(), page.mTexture.begin(), page.mTexture.end());
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}

bool writePageGroup(const std::vector<sPageImage>& pages, std::vector<uint8_t>& group, std::string& error)
{
    std::vector<Asset::sGroupTexture> textures;
    for (const sPageImage& page : pages)
    {
        Asset::sTextureOptions options;
        // Every page is encoded as IA8, whatever its image holds.
        options.mFormat = Asset::findTexelFormat("IA8");
        Asset::sGroupTexture texture;
        texture.mName = page.mName;
        if (!Asset::encodeTexture(page.mImage, options, texture.mTexture, error))
        {
            // The page name is put in front of the encoder's message, so the caller can tell which
            // page failed.
            error = page.mName + ": " + error;
            return false;
        }
        textures.push_back(std::move(texture));
    }
    std::vector<uint8_t> xml;
    // The conversion runs only after the XML has been written. If either step fails, its message
    // is left in `error`.
    return Asset::writeTextureGroupXml(textures, xml, error) &&
           Asset::objectStreamXmlToBinary(xml, group, error);
}

} // namespace Text
