// A pass of the console's shader: its tables, and what it loads into the
// graphics processor.

#include <cmath>

#include "platform/gx/gx.h"
#include "render/draw/affine_inverse.h"
#include "render/draw/draw_interface.h"
#include "render/shaders/shader_heap_internal.h"
#include "render/shaders/shader_technique_wii.h"

namespace
{

using cPass = cHcShaderTechniqueWii::cPass;

// A colour component as the constant colour registers take it: × 255,
// truncated toward zero, low 8 bits kept, so components outside 0 to 1 wrap.
// Taken modulo 256 before the conversion to an integer, which would be
// undefined for values out of its range; a NaN gives 0.
uint8_t toColourByte(float component)
{
    const double scaled = std::trunc(static_cast<double>(component) * 255.0);
    if (!std::isfinite(scaled))
        return 0;
    double wrapped = std::fmod(scaled, 256.0);
    if (wrapped < 0.0)
        wrapped += 256.0;
    return static_cast<uint8_t>(wrapped);
}

GXColor toColour(const cHcColour& colour)
{
    return GXColor{toColourByte(colour.mR), toColourByte(colour.mG), toColourByte(colour.mB),
                   toColourByte(colour.mA)};
}

void loadStage(int index, const cHcShaderTechniqueWii::cStage& stage)
{
    const auto s = static_cast<GXTevStageID>(index);
    if (stage.mIndirectTexture)
        GXSetTevIndirect(s, static_cast<GXIndTexStageID>(stage.mIndirectStage),
                         static_cast<GXIndTexFormat>(stage.mIndirectTextureFormat),
                         static_cast<GXIndTexBiasSel>(stage.mIndirectBias),
                         static_cast<GXIndTexMtxID>(stage.mIndirectMatrixMode),
                         static_cast<GXIndTexWrap>(stage.mIndirectSWrap),
                         static_cast<GXIndTexWrap>(stage.mIndirectTWrap), stage.mIndirectAddPrevStageCoords,
                         stage.mIndirectUseUnmodifiedCoordsForLOD,
                         static_cast<GXIndTexAlphaSel>(stage.mIndirectBumpAlphaComponent));
    else
        GXSetTevDirect(s);

    // The tables are shared by every stage, so the last stage's channels
    // stand; which table a stage reads is left as the library has it.
    GXSetTevSwapModeTable(GX_TEV_SWAP0, static_cast<GXTevColorChan>(stage.mTextureRedChannel),
                          static_cast<GXTevColorChan>(stage.mTextureGreenChannel),
                          static_cast<GXTevColorChan>(stage.mTextureBlueChannel),
                          static_cast<GXTevColorChan>(stage.mTextureAlphaChannel));
    GXSetTevSwapModeTable(GX_TEV_SWAP1, static_cast<GXTevColorChan>(stage.mVertexRedChannel),
                          static_cast<GXTevColorChan>(stage.mVertexGreenChannel),
                          static_cast<GXTevColorChan>(stage.mVertexBlueChannel),
                          static_cast<GXTevColorChan>(stage.mVertexAlphaChannel));

    GXSetTevKColorSel(s, static_cast<GXTevKColorSel>(stage.mColourConstant));
    GXSetTevKAlphaSel(s, static_cast<GXTevKAlphaSel>(stage.mAlphaConstant));

    GXSetTevColorOp(s, static_cast<GXTevOp>(stage.mColourOp), static_cast<GXTevBias>(stage.mColourBias),
                    static_cast<GXTevScale>(stage.mColourScale), stage.mClamp,
                    static_cast<GXTevRegID>(stage.mColourOutput));
    GXSetTevColorIn(
        s, static_cast<GXTevColorArg>(stage.mColourInputA), static_cast<GXTevColorArg>(stage.mColourInputB),
        static_cast<GXTevColorArg>(stage.mColourInputC), static_cast<GXTevColorArg>(stage.mColourInputD));

    GXSetTevAlphaOp(s, static_cast<GXTevOp>(stage.mAlphaOp), static_cast<GXTevBias>(stage.mAlphaBias),
                    static_cast<GXTevScale>(stage.mAlphaScale), stage.mClamp,
                    static_cast<GXTevRegID>(stage.mAlphaOutput));
    GXSetTevAlphaIn(
        s, static_cast<GXTevAlphaArg>(stage.mAlphaInputA), static_cast<GXTevAlphaArg>(stage.mAlphaInputB),
        static_cast<GXTevAlphaArg>(stage.mAlphaInputC), static_cast<GXTevAlphaArg>(stage.mAlphaInputD));

    // A stage that starts from the previous stage's colour reads no texture.
    uint32_t map = static_cast<uint32_t>(stage.mTextureIndex);
    if (stage.mColourInputD == cHcShaderTechniqueWii::COLOURINPUT_REGPREVRGB)
        map += GX_TEX_DISABLE;
    GXSetTevOrder(s, static_cast<GXTexCoordID>(stage.mUVChannel), map,
                  static_cast<GXChannelID>(stage.mStageLightingChannel));
}

} // namespace

void* cHcShaderTechniqueWii::cStage::operator new(std::size_t size)
{
    return hcShaderAlloc(size, "a shader stage");
}

void cHcShaderTechniqueWii::cStage::operator delete(void* p, std::size_t size)
{
    hcShaderFree(p, size);
}

void* cPass::operator new(std::size_t size)
{
    return hcShaderAlloc(size, "a shader pass");
}

void cPass::operator delete(void* p, std::size_t size)
{
    hcShaderFree(p, size);
}

bool cPass::apply(const cHcShaderTechniqueWii&) const
{
    for (int k = 0; k < kConstantColours; ++k)
        GXSetTevKColor(static_cast<GXTevKColorID>(k), toColour(mConstantColour[k]));

    GXSetNumTevStages(static_cast<uint8_t>(mStages.getCount()));
    GXSetNumIndStages(static_cast<uint8_t>(mIndirectStages.getCount()));
    GXSetNumTexGens(static_cast<uint8_t>(mTexGens.getCount()));

    for (uint32_t i = 0; i < mIndirectStages.getCount(); ++i)
    {
        const cIndirectStage& stage = mIndirectStages[i];
        const auto id = static_cast<GXIndTexStageID>(i);
        GXSetIndTexOrder(id, static_cast<GXTexCoordID>(stage.mUVIndex),
                         static_cast<GXTexMapID>(stage.mTextureIndex));
        GXSetIndTexCoordScale(id, static_cast<GXIndTexScale>(stage.mSCoordScale),
                              static_cast<GXIndTexScale>(stage.mTCoordScale));
    }

    for (uint32_t i = 0; i < mTexGens.getCount(); ++i)
    {
        const cTexGen& texGen = mTexGens[i];
        GXSetTexCoordGen2(static_cast<GXTexCoordID>(i), static_cast<GXTexGenType>(texGen.mFunc),
                          static_cast<GXTexGenSrc>(texGen.mSource), static_cast<uint32_t>(texGen.mMatrix),
                          GX_FALSE, GX_PTIDENTITY);
    }

    // A stage the file never gave is left as it was.
    for (uint32_t s = 0; s < mStages.getCount(); ++s)
    {
        if (const cStage* stage = mStages.find(static_cast<int>(s)))
            loadStage(static_cast<int>(s), *stage);
    }

    // The material sets the pass's frame alpha mode after this; the modes
    // that leave the blend alone draw with this one.
    GXSetBlendMode(GX_BM_BLEND, kBlendSource, kBlendDestination, GX_LO_CLEAR);
    return true;
}

void cPass::applyMatrices() const
{
    if (mTextureMatrixEffects.getCount() == 0)
        return;
    const cFxMatrix4x4* objectToView = cHcDrawInterface::mSingleInstance.mMatrixPipeline.getMatrix(
        cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::VIEW_SPACE);
    applyMatrices(*objectToView);
}

void cPass::applyMatrices(const cFxMatrix4x4& objectToView) const
{
    // Read as rows, the matrices are the renderer's row-vector transforms:
    // element (r, c) is m[4r + c].
    const float* m = objectToView.m;
    for (uint32_t i = 0; i < mTextureMatrixEffects.getCount(); ++i)
    {
        Mtx t = {};
        switch (mTextureMatrixEffects[i])
        {
        case TME_NORMALS_TO_EYE_SPACE:
        {
            // The view-space normal's x and y, mapped from -1..1 to 0..1.
            const cFxMatrix4x4 inverse = hcAffineInverse(objectToView);
            for (int r = 0; r < 2; ++r)
            {
                for (int c = 0; c < 3; ++c)
                    t[r][c] = 0.5f * inverse.m[4 * r + c];
                t[r][3] = 0.5f;
            }
            break;
        }
        case TME_BINORMALS_TO_EYE_SPACE:
            // Half the view-space x and y, without offset.
            for (int r = 0; r < 2; ++r)
            {
                for (int c = 0; c < 3; ++c)
                    t[r][c] = 0.5f * m[4 * c + r];
                t[r][3] = 0.0f;
            }
            break;
        default:
            continue;
        }
        GXLoadTexMtxImm(t, GX_TEXMTX0 + 3 * i, GX_MTX2x4);
    }
}
