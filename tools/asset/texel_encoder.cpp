/*
 * Writes an RGBA level in the console's tiled layouts. encodeLevel zero-fills the output, then
 * walks tiles left to right and top to bottom and hands each texel inside the image to putTexel,
 * which writes or ORs it into its tile. For the compressed format it instead hands each 8 × 8 tile
 * to encodeCompressedTile, which encodes four 4 × 4 blocks with encodeCompressedBlock. The
 * colour-index formats take each texel's index from the palette indexer.
 */
#include "tools/asset/texel_encoder.h"

#include <cstring>

#include "tools/asset/texel_values.h"

namespace Asset
{
namespace
{

// Big-endian: 0x1234 becomes 0x12 then 0x34.
void put16(uint8_t* out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

// Texel k (row-major inside its tile) of one of the uncompressed formats.
void putTexel(GXTexFmt format, uint8_t* tile, uint32_t k, uint32_t rgba, uint32_t index)
{
    // The 4-bit formats OR into a zero byte, so they rely on encodeLevel's memset: texel 5 fills
    // the low nibble of byte 2. IA4 puts alpha in the high nibble and luminance in the low.
    switch (format)
    {
    case GX_TF_I4:
    case GX_TF_C4:
    {
        const uint32_t v = format == GX_TF_I4 ? quantiseChannel(luminance(rgba), 4) : index;
        tile[k / 2] |= static_cast<uint8_t>(k % 2 == 0 ? v << 4 : v);
        break;
    }
    case GX_TF_I8:
        tile[k] = static_cast<uint8_t>(luminance(rgba));
        break;
    case GX_TF_C8:
        tile[k] = static_cast<uint8_t>(index);
        break;
    case GX_TF_IA4:
        tile[k] = static_cast<uint8_t>(quantiseChannel(channel(rgba, 3), 4) << 4 |
                                       quantiseChannel(luminance(rgba), 4));
        break;
    case GX_TF_IA8:
        put16(tile + k * 2, toIA8(rgba));
        break;
    case GX_TF_RGB565:
        put16(tile + k * 2, toRgb565(rgba));
        break;
    case GX_TF_RGB5A3:
        put16(tile + k * 2, toRgb5A3(rgba));
        break;
    case GX_TF_C14X2:
        put16(tile + k * 2, static_cast<uint16_t>(index));
        break;
    case GX_TF_RGBA8:
        // Alpha-red pairs in the first 32 bytes, green-blue pairs in the second.
        tile[k * 2] = static_cast<uint8_t>(channel(rgba, 3));
        tile[k * 2 + 1] = static_cast<uint8_t>(channel(rgba, 0));
        // In the 64-byte tile, texel 15's alpha-red pair lands at bytes 30 and 31 and its
        // green-blue pair at 62 and 63.
        tile[32 + k * 2] = static_cast<uint8_t>(channel(rgba, 1));
        tile[32 + k * 2 + 1] = static_cast<uint8_t>(channel(rgba, 2));
        break;
    // CMPR never reaches here, as encodeLevel handles it per tile; any other format leaves the
    // zeroes.
    default:
        break;
    }
}

bool isIndexed(GXTexFmt format)
{
    return format == GX_TF_C4 || format == GX_TF_C8 || format == GX_TF_C14X2;
}

// The colours a block's codes stand for, as the processor computes them.
void blockColours(uint16_t c0, uint16_t c1, uint32_t colours[4])
{
    colours[0] = fromRgb565(c0);
    colours[1] = fromRgb565(c1);
    uint32_t third[3], fourth[3];
    for (int ch = 0; ch < 3; ++ch)
    {
        const uint32_t a = channel(colours[0], ch), b = channel(colours[1], ch);
        // With c0 > c1 the two extra colours sit a third and two thirds of the way between the end
        // points (a = 255, b = 0 gives 170 and 85); otherwise the third is their midpoint and the
        // fourth is black with alpha 0.
        third[ch] = c0 > c1 ? (2 * a + b) / 3 : (a + b) / 2;
        fourth[ch] = c0 > c1 ? (a + 2 * b) / 3 : 0;
    }
    colours[2] = packRgba(third[0], third[1], third[2], 255);
    colours[3] = packRgba(fourth[0], fourth[1], fourth[2], c0 > c1 ? 255 : 0);
}

void encodeCompressedTile(const sRgbaImage& level, uint32_t tileX, uint32_t tileY, uint8_t* out)
{
    // Four 4 × 4 blocks: top left, top right, bottom left, bottom right.
    for (uint32_t b = 0; b < 4; ++b)
    {
        uint32_t texels[16] = {};
        bool used[16] = {};
        for (uint32_t i = 0; i < 16; ++i)
        {
            // Block b takes columns from (b % 2) × 4 and rows from (b / 2) × 4 of the tile; texels
            // past the image's edge are marked unused, and each block fills 8 of the tile's 32
            // bytes.
            const uint32_t x = tileX + (b % 2) * 4 + i % 4, y = tileY + (b / 2) * 4 + i / 4;
            used[i] = x < level.mWidth && y < level.mHeight;
            if (used[i])
                texels[i] = level.at(x, y);
        }
        encodeCompressedBlock(texels, used, out + b * 8);
    }
}

} // namespace

void encodeCompressedBlock(const uint32_t texels[16], const bool used[16], uint8_t out[8])
{
    // Texels with alpha below this count as transparent and take no part in choosing the end
    // points.
    constexpr uint32_t kOpaqueFrom = 128;
    bool transparent = false;
    int first = -1, second = -1;
    uint32_t widest = 0;
    for (int i = 0; i < 16; ++i)
    {
        if (!used[i])
            continue;
        if (channel(texels[i], 3) < kOpaqueFrom)
        {
            transparent = true;
            continue;
        }
        if (first < 0)
            first = second = i;
        for (int j = 0; j < i; ++j)
        {
            if (!used[j] || channel(texels[j], 3) < kOpaqueFrom)
                continue;
            // Alpha is forced to 255 so only colour sets the distance; the strict > keeps the
            // earliest pair on ties, and a lone opaque texel makes both end points itself.
            const uint32_t distance = texelDistance(texels[i] | 0xFF000000u, texels[j] | 0xFF000000u);
            if (distance > widest)
            {
                widest = distance;
                first = j;
                second = i;
            }
        }
    }
    uint16_t c0 = 0, c1 = 0;
    // With no opaque texel both end points stay 0, which selects the three-colour form.
    if (first >= 0)
    {
        const uint16_t a = toRgb565(texels[first]), b = toRgb565(texels[second]);
        // The order of the end points selects the form: c0 > c1 four colours, else three and transparent.
        const bool fourColours = !transparent && a != b;
        // Equal end points also fall to the three-colour form, since c0 > c1 cannot hold.
        c0 = fourColours ? (a > b ? a : b) : (a < b ? a : b);
        c1 = fourColours ? (a > b ? b : a) : (a < b ? b : a);
    }
    uint32_t colours[4];
    blockColours(c0, c1, colours);
    const int opaqueCodes = c0 > c1 ? 4 : 3;
    put16(out, c0);
    put16(out + 2, c1);
    std::memset(out + 4, 0, 4);
    for (int i = 0; i < 16; ++i)
    {
        uint32_t code = 0;
        // Transparent texels take code 3 and unused ones keep code 0; opaque ones take the nearest
        // opaque colour, the lowest code on ties.
        if (used[i] && channel(texels[i], 3) < kOpaqueFrom)
            code = 3;
        else if (used[i])
        {
            uint32_t bestDistance = UINT32_MAX;
            for (int c = 0; c < opaqueCodes; ++c)
            {
                const uint32_t distance = texelDistance(texels[i] | 0xFF000000u, colours[c]);
                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    code = static_cast<uint32_t>(c);
                }
            }
        }
        // Two bits per texel and one byte per row, first texel in the top bits, ORed into bytes
        // zeroed above: texel 6 goes to byte 5 at shift 2.
        out[4 + i / 4] |= static_cast<uint8_t>(code << (6 - 2 * (i % 4)));
    }
}

void encodeLevel(const sTexelFormat& format, const sRgbaImage& level, cPaletteIndexer* indexer, uint8_t* out)
{
    // Rounded up to whole tiles: a width of 10 with 8-wide tiles gives 2 across; out must hold
    // across × down × mBlockBytes bytes, as levelSize computes.
    const uint32_t across = (level.mWidth + format.mBlockWidth - 1) / format.mBlockWidth;
    const uint32_t down = (level.mHeight + format.mBlockHeight - 1) / format.mBlockHeight;
    std::memset(out, 0, static_cast<size_t>(across) * down * format.mBlockBytes);
    // Without an indexer the colour-index formats write index 0 for every texel.
    const bool indexed = isIndexed(format.mFormat) && indexer != nullptr;
    for (uint32_t by = 0; by < down; ++by)
        for (uint32_t bx = 0; bx < across; ++bx)
        {
            uint8_t* tile = out + (static_cast<size_t>(by) * across + bx) * format.mBlockBytes;
            if (format.mFormat == GX_TF_CMPR)
            {
                // bx * 8 matches the compressed format's 8 × 8 tiles from the format table.
                encodeCompressedTile(level, bx * 8, by * 8, tile);
                continue;
            }
            for (uint32_t ty = 0; ty < format.mBlockHeight; ++ty)
                for (uint32_t tx = 0; tx < format.mBlockWidth; ++tx)
                {
                    const uint32_t x = bx * format.mBlockWidth + tx, y = by * format.mBlockHeight + ty;
                    if (x >= level.mWidth || y >= level.mHeight)
                        continue;
                    const uint32_t rgba = level.at(x, y);
                    putTexel(format.mFormat, tile, ty * format.mBlockWidth + tx, rgba,
                             indexed ? indexer->indexOf(rgba) : 0);
                }
        }
}

} // namespace Asset
