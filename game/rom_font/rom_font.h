// The console's built-in font: the disc error screens cannot rely on
// anything read from the disc, so they draw their text with the font the OS
// library reads from the console's ROM. Loaded once at start-up; text is
// 8-bit, drawn white on an opaque black box per character.
#pragma once

#include <cstdint>

#include "platform/gx/gx.h"

namespace RomFont
{

// The font image: the OS font header at its start (null until initRomFont).
extern void* FontData;
// Drawing size in pixels: the header's cell width.
extern int16_t FontSize;
// Extra advance after each character.
extern int16_t FontSpace;
// The sheet last loaded as a texture by the current string.
extern void* LastSheet;
extern bool inited;

// Loads the ROM font into a block of the Undecided heap.
void initRomFont();
bool getIsInited();
// The text's first character's top-left at (x, y) in frame pixels, depth z.
// A newline returns to x and moves down by the scaled leading; a tab goes to
// the next multiple of 8 × (size + space) after the pen.
void drawString(short x, short y, short z, const char* text);
// How far drawString moves the pen along the text's first line: up to a
// newline, the end or `count` bytes, whichever comes first.
int lineWidth(const char* text, int count);
void DrawFontChar(int x, int y, int z, int s, int t);
// Loads the sheet into the map, unless it is the one loaded last.
void LoadSheet(void* sheet, GXTexMapID map);

// Test support: forgets the font (its block stays with its heap).
void testForget();

} // namespace RomFont
