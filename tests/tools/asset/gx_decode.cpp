/*
 * Decodes one level of an encoded texture through the GX implementation by drawing it as a
 * textured quad, one pixel per texel, and reading the frame back with GXHostPeekEfb. The frame is
 * 8-bit RGB and holds no alpha, so the level is drawn twice: the first pass replaces the output
 * with the texture's colour and keeps its RGB, and the second routes the texture's alpha into the
 * colour channels and keeps the red byte as alpha. The two readings are merged into one packed
 * RGBA image.
 */
#include "tests/tools/asset/gx_decode.h"

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "tests/platform/gx/gx_test_support.h"

namespace assettest
{

Asset::sRgbaImage decodeWithGx(const Asset::sEncodedTexture& texture, uint32_t level, bool throughMipmap)
{
    const Asset::sMipLevel& shown = texture.mLevels.at(level);
    // Through the mipmap, the chain is bound from level 0 at the base size. Otherwise the level's
    // own texels are bound at its own size.
    const uint8_t* texels = texture.mTexels.data() + (throughMipmap ? 0 : shown.mOffset);
    const uint16_t width = static_cast<uint16_t>(throughMipmap ? texture.mWidth : shown.mWidth);
    const uint16_t height = static_cast<uint16_t>(throughMipmap ? texture.mHeight : shown.mHeight);
    const GXTexFmt format = texture.mFormat->mFormat;
    Asset::sRgbaImage image;
    // The image and the quad always take the shown level's size, so with the whole chain bound,
    // drawing at that size is what selects the level.
    image.mWidth = shown.mWidth;
    image.mHeight = shown.mHeight;
    image.mTexels.assign(static_cast<size_t>(shown.mWidth) * shown.mHeight, 0);
    for (int pass = 0; pass < 2; ++pass)
    {
        gxtest::begin2D(static_cast<int>(shown.mWidth), static_cast<int>(shown.mHeight), GXColor{0, 0, 0, 0});
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        gxtest::setVertexFormat(true);
        gxtest::singleStage(true);
        if (pass == 0)
            GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
        else
        {
            GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXA);
            // Clamped, the scaled alpha reaches all three colour channels unchanged, so red alone
            // holds it.
            GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        }
        GXTexObj object;
        const GXBool mipmap = throughMipmap ? GX_TRUE : GX_FALSE;
        if (texture.mHasPalette)
        {
            GXInitTexObjCI(&object, texels, width, height, format, GX_CLAMP, GX_CLAMP, mipmap, GX_TLUT0);
            GXTlutObj tlut;
            GXInitTlutObj(&tlut, texture.mPaletteBytes.data(), texture.mPalette.mFormat->mFormat,
                          static_cast<uint16_t>(texture.mPalette.mEntries.size()));
            GXLoadTlut(&tlut, GX_TLUT0);
        }
        else
            GXInitTexObj(&object, texels, width, height, format, GX_CLAMP, GX_CLAMP, mipmap);
        // Nearest filtering everywhere keeps texels unblended; the largest level of detail is the
        // chain's last level.
        GXInitTexObjLOD(&object, throughMipmap ? GX_NEAR_MIP_NEAR : GX_NEAR, GX_NEAR, 0,
                        static_cast<float>(texture.mLevels.size() - 1), 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        GXLoadTexObj(&object, GX_TEXMAP0);
        gxtest::quad(0, 0, static_cast<float>(shown.mWidth), static_cast<float>(shown.mHeight),
                     GXColor{255, 255, 255, 255}, true);
        GXDrawDone();
        for (uint32_t y = 0; y < shown.mHeight; ++y)
            for (uint32_t x = 0; x < shown.mWidth; ++x)
            {
                uint8_t rgba[4];
                GXHostPeekEfb(x, y, rgba, nullptr);
                uint32_t& texel = image.mTexels[static_cast<size_t>(y) * shown.mWidth + x];
                // Each pass keeps the byte the other pass wrote and replaces only its own
                // channels.
                texel = pass == 0 ? (texel & 0xFF000000u) | Asset::packRgba(rgba[0], rgba[1], rgba[2], 0)
                                  : (texel & 0x00FFFFFFu) | Asset::packRgba(0, 0, 0, rgba[0]);
            }
    }
    return image;
}

} // namespace assettest
