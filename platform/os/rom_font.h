// The console's built-in font, which the OS library reads from the console's
// ROM so that the disc error screens can draw text without the disc. The
// stand-in's ROM image is built into the program (FORMAT.md beside this
// header gives its layout): Latin-1 characters 0x20 to 0xFF in 32 × 32
// cells of one 512 × 512 intensity sheet.
#pragma once

#include <cstdint>

// The header's 288 bytes, the sheet's 131,072: what OSInitFont fills.
constexpr uint32_t OS_ROM_FONT_HEADER_SIZE = 288;
constexpr uint32_t OS_ROM_FONT_SHEET_SIZE = 512 * 512 / 2;
constexpr uint32_t OS_ROM_FONT_SIZE = OS_ROM_FONT_HEADER_SIZE + OS_ROM_FONT_SHEET_SIZE;

// Copies the ROM font into `fontData` (OS_ROM_FONT_SIZE bytes, 32-byte
// aligned) and makes it the font OSGetFontTexture reads. False when the
// buffer is null or misaligned.
bool OSInitFont(void* fontData);

// The character at `text`: its sheet, the top-left texel (s, t) of its cell
// and its advance width in pixels. Returns the position of the next
// character. A code below 0x20 is drawn with the cell of "?". Null, with
// nothing written, before OSInitFont.
const char* OSGetFontTexture(const char* text, void** sheet, int* s, int* t, int* width);

// The header's big-endian fields, as the font's users read them.
uint16_t OSHostReadRomFontField(const void* fontData, uint32_t offset);
