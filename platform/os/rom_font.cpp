/*
 * Embeds the font image in read-only data, copies it into a caller's buffer on OSInitFont, then
 * answers per-character cell lookups from that buffer. gFont links the two, so OSGetFontTexture
 * returns null until an OSInitFont succeeds. Every layout value comes from the image's big-endian
 * header.
 */
#include "platform/os/rom_font.h"

#include <cstring>

// The image the font tool renders (FORMAT.md), linked into the program as
// read-only data.
asm(".section .rodata\n"
    ".balign 32\n"
    ".global gOSHostRomFontImage\n"
    "gOSHostRomFontImage:\n"
    ".incbin \"" ENGINE_ROM_FONT_IMAGE "\"\n"
    ".global gOSHostRomFontImageEnd\n"
    "gOSHostRomFontImageEnd:\n"
    ".previous\n");

extern "C" const uint8_t gOSHostRomFontImage[];
extern "C" const uint8_t gOSHostRomFontImageEnd[];

namespace
{

// Byte offsets of header fields: 16-bit values, except kSheetOffset, which read32 reads as 32
// bits.
constexpr uint32_t kCellWidth = 6;
constexpr uint32_t kCellHeight = 8;
constexpr uint32_t kFirstCode = 16;
constexpr uint32_t kLastCode = 18;
constexpr uint32_t kCellsPerRow = 20;
constexpr uint32_t kSheetOffset = 24;
constexpr uint32_t kWidthTable = 32;
constexpr uint32_t kInvalidCode = 34;

// The buffer OSInitFont last filled; read by the threads that draw text.
const uint8_t* gFont = nullptr;

uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

uint16_t OSHostReadRomFontField(const void* fontData, uint32_t offset)
{
    const uint8_t* p = static_cast<const uint8_t*>(fontData) + offset;
    return uint16_t(p[0] << 8 | p[1]);
}

bool OSInitFont(void* fontData)
{
    // An embedded image of the wrong length is refused, so the copy never reads past its end.
    if (fontData == nullptr || reinterpret_cast<uintptr_t>(fontData) % 32 != 0 ||
        uint32_t(gOSHostRomFontImageEnd - gOSHostRomFontImage) != OS_ROM_FONT_SIZE)
        return false;
    std::memcpy(fontData, gOSHostRomFontImage, OS_ROM_FONT_SIZE);
    gFont = static_cast<const uint8_t*>(fontData);
    return true;
}

const char* OSGetFontTexture(const char* text, void** sheet, int* s, int* t, int* width)
{
    const uint8_t* font = gFont;
    if (font == nullptr || text == nullptr)
        return nullptr;
    uint32_t code = static_cast<unsigned char>(*text);
    const uint32_t first = OSHostReadRomFontField(font, kFirstCode);
    const uint32_t last = OSHostReadRomFontField(font, kLastCode);
    // A code outside the header's range takes the header's replacement code before the cell index
    // is formed.
    if (code < first || code > last)
        code = OSHostReadRomFontField(font, kInvalidCode);
    const uint32_t cell = code - first;
    const uint32_t perRow = OSHostReadRomFontField(font, kCellsPerRow);
    const uint32_t cellWidth = OSHostReadRomFontField(font, kCellWidth);
    const uint32_t cellHeight = OSHostReadRomFontField(font, kCellHeight);
    if (sheet != nullptr)
        *sheet = const_cast<uint8_t*>(font + read32(font + kSheetOffset));
    // Cells fill the sheet row by row. With first 0x20, 16 per row and 32×32 cells, 0x41 is cell
    // 33: s = 32, t = 64.
    if (s != nullptr)
        *s = int(cell % perRow * cellWidth);
    if (t != nullptr)
        *t = int(cell / perRow * cellHeight);
    if (width != nullptr)
        *width = font[OSHostReadRomFontField(font, kWidthTable) + cell];
    // At the terminating zero the position does not advance.
    return *text != '\0' ? text + 1 : text;
}
