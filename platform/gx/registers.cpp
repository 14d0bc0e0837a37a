// The registers' values after GXInit.
#include <cstring>

#include "platform/gx/gx_internal.h"

namespace gx
{

// Reset at the end of resetState with the same projection, viewport and scissor arrays the state
// receives, and a display source height of 480, so the two start out matching.
sShadow gShadow;

// Each block first value-initialises its sub-state and then writes the non-zero defaults, so every
// override must come after the assignment it follows.
void resetState(sState& s)
{
    s.vtx = sVertexState{};
    // Every vertex format gets the same defaults: three-float positions and normals, RGBA8
    // colours, two-float texture coordinates, all with zero fraction bits.
    for (auto& format : s.vtx.format)
    {
        format[GX_VA_POS] = {GX_POS_XYZ, GX_F32, 0};
        format[GX_VA_NRM] = {GX_NRM_XYZ, GX_F32, 0};
        format[GX_VA_CLR0] = format[GX_VA_CLR1] = {GX_CLR_RGBA, GX_RGBA8, 0};
        for (int t = GX_VA_TEX0; t <= GX_VA_TEX7; ++t)
            format[t] = {GX_TEX_ST, GX_F32, 0};
    }
    s.xf = sTransformState{};
    // Matrices are three rows each, with column r of row m + r set to 1. 64 is not a multiple of
    // 3, so the last group starts at row 63 and only [63][0] is written; the m + r < 64 guard
    // stops row 64.
    for (int m = 0; m < 64; m += 3)
        for (int r = 0; r < 3 && m + r < 64; ++r)
            s.xf.posMtx[m + r][r] = 1.0f;
    // 30 rows make ten 3-row normal matrices, and each becomes an identity.
    for (int m = 0; m < 30; m += 3)
        for (int r = 0; r < 3; ++r)
            s.xf.nrmMtx[m + r][r] = 1.0f;
    // 60 rows make twenty 3-row matrices, and each becomes an identity.
    for (int m = 0; m < 60; m += 3)
        for (int r = 0; r < 3; ++r)
            s.xf.postMtx[m + r][r] = 1.0f;
    // Generator g reads texture coordinate g as its source.
    for (int g = 0; g < 8; ++g)
        s.xf.texGen[g].src = static_cast<uint8_t>(GX_TG_TEX0 + g);
    // The projection type comes first, then six parameters. The same local array is copied into
    // gShadow below.
    const float projection[7] = {GX_ORTHOGRAPHIC, 1, 0, 1, 0, -1, 0};
    std::memcpy(s.xf.projection, projection, sizeof projection);
    const float viewport[6] = {0, 0, 640, 480, 0, 1};
    std::memcpy(s.xf.viewport, viewport, sizeof viewport);
    const uint32_t scissor[4] = {0, 0, 640, 480};
    std::memcpy(s.xf.scissor, scissor, sizeof scissor);
    // Both material colours start opaque white.
    s.xf.matColor[0][0] = s.xf.matColor[0][1] = s.xf.matColor[0][2] = s.xf.matColor[0][3] = 255;
    s.xf.matColor[1][0] = s.xf.matColor[1][1] = s.xf.matColor[1][2] = s.xf.matColor[1][3] = 255;
    // A level count of 0 makes the indirect offset in shadePixel divide by 1 instead of a texture
    // size.
    for (sTexMap& m : s.map)
    {
        m.loaded = false;
        m.decoded = false;
        m.levels = 0;
    }
    for (sTlut& t : s.tlut)
    {
        t.format = GX_TL_IA8;
        t.entries.clear();
    }
    s.tev = sTevState{};
    // Stages 0 to 7 read the like-numbered coordinate and map with colour
    // channel 0 and replace the colour with the texture.
    for (int i = 0; i < 16; ++i)
    {
        sTevStage& st = s.tev.stage[i];
        // Stages 8 to 15 keep the zeroed coordinate, map and channel, but still get the replace
        // inputs below.
        if (i < 8)
        {
            st.texCoord = static_cast<uint8_t>(i);
            st.texMap = static_cast<uint16_t>(i);
            st.channel = GX_COLOR0A0;
        }
        const uint8_t colorIn[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC};
        const uint8_t alphaIn[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA};
        std::memcpy(st.colorIn, colorIn, 4);
        std::memcpy(st.alphaIn, alphaIn, 4);
    }
    // Table 0 keeps the channel order. Tables 1 to 3 copy red, green or blue into all three colour
    // slots and keep alpha. shadePixel reads raw[swap[i]].
    const uint8_t swaps[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 3}, {1, 1, 1, 3}, {2, 2, 2, 3}};
    std::memcpy(s.tev.swapTable, swaps, sizeof swaps);
    s.tev.alphaOp = GX_AOP_OR;
    s.pe = sPixelState{};
    s.pe.blendType = GX_BM_BLEND;
    s.pe.blendSrc = GX_BL_SRCALPHA;
    s.pe.blendDst = GX_BL_INVSRCALPHA;
    s.pe.logicOp = GX_LO_CLEAR;
    s.copy = sCopyState{};
    const uint16_t copyRect[4] = {0, 0, 640, 480};
    std::memcpy(s.copy.dispSrc, copyRect, sizeof copyRect);
    std::memcpy(s.copy.texSrc, copyRect, sizeof copyRect);
    s.copy.dispDst[0] = 640;
    s.copy.dispDst[1] = 480;
    s.drawSyncToken = 0;

    // This must follow the local arrays above, because it copies them.
    gShadow = sShadow{};
    std::memcpy(gShadow.projection, projection, sizeof projection);
    std::memcpy(gShadow.viewport, viewport, sizeof viewport);
    std::memcpy(gShadow.scissor, scissor, sizeof scissor);
    gShadow.dispSrcHeight = 480;
}

} // namespace gx
