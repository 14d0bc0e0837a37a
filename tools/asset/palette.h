// Palettes of the colour-index formats: entry formats, a palette built from
// an image's colours, and the index of a colour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gx/gx_enum.h"
#include "tools/asset/rgba_image.h"

namespace Asset
{

struct sPaletteFormat
{
    const char* mName;    // as written on the command line and in summaries
    GXTlutFmt mFormat;    // the hardware code
    int32_t mImageFormat; // the value a palette record stores
};

const std::vector<sPaletteFormat>& paletteFormats();
// By name, ignoring case; null when there is none.
const sPaletteFormat* findPaletteFormat(std::string_view name);

uint16_t encodePaletteEntry(GXTlutFmt format, uint32_t rgba);
uint32_t decodePaletteEntry(GXTlutFmt format, uint16_t entry);

// The palette loads in whole groups of this many entries.
constexpr uint32_t kPaletteEntryGroup = 16;

struct sPalette
{
    const sPaletteFormat* mFormat = nullptr;
    uint32_t mColours = 0;          // entries in use; the rest are zero padding
    std::vector<uint16_t> mEntries; // a whole number of entry groups
};

// Collects the image's colours as palette entries, in the order they first
// appear (row by row). Colours that the entry format stores alike are one
// entry. More than limit distinct entries is an error unless quantise is set;
// then the limit most frequent entries are kept (ties to the first seen) and
// every other colour is drawn with its nearest.
bool buildPalette(const sRgbaImage& image, const sPaletteFormat& format, uint32_t limit, bool quantise,
                  sPalette& palette, std::string& error);

// Entries as stored: 16 bits each, big-endian.
std::vector<uint8_t> paletteBytes(const sPalette& palette);

// Index of a colour: its own entry when the palette has one, otherwise the
// nearest (over the four channels, ties to the lower index).
class cPaletteIndexer
{
public:
    explicit cPaletteIndexer(const sPalette& palette);
    uint32_t indexOf(uint32_t rgba);

private:
    const sPalette& mPalette;
    std::unordered_map<uint16_t, uint32_t> mIndexOfEntry;
};

} // namespace Asset
