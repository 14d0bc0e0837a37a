/*
 * Loads the ROM font into a block from the Mem::undecided heap and draws or measures text with it.
 * initRomFont must succeed first; drawString and lineWidth then move a pen through the text with
 * advance, which asks OSGetFontTexture for each character's sheet and texel place. drawString
 * loads a sheet only when it differs from LastSheet and draws each glyph as one textured quad
 * through DrawFontChar, while testForget returns the globals to their start values.
 */
#include "game/rom_font/rom_font.h"

#include "foundation/memory/heaps/memory_heap.h"
#include "game/heap_table.h"
#include "render/draw/draw_interface.h"
#include "platform/os/rom_font.h"

namespace RomFont
{

void* FontData = nullptr;
int16_t FontSize = 0;
int16_t FontSpace = 0;
void* LastSheet = nullptr;
bool inited = false;

namespace
{

// The header's fields (platform/os/FORMAT.md), big-endian.
constexpr uint32_t kAscent = 0;
constexpr uint32_t kDescent = 2;
constexpr uint32_t kLeading = 4;
constexpr uint32_t kCellWidth = 6;
constexpr uint32_t kCellHeight = 8;
constexpr uint32_t kSheetFormat = 10;
constexpr uint32_t kSheetWidth = 12;
constexpr uint32_t kSheetHeight = 14;
constexpr int kBufferSize = 131360;
constexpr float kTexelScale = 1.0f / 512.0f;

int field(uint32_t offset)
{
    return OSHostReadRomFontField(FontData, offset);
}

struct tGlyph
{
    bool mDrawn = false;
    void* mSheet = nullptr;
    int mS = 0;
    int mT = 0;
};

// Moves the pen over the tab or character at text and returns what follows
// it, or null where the font has no glyph. A character's sheet and texel
// place are left in glyph, for drawing it where the pen was.
const char* advance(const char* text, int cellWidth, int& penX, tGlyph& glyph)
{
    if (*text == '\t')
    {
        // Tab stops are eight advances of a full cell apart: with FontSize 24 and FontSpace -2 a
        // tab is 176, so a pen at 30 goes to 176 and one at 176 goes to 352.
        const int tab = 8 * (FontSize + FontSpace);
        penX = (penX + tab) / tab * tab;
        return text + 1;
    }
    int width = 0;
    const char* next = OSGetFontTexture(text, &glyph.mSheet, &glyph.mS, &glyph.mT, &width);
    // A null result, or one that does not move past the character, means the font has no glyph for
    // it.
    if (next == nullptr || next == text)
        return nullptr;
    glyph.mDrawn = true;
    // The glyph's width is scaled from cell units to FontSize: cell width 24, FontSize 24 and a
    // glyph 12 wide move the pen 12 - 2 = 10.
    penX += FontSize * width / cellWidth + FontSpace;
    return next;
}

} // namespace

void initRomFont()
{
    static_assert(kBufferSize >= int(OS_ROM_FONT_SIZE), "the ROM image fits the block");
    if (Mem::undecided == nullptr)
        return;
    // If the heap is not configured, or the allocation or OSInitFont fails, inited stays false and
    // every drawing and measuring call does nothing.
    void* data = Mem::undecided->allocAligned(kBufferSize, 32);
    if (data == nullptr || !OSInitFont(data))
        return;
    FontData = data;
    FontSize = static_cast<int16_t>(field(kCellWidth));
    FontSpace = -2;
    inited = true;
}

bool getIsInited()
{
    return inited;
}

void drawString(short x, short y, short z, const char* text)
{
    if (!inited || text == nullptr)
        return;
    // Cleared so that the first glyph of each call loads its sheet again.
    LastSheet = nullptr;
    const int cellWidth = field(kCellWidth);
    int penX = 0;
    int penY = y;
    while (*text != '\0')
    {
        if (*text == '\n')
        {
            penX = 0;
            // Leading is scaled like the widths; while FontSize equals the cell width a line moves
            // penY by exactly the leading.
            penY += field(kLeading) * FontSize / cellWidth;
            ++text;
            continue;
        }
        tGlyph glyph;
        const int at = penX;
        const char* next = advance(text, cellWidth, penX, glyph);
        // Drawing stops at the first character the font lacks; the rest of the string is not
        // drawn.
        if (next == nullptr)
            break;
        if (glyph.mDrawn)
        {
            LoadSheet(glyph.mSheet, GX_TEXMAP0);
            DrawFontChar(x + at, penY, z, glyph.mS, glyph.mT);
        }
        text = next;
    }
}

// Measures up to count bytes, the first newline or the terminator, whichever comes first, with
// drawString's advances, so the result includes the last character's FontSpace.
int lineWidth(const char* text, int count)
{
    if (!inited || text == nullptr)
        return 0;
    const int cellWidth = field(kCellWidth);
    const char* const end = text + count;
    int penX = 0;
    while (text < end && *text != '\0' && *text != '\n')
    {
        tGlyph glyph;
        text = advance(text, cellWidth, penX, glyph);
        if (text == nullptr)
            break;
    }
    return penX;
}

void LoadSheet(void* sheet, GXTexMapID map)
{
    if (sheet == LastSheet)
        return;
    LastSheet = sheet;
    GXTexObj texture;
    GXInitTexObj(&texture, sheet, static_cast<uint16_t>(field(kSheetWidth)),
                 static_cast<uint16_t>(field(kSheetHeight)), static_cast<GXTexFmt>(field(kSheetFormat)), GX_CLAMP,
                 GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&texture, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&texture, map);
}

void DrawFontChar(int x, int y, int z, int s, int t)
{
    const int cellWidth = field(kCellWidth);
    // The quad spans the scaled ascent above and descent below the baseline y and is FontSize
    // wide, whatever the glyph's advance.
    const float top = float(y - field(kAscent) * FontSize / cellWidth);
    const float bottom = float(y + field(kDescent) * FontSize / cellWidth);
    const float left = float(x);
    const float right = float(x + FontSize);
    const float depth = float(z);
    const float s0 = float(s) * kTexelScale;
    const float t0 = float(t) * kTexelScale;
    const float s1 = float(s + cellWidth) * kTexelScale;
    const float t1 = float(t + field(kCellHeight)) * kTexelScale;

    cHcDrawInterface::mSingleInstance.beginPrimitive(true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    // Colour: the glyph's coverage; alpha: the vertex's, so the box is opaque.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXA);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);

    cHcDrawInterfaceWii& draw = cHcDrawInterface::mSingleInstance.mWii;
    draw.startDrawPrimitives();
    auto corner = [depth](float px, float py, float ps, float pt)
    {
        GXPosition3f32(px, py, depth);
        GXColor4u8(255, 255, 255, 255);
        GXTexCoord2f32(ps, pt);
    };
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    corner(left, top, s0, t0);
    corner(right, top, s1, t0);
    corner(right, bottom, s1, t1);
    corner(left, bottom, s0, t1);
    GXEnd();
    draw.endDrawPrimitives();
}

void testForget()
{
    FontData = nullptr;
    FontSize = 0;
    FontSpace = 0;
    LastSheet = nullptr;
    inited = false;
}

} // namespace RomFont
