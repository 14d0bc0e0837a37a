/*
 * Turns an image's colours into a palette of 16-bit entries and maps colours back to palette
 * indices. buildPalette encodes each texel with encodePaletteEntry, counts the distinct entries
 * and, when quantising, keeps only the most frequent ones. paletteBytes then serialises the padded
 * entries. cPaletteIndexer is built over a finished palette and keeps a reference to it, so it
 * must not outlive that palette. Its indexOf uses the same encode and decode to find an exact or
 * nearest entry, and caches each answer.
 */
#include "tools/asset/palette.h"

#include <algorithm>

#include "tools/asset/texel_format.h"
#include "tools/asset/texel_values.h"

namespace Asset
{

const std::vector<sPaletteFormat>& paletteFormats()
{
    // A function-local static is built once, so the pointers findPaletteFormat returns stay valid
    // for the rest of the program.
    static const std::vector<sPaletteFormat> formats = {
        {"IA8", GX_TL_IA8, 3},
        {"RGB565", GX_TL_RGB565, 4},
        {"RGB5A3", GX_TL_RGB5A3, 5},
    };
    return formats;
}

const sPaletteFormat* findPaletteFormat(std::string_view name)
{
    for (const sPaletteFormat& format : paletteFormats())
        if (sameFormatName(name, format.mName))
            return &format;
    return nullptr;
}

uint16_t encodePaletteEntry(GXTlutFmt format, uint32_t rgba)
{
    switch (format)
    {
    case GX_TL_IA8:
        return toIA8(rgba);
    case GX_TL_RGB565:
        return toRgb565(rgba);
    // Any format other than IA8 and RGB565 is encoded as RGB5A3, so an unlisted code still gives
    // an entry rather than failing.
    default:
        return toRgb5A3(rgba);
    }
}

uint32_t decodePaletteEntry(GXTlutFmt format, uint16_t entry)
{
    switch (format)
    {
    case GX_TL_IA8:
        return fromIA8(entry);
    case GX_TL_RGB565:
        return fromRgb565(entry);
    default:
        return fromRgb5A3(entry);
    }
}

bool buildPalette(const sRgbaImage& image, const sPaletteFormat& format, uint32_t limit, bool quantise,
                  sPalette& palette, std::string& error)
{
    struct sCount
    {
        uint16_t mEntry;
        uint32_t mTexels;
    };
    // slot maps each entry to its position in counts.
    std::vector<sCount> counts; // in order of first appearance
    std::unordered_map<uint16_t, size_t> slot;
    for (uint32_t texel : image.mTexels)
    {
        const uint16_t entry = encodePaletteEntry(format.mFormat, texel);
        // emplace leaves an existing slot alone, so a repeated entry only bumps its count. For
        // example, texels A, B, A give counts {A,2}, {B,1}.
        const auto [it, added] = slot.emplace(entry, counts.size());
        if (added)
            counts.push_back({entry, 0});
        ++counts[it->second].mTexels;
    }
    if (counts.size() > limit)
    {
        if (!quantise)
        {
            error = "the image has " + std::to_string(counts.size()) + " colours as " + format.mName +
                    " palette entries; the format holds at most " + std::to_string(limit) +
                    " (--quantise keeps the most frequent)";
            return false;
        }
        // stable_sort keeps first-seen order among equal counts. With limit 2 and counts A:1, B:3,
        // C:1, the palette keeps B then A.
        std::stable_sort(counts.begin(), counts.end(),
                         [](const sCount& a, const sCount& b) { return a.mTexels > b.mTexels; });
        counts.resize(limit);
    }
    palette.mFormat = &format;
    palette.mColours = static_cast<uint32_t>(counts.size());
    palette.mEntries.clear();
    for (const sCount& count : counts)
        palette.mEntries.push_back(count.mEntry);
    // For example, 17 colours make 2 groups, which is 32 entries with 15 zeros. An empty image
    // still gets one group of 16 zeros, with mColours 0.
    const size_t groups = (palette.mEntries.size() + kPaletteEntryGroup - 1) / kPaletteEntryGroup;
    palette.mEntries.resize(std::max<size_t>(groups, 1) * kPaletteEntryGroup, 0);
    return true;
}

std::vector<uint8_t> paletteBytes(const sPalette& palette)
{
    std::vector<uint8_t> bytes;
    for (uint16_t entry : palette.mEntries)
    {
        bytes.push_back(static_cast<uint8_t>(entry >> 8));
        bytes.push_back(static_cast<uint8_t>(entry));
    }
    return bytes;
}

cPaletteIndexer::cPaletteIndexer(const sPalette& palette) : mPalette(palette)
{
    // Only the first mColours entries are mapped, so the zero padding is never matched as an
    // entry.
    for (uint32_t i = palette.mColours; i-- > 0;)
        mIndexOfEntry[palette.mEntries[i]] = i;
}

uint32_t cPaletteIndexer::indexOf(uint32_t rgba)
{
    const uint16_t entry = encodePaletteEntry(mPalette.mFormat->mFormat, rgba);
    const auto found = mIndexOfEntry.find(entry);
    if (found != mIndexOfEntry.end())
        return found->second;
    // Nearest by the colours the entries show; remembered, as an image repeats its colours.
    const uint32_t shown = decodePaletteEntry(mPalette.mFormat->mFormat, entry);
    uint32_t best = 0, bestDistance = UINT32_MAX;
    for (uint32_t i = 0; i < mPalette.mColours; ++i)
    {
        const uint32_t distance =
            texelDistance(shown, decodePaletteEntry(mPalette.mFormat->mFormat, mPalette.mEntries[i]));
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    mIndexOfEntry.emplace(entry, best);
    return best;
}

} // namespace Asset
