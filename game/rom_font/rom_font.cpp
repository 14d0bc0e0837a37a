#include "game/rom_font/rom_font.h"

#include "foundation/memory/heaps/memory_heap.h"
#include "game/heap_table.h"
#include "platform/gx/mtx.h"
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

} // namespace

void initRomFont()
{
    static_assert(kBufferSize >= int(OS_ROM_FONT_SIZE), "the ROM image fits the block");
    if (Mem::undecided == nullptr)
        return;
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
    LastSheet = nullptr;
    const int cellWidth = field(kCellWidth);
    int penX = 0;
    int penY = y;
    while (*text != '\0')
    {
        if (*text == '\n')
        {
            penX = 0;
            penY += field(kLeading) * FontSize / cellWidth;
            ++text;
            continue;
        }
        if (*text == '\t')
        {
            const int tab = 8 * (FontSize + FontSpace);
            penX = (penX + tab) / tab * tab;
            ++text;
            continue;
        }
        void* sheet = nullptr;
        int s = 0, t = 0, width = 0;
        const char* next = OSGetFontTexture(text, &sheet, &s, &t, &width);
        if (next == nullptr || next == text)
            break;
        LoadSheet(sheet, GX_TEXMAP0);
        DrawFontChar(x + penX, penY, z, s, t);
        penX += FontSize * width / cellWidth + FontSpace;
        text = next;
    }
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
    const float top = float(y - field(kAscent) * FontSize / cellWidth);
    const float bottom = float(y + field(kDescent) * FontSize / cellWidth);
    const float left = float(x);
    const float right = float(x + FontSize);
    const float depth = float(z);
    const float s0 = float(s) * kTexelScale;
    const float t0 = float(t) * kTexelScale;
    const float s1 = float(s + cellWidth) * kTexelScale;
    const float t1 = float(t + field(kCellHeight)) * kTexelScale;

    Mtx identity;
    C_MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_VTX, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    // Colour: the glyph's coverage; alpha: the vertex's, so the box is opaque.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXA);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);

    cHcDrawInterfaceWii& draw = cHcDrawInterface::mSingleInstance.mWii;
    draw.startDrawPrimitives();
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition3f32(left, top, depth);
    GXColor4u8(255, 255, 255, 255);
    GXTexCoord2f32(s0, t0);
    GXPosition3f32(right, top, depth);
    GXColor4u8(255, 255, 255, 255);
    GXTexCoord2f32(s1, t0);
    GXPosition3f32(right, bottom, depth);
    GXColor4u8(255, 255, 255, 255);
    GXTexCoord2f32(s1, t1);
    GXPosition3f32(left, bottom, depth);
    GXColor4u8(255, 255, 255, 255);
    GXTexCoord2f32(s0, t1);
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
