/*
 * Programs the graphics processor for one pass of a material. apply sets depth, alpha test, fog,
 * the UV texture matrix, per-slot sampling and the technique pass's texture environment, then
 * picks the frame alpha mode. finalApply loads the pass's matrices and, for pass 0 only, the
 * colour channels and hardware lights. apply stores the pass and lighting rig in mCurrentPass and
 * mCurrentLightingRig, and finalApply reads them back, so finalApply must follow apply for the
 * same pass. The per-slot setters and getters share one bounds check.
 */
#include "render/materials/explicit_state_material.h"

#include <cmath>
#include <cstdint>

#include "foundation/debug/debug_stream.h"
#include "platform/gx/gx.h"
#include "reflection/types/delta_type.h"
#include "render/draw/affine_inverse.h"
#include "render/draw/matrix_pipeline.h"
#include "render/lighting/light_source.h"
#include "render/lighting/lighting_rig.h"
#include "render/shaders/shader_technique_wii.h"

namespace
{

using cTechnique = cHcShaderTechniqueWii;

// Channel × 255 truncated toward zero, low 8 bits kept (so values above 1
// wrap, as the console's conversion does).
uint8_t toByte(float channel)
{
    // Example: 0.5 gives 127.5, truncated to 127; 1.2 gives 306, whose low 8 bits are 50; -0.5
    // gives -127, whose low byte is 129.
    const float scaled = channel * 255.0f;
    // The negated comparison also catches NaN. The bound stays below 2^63, so the conversion to
    // int64_t is in range; NaN and huge channels give 0.
    if (!(std::fabs(scaled) < 9.0e18f))
        return 0;
    return static_cast<uint8_t>(static_cast<int64_t>(scaled) & 0xFF);
}

constexpr GXColor kWhite = {255, 255, 255, 255};

GXLightID lightId(int slot)
{
    // Slots 0 to 7 map to masks 1, 2, 4 … 128. The masks OR together into a channel's light mask,
    // so callers keep slot below 8.
    return static_cast<GXLightID>(1u << slot);
}

// (v, w) as a row vector times m: the first three results.
void transformRow(const cFxVector4& v, float w, const cFxMatrix4x4& m, float out[3])
{
    // Element 4 * r + c is row r, column c, with the translation in elements 12 to 14. w = 1
    // transforms a position; w = 0 drops the translation and transforms a direction.
    for (int c = 0; c < 3; ++c)
        out[c] = v.x * m.m[c] + v.y * m.m[4 + c] + v.z * m.m[8 + c] + w * m.m[12 + c];
}

// Indexed by the eAlphaMode value, so the order must match the enum; getAlphaModeName uses this
// table only when reflection has no record.
const char* const kAlphaModeNames[cHcExplicitStateMaterial::NUM_ALPHA_MODES] = {
    "ALPHA_MODE_NONE",
    "ALPHA_MODE_ADD",
    "ALPHA_MODE_BLEND",
    "ALPHA_MODE_ADD_FIRST",
    "ALPHA_MODE_BLEND_FIRST",
    "ALPHA_MODE_ADD_NO_ALPHA",
    "ALPHA_MODE_MOD2X",
    "ALPHA_MODE_BLEND_MOD2X",
    "ALPHA_MODE_ADD_MOD2X",
    "ALPHA_MODE_ADD_NO_ALPHA_MOD2X",
    "ALPHA_MODE_ADD_NO_TEXTURE_ALPHA_MOD2X",
    "ALPHA_MODE_SUBTRACT",
};

} // namespace

cHcExplicitStateMaterial::cHcExplicitStateMaterial()
{
    // These per-slot defaults are the same values the per-slot getters return for a refused slot.
    for (int i = 0; i < kMaxTextures; ++i)
    {
        mMagFilter[i] = HC_FILTER_MODE_LINEAR;
        mMinFilter[i] = HC_FILTER_MODE_LINEAR;
        mMipFilter[i] = HC_FILTER_MODE_NEAREST_POINT;
    }
}

cHcExplicitStateMaterial::~cHcExplicitStateMaterial() = default;

cHcBaseMaterial* cHcExplicitStateMaterial::clone()
{
    cHcExplicitStateMaterial* copy = new cHcExplicitStateMaterial;
    if (copy != nullptr)
        copy->copyBaseFields(*this);
    return copy;
}

void cHcExplicitStateMaterial::copyExplicitStateFields(const cHcExplicitStateMaterial& source)
{
    mLightGlowFadeDistance = source.mLightGlowFadeDistance;
    mDiffuse = source.mDiffuse;
    mAmbient = source.mAmbient;
    mEmissive = source.mEmissive;
    mSpecularColour = source.mSpecularColour;
    mSpecularPower = source.mSpecularPower;
    mBackFaceCulled = source.mBackFaceCulled;
    mZWriteEnabled = source.mZWriteEnabled;
    mZTestType = source.mZTestType;
    mAlphaTestType = source.mAlphaTestType;
    mAlphaRef = source.mAlphaRef;
    mAlphaMode = source.mAlphaMode;
    mUVMatrix = source.mUVMatrix;
    // All kMaxTextures slots are copied, whether or not a texture is bound in them.
    for (int i = 0; i < kMaxTextures; ++i)
    {
        mMagFilter[i] = source.mMagFilter[i];
        mMinFilter[i] = source.mMinFilter[i];
        mMipFilter[i] = source.mMipFilter[i];
        mAddressModes[i] = source.mAddressModes[i];
        mMipLodBias[i] = source.mMipLodBias[i];
    }
}

// --- apply --------------------------------------------------------------------

void cHcExplicitStateMaterial::apply(unsigned int pass, cHcLightingRig* rig, bool setCullMode)
{
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    // A material without a console technique, or asked for a pass its
    // technique does not have, sets its own state and leaves the texture
    // environment as it is.
    const auto* technique = dynamic_cast<const cTechnique*>(mShader);
    // pass is checked against getNumPasses before getPass is called, so an out-of-range pass never
    // reaches getPass.
    const cTechnique::cPass* techniquePass = technique != nullptr && pass < technique->getNumPasses()
                                                 ? technique->getPass(static_cast<int>(pass))
                                                 : nullptr;
    // Stored for finalApply, which rebuilds the technique pass from mCurrentPass and takes lights
    // from this rig; a null rig makes finalApply treat the draw as unlit.
    mCurrentLightingRig = rig;
    mCurrentPass = pass;

    float rows[2][4];
    // A derived getUVMatrix that returns false leaves kUVMatrixSlot holding whatever the previous
    // draw loaded.
    if (getUVMatrix(rows))
    {
        // GX_MTX2x4 loads only the first two rows, so the third row is padding. With an identity
        // mUVMatrix the rows are (1,0,0,0) and (0,1,0,0), so u and v pass through unchanged.
        Mtx m = {{rows[0][0], rows[0][1], rows[0][2], rows[0][3]},
                 {rows[1][0], rows[1][1], rows[1][2], rows[1][3]},
                 {0.0f, 0.0f, 0.0f, 0.0f}};
        GXLoadTexMtxImm(m, kUVMatrixSlot, GX_MTX2x4);
    }

    draw.setRenderState(HC_RENDER_STATE_ZWRITE_ENABLED, mZWriteEnabled ? 1 : 0);
    draw.setRenderState(HC_RENDER_STATE_ZTEST_TYPE, static_cast<unsigned int>(mZTestType));
    // The alpha test is always enabled; the default HC_ALPHATEST_ALWAYS lets every pixel pass.
    draw.setRenderState(HC_RENDER_STATE_ALPHA_TEST_ENABLED, 1);
    draw.setRenderState(HC_RENDER_STATE_ALPHA_TEST_FUNC, static_cast<unsigned int>(mAlphaTestType));
    draw.setRenderState(HC_RENDER_STATE_ALPHA_TEST_REF, mAlphaRef);
    // The draw interface's flag is the frame's fog: a material that goes
    // without fog must not switch it off for the materials drawn after it.
    const bool frameFog = draw.mFogEnabled;
    // Fog is on only when the frame has fog and kSuppressFog is clear in mFlags.
    draw.setRenderState(HC_RENDER_STATE_FOG_ENABLED, frameFog && (mFlags & kSuppressFog) == 0 ? 1 : 0);
    // Written back after setRenderState so the next material reads the frame's setting, not this
    // material's.
    draw.mFogEnabled = frameFog;

    if (techniquePass != nullptr)
    {
        // The last stage's bias stands. A stage that takes no material slot
        // (its default texture, or none) adds no material bias.
        for (int i = 0; i < techniquePass->getStageCount(); ++i)
        {
            const cTechnique::cStage* stage = techniquePass->getStage(i);
            if (stage == nullptr)
                continue;
            const int slot = static_cast<int>(stage->mMaterialTexturePass);
            // Each stage overwrites mLodBias, and 0.001 is added every time. Example: slot 2 has
            // bias 0.5 and the stages read slot 2, then an out-of-range slot; the result is 0.501
            // and then 0.001, and 0.001 stands.
            draw.mWii.mLodBias = 0.001f + (slot >= 0 && slot < kMaxTextures ? mMipLodBias[slot] : 0.0f);
        }
    }

    // Bounded by both mTextureCount and kMaxTextures, so a count above the slot arrays cannot
    // index past them. A slot with no texture keeps its previous sampler state and texture.
    for (uint32_t i = 0; i < mTextureCount && i < static_cast<uint32_t>(kMaxTextures); ++i)
    {
        if (mTextures[i] == nullptr)
            continue;
        draw.mWii.setAddressModes(i, mAddressModes[i].mU, mAddressModes[i].mV);
        draw.setFilterMode(mMagFilter[i], mMinFilter[i], mMipFilter[i], i, false);
        draw.setTexture(mTextures[i], i);
    }

    // Stays disabled when there is no technique pass, so selectFrameAlphaMode then decides from
    // the material alone.
    eFixedAlphaMode passMode = FIXED_ALPHA_MODE_DISABLE;
    if (techniquePass != nullptr)
    {
        for (int i = 0; i < techniquePass->getIndirectStageCount(); ++i)
        {
            const cTechnique::cIndirectStage* stage = techniquePass->getIndirectStage(i);
            // Indirect stages bind the texture in the slot their index names, passing the pointer
            // as stored, null included; they skip the null check of the loop above.
            if (stage != nullptr && stage->mTextureIndex >= 0 && stage->mTextureIndex < kMaxTextures)
                draw.setTexture(mTextures[stage->mTextureIndex],
                                static_cast<unsigned int>(stage->mTextureIndex));
        }
        // The pass sets its texture environment after the textures are bound; the loop below then
        // rewrites some of the stage orders it set.
        techniquePass->apply(*technique);
        passMode = techniquePass->mFrameAlphaMode;
        // A stage whose texture slot holds no texture reads none (white),
        // not whatever texture the last draw left on its map.
        for (int i = 0; i < techniquePass->getStageCount(); ++i)
        {
            const cTechnique::cStage* stage = techniquePass->getStage(i);
            // A stage whose colour input D is the previous stage's result keeps the order the pass
            // gave it.
            if (stage == nullptr || stage->mColourInputD == cTechnique::COLOURINPUT_REGPREVRGB)
                continue;
            const int slot = stage->mTextureIndex;
            // A stage keeps its texture map only when its slot is in range, below mTextureCount
            // and holds a texture. Otherwise its order is rewritten with GX_TEXMAP_NULL, keeping
            // the same texture coordinate and lighting channel.
            if (slot >= 0 && slot < kMaxTextures && static_cast<uint32_t>(slot) < mTextureCount &&
                mTextures[slot] != nullptr)
                continue;
            GXSetTevOrder(static_cast<GXTevStageID>(i), static_cast<GXTexCoordID>(stage->mUVChannel),
                          GX_TEXMAP_NULL, static_cast<GXChannelID>(stage->mStageLightingChannel));
        }
    }

    draw.setFrameAlphaMode(selectFrameAlphaMode(pass, passMode));

    // Culling is written only when the caller asks for it, so a caller can keep its own cull mode.
    if (setCullMode)
        draw.setRenderState(HC_RENDER_STATE_CULL_MODE, mBackFaceCulled ? 1 : 0);
}

eFixedAlphaMode cHcExplicitStateMaterial::selectFrameAlphaMode(unsigned int pass,
                                                               eFixedAlphaMode passMode) const
{
    // Later passes, and materials with ALPHA_MODE_NONE, take the pass's mode unchanged.
    if (pass != 0 || mAlphaMode == ALPHA_MODE_NONE)
        return passMode;
    eFixedAlphaMode materialMode = FIXED_ALPHA_MODE_DISABLE;
    switch (mAlphaMode)
    {
    case ALPHA_MODE_ADD:
    case ALPHA_MODE_ADD_FIRST:
        materialMode = FIXED_ALPHA_MODE_ADDITIVE;
        break;
    case ALPHA_MODE_BLEND:
    case ALPHA_MODE_BLEND_FIRST:
        materialMode = FIXED_ALPHA_MODE_BLEND;
        break;
    case ALPHA_MODE_ADD_NO_ALPHA:
        materialMode = FIXED_ALPHA_MODE_ADDITIVE_NO_ALPHA;
        break;
    case ALPHA_MODE_SUBTRACT:
        materialMode = FIXED_ALPHA_MODE_SUBTRACTIVE;
        break;
    // The MOD2X modes land here; they reach the assertion with materialMode still disabled.
    default:
        FxAssertMsg(0, "Material alpha mode %s not supported for Wii", getAlphaModeName(mAlphaMode));
        break;
    }
    // The material wins over a disabled, equal or blend pass mode; any other pass mode is kept.
    // Example: material ADD with pass BLEND gives ADDITIVE; material BLEND with pass ADDITIVE also
    // gives ADDITIVE, from the pass.
    if (passMode == FIXED_ALPHA_MODE_DISABLE || passMode == materialMode ||
        passMode == FIXED_ALPHA_MODE_BLEND)
        return materialMode;
    return passMode;
}

const char* cHcExplicitStateMaterial::getAlphaModeName(eAlphaMode mode)
{
    // The reflected member name once the material records are registered;
    // the same names from the table before.
    const cDeltaEnum reflected = cDeltaType(cFxName<char>("cHcExplicitStateMaterial::eAlphaMode")).getEnum();
    if (reflected.getExists())
        return reflected.findMember(static_cast<int>(mode)).getName();
    const int index = static_cast<int>(mode);
    // A value outside the table gives an empty string.
    return index >= 0 && index < NUM_ALPHA_MODES ? kAlphaModeNames[index] : "";
}

bool cHcExplicitStateMaterial::getUVMatrix(float (&rows)[2][4]) const
{
    // Takes the 2D part of mUVMatrix in column form: row 0 is (m0, m4, 0, m8), so u' = m0·u + m4·v
    // + m8. Element 2 of each row is zero, and the offsets m8 and m9 sit in the last column.
    // Always returns true.
    const float* u = mUVMatrix.m;
    rows[0][0] = u[0];
    rows[0][1] = u[4];
    rows[0][2] = 0.0f;
    rows[0][3] = u[8];
    rows[1][0] = u[1];
    rows[1][1] = u[5];
    rows[1][2] = 0.0f;
    rows[1][3] = u[9];
    return true;
}

// --- finalApply ---------------------------------------------------------------

void cHcExplicitStateMaterial::finalApply()
{
    const auto* technique = dynamic_cast<const cTechnique*>(mShader);
    // Rebuilds the pass from the mCurrentPass stored by apply, with the same range check.
    const cTechnique::cPass* techniquePass = technique != nullptr && mCurrentPass < technique->getNumPasses()
                                                 ? technique->getPass(static_cast<int>(mCurrentPass))
                                                 : nullptr;
    // Matrices are loaded for every pass; the lighting below is set up only for pass 0.
    if (techniquePass != nullptr)
        techniquePass->applyMatrices();

    bool vertexColour = false;
    bool lit = false;
    if (technique != nullptr)
    {
        const cTechnique::eVertexFormat format = technique->getVertexFormat();
        // Formats that carry a vertex colour make it the material colour source; all other formats
        // use the colour register.
        vertexColour = format == cTechnique::VF_POSCOL || format == cTechnique::VF_POSCOLTEX ||
                       format == cTechnique::VF_POSNORMCOLTEX;
        // Lit needs a rig, at least one technique light, and a first light that is not LT_NONE;
        // later entries are not checked here.
        lit = mCurrentLightingRig != nullptr && technique->getLightCount() > 0 &&
              technique->getLight(0) != cTechnique::LT_NONE;
    }
    // The lights and channels of pass 0 stay for the later passes.
    if (mCurrentPass != 0)
        return;

    const GXColorSrc materialSource = vertexColour ? GX_SRC_VTX : GX_SRC_REG;
    if (!lit)
    {
        // Unlit: lighting is off on both channels, so colour 0 is the vertex colour or the white
        // register, and only one channel is used.
        GXSetChanAmbColor(GX_COLOR0A0, kWhite);
        GXSetChanMatColor(GX_COLOR0A0, kWhite);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, materialSource, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetChanCtrl(GX_COLOR1A1, GX_FALSE, GX_SRC_REG, materialSource, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetNumChans(1);
        return;
    }
    // technique is non-null here, because lit requires it.
    loadLights(*technique, vertexColour);
}

void cHcExplicitStateMaterial::loadLights(const cHcShaderTechniqueWii& technique, bool vertexColour)
{
    cHcLightingRig& rig = *mCurrentLightingRig;
    unsigned int directional = 0, spot = 0, point = 0;
    // Counts the lights of each type the technique wants; each count caps how many of the rig's
    // best lights of that type are taken.
    for (uint32_t i = 0; i < technique.getLightCount(); ++i)
    {
        switch (technique.getLight(static_cast<int>(i)))
        {
        case cTechnique::LT_DIRECTIONAL:
            ++directional;
            break;
        case cTechnique::LT_SPOT:
            ++spot;
            break;
        case cTechnique::LT_POINT:
            ++point;
            break;
        default:
            break;
        }
    }

    cHcMatrixPipeline& pipeline = cHcDrawInterface::mSingleInstance.mMatrixPipeline;
    const cFxMatrix4x4 worldToView =
        *pipeline.getMatrix(cHcMatrixPipeline::WORLD_SPACE, cHcMatrixPipeline::VIEW_SPACE);
    // Directions go through the transpose of view-to-world (the inverse
    // transpose of world-to-view), so a scaled view keeps them perpendicular.
    const cFxMatrix4x4 viewToWorld = hcAffineInverse(worldToView);
    // With vertex colours the light colour is not scaled. Otherwise each channel is multiplied by
    // the diffuse colour, because the material register is set to white below.
    auto lightColour = [&](const cFxVector4& c)
    {
        return GXColor{toByte(c.x * (vertexColour ? 1.0f : mDiffuse.mR)),
                       toByte(c.y * (vertexColour ? 1.0f : mDiffuse.mG)),
                       toByte(c.z * (vertexColour ? 1.0f : mDiffuse.mB)), 0};
    };

    uint32_t diffuseMask = 0;
    uint32_t specularMask = 0;
    // Hardware slots 0 to 7 fill in order: each directional light, followed by its specular slot
    // when it has one, then spot lights, then point lights. Once full is set, every loop stops.
    int slot = 0;
    bool full = false;

    const unsigned int directionalCount = rig.getNumBestLightsByType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL);
    for (unsigned int i = 0; !full && i < directional && i < directionalCount; ++i)
    {
        if (slot >= 8)
        {
            full = true;
            break;
        }
        const cHcLightSource* light = rig.getBestLightByType(i, cHcLightSource::LIGHT_TYPE_DIRECTIONAL);
        if (light == nullptr || !light->isActive())
        {
            ++slot; // an inactive light uses up its slot
            continue;
        }
        diffuseMask |= lightId(slot);
        const cFxVector4& d = light->mDirection;
        float v[3];
        // Multiplies by the transpose of viewToWorld's upper 3x3 (element 4c + r), as the comment
        // above describes.
        for (int c = 0; c < 3; ++c)
            v[c] =
                d.x * viewToWorld.m[4 * c] + d.y * viewToWorld.m[4 * c + 1] + d.z * viewToWorld.m[4 * c + 2];
        GXLightObj object = {};
        GXInitLightColor(&object, lightColour(light->mColour));
        // The light is placed 1e10 units back along its GX-space direction, which has z negated.
        // The attenuation terms (1,0,0) and (1,0,0) make both the angle and distance factors
        // constant at 1.
        GXInitLightPos(&object, -1.0e10f * v[0], -1.0e10f * v[1], 1.0e10f * v[2]);
        GXInitLightDir(&object, v[0], v[1], -v[2]);
        GXInitLightAttn(&object, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        GXLoadLightObjImm(&object, lightId(slot));
        ++slot;

        bool specular = false;
        light->getSpecularEnabled(specular);
        // A specular slot needs the light's specular flag, a positive mSpecularPower and a free
        // slot; if no slot is left, light loading stops entirely.
        if (specular && mSpecularPower > 0.0f)
        {
            if (slot >= 8)
            {
                full = true;
                break;
            }
            specularMask |= lightId(slot);
            const cFxVector4& s = light->mSpecularColour;
            GXLightObj highlight = {};
            GXInitLightColor(&highlight, {toByte(s.x), toByte(s.y), toByte(s.z), 255});
            // The half-angle between the toward-light vector (-v0, -v1, v2) and the view axis
            // (0,0,1). Example: v = (0,0,1) gives h = (0,0,1), unchanged by normalising; v =
            // (0,0,-1) gives h = 0, which takes the zero scale.
            float h[3] = {-0.5f * v[0], -0.5f * v[1], 0.5f * (v[2] + 1.0f)};
            const float lengthSquared = h[0] * h[0] + h[1] * h[1] + h[2] * h[2];
            const float scale = lengthSquared <= 1.24726e-37f ? 0.0f : 1.0f / std::sqrt(lengthSquared);
            GXInitSpecularDirHA(&highlight, 0.0f, 0.0f, -1.0f, h[0] * scale, h[1] * scale, h[2] * scale);
            // With p = mSpecularPower, the terms are a2 = 1, k0 = p/2 and k2 = 1 - p/2; for
            // example, p = 2 gives 1 and 0, and p = 4 gives 2 and -1.
            GXInitLightAttn(&highlight, 0.0f, 0.0f, 1.0f, mSpecularPower / 2.0f, 0.0f,
                            1.0f - mSpecularPower / 2.0f);
            GXLoadLightObjImm(&highlight, lightId(slot));
            ++slot;
        }
    }

    // Spot lights, then point lights (which have no direction).
    const struct
    {
        cHcLightSource::eLightType mType;
        unsigned int mWanted;
    } positioned[2] = {{cHcLightSource::LIGHT_TYPE_SPOT, spot}, {cHcLightSource::LIGHT_TYPE_POINT, point}};
    for (const auto& kind : positioned)
    {
        const unsigned int available = rig.getNumBestLightsByType(kind.mType);
        for (unsigned int i = 0; !full && i < kind.mWanted && i < available; ++i)
        {
            if (slot >= 8)
            {
                full = true;
                break;
            }
            const cHcLightSource* light = rig.getBestLightByType(i, kind.mType);
            if (light == nullptr || !light->isActive())
            {
                ++slot;
                continue;
            }
            diffuseMask |= lightId(slot);
            GXLightObj object = {};
            GXInitLightColor(&object, lightColour(light->mColour));
            float p[3];
            // The position uses w = 1, so it is translated into view space; the spot direction
            // below uses w = 0. Both have z negated, as for directional lights.
            transformRow(light->mPosition, 1.0f, worldToView, p);
            GXInitLightPos(&object, p[0], p[1], -p[2]);
            if (kind.mType == cHcLightSource::LIGHT_TYPE_SPOT)
            {
                float d[3];
                transformRow(light->mDirection, 0.0f, worldToView, d);
                GXInitLightDir(&object, d[0], d[1], -d[2]);
                // Spot lights take the angular terms a0 and a1 from the light; point lights use a
                // constant angular factor. Both take k0 to k2 for distance.
                GXInitLightAttn(&object, light->mA0, light->mA1, 0.0f, light->mK0, light->mK1, light->mK2);
            }
            else
                GXInitLightAttn(&object, 1.0f, 0.0f, 0.0f, light->mK0, light->mK1, light->mK2);
            GXLoadLightObjImm(&object, lightId(slot));
            ++slot;
        }
    }

    const cHcColour& rigAmbient = rig.getAmbient();
    const float emissive[3] = {vertexColour ? 0.0f : mEmissive.mR, vertexColour ? 0.0f : mEmissive.mG,
                               vertexColour ? 0.0f : mEmissive.mB};
    const float ambient[3] = {vertexColour ? 1.0f : mAmbient.mR, vertexColour ? 1.0f : mAmbient.mG,
                              vertexColour ? 1.0f : mAmbient.mB};
    // The ambient register is emissive plus rig ambient times material ambient. Example: 0.1 + 0.5
    // × 0.4 = 0.3, which becomes byte 76. With vertex colours, emissive becomes 0 and the material
    // ambient becomes 1, and alpha is 255 instead of the diffuse alpha.
    GXSetChanAmbColor(GX_COLOR0A0, {toByte(emissive[0] + rigAmbient.mR * ambient[0]),
                                    toByte(emissive[1] + rigAmbient.mG * ambient[1]),
                                    toByte(emissive[2] + rigAmbient.mB * ambient[2]),
                                    toByte(vertexColour ? 1.0f : mDiffuse.mA)});
    GXSetChanMatColor(GX_COLOR0A0, kWhite);
    const GXColorSrc materialSource = vertexColour ? GX_SRC_VTX : GX_SRC_REG;
    // Channel 0 lights only the slots in diffuseMask, with clamped diffuse and spot attenuation;
    // the specular slots go to channel 1.
    GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_REG, materialSource, diffuseMask, GX_DF_CLAMP, GX_AF_SPOT);
    if (specularMask != 0)
    {
        GXSetChanAmbColor(GX_COLOR1A1, {0, 0, 0, toByte(mDiffuse.mA)});
        // Channel 1 carries specular: black ambient, the specular colour as material colour (white
        // with vertex colours), and two channels in use.
        GXSetChanMatColor(GX_COLOR1A1, {toByte(vertexColour ? 1.0f : mSpecularColour.mR),
                                        toByte(vertexColour ? 1.0f : mSpecularColour.mG),
                                        toByte(vertexColour ? 1.0f : mSpecularColour.mB), 255});
        GXSetChanCtrl(GX_COLOR1, GX_TRUE, GX_SRC_REG, GX_SRC_REG, specularMask, GX_DF_NONE, GX_AF_SPEC);
        GXSetNumChans(2);
    }
    else
    {
        GXSetChanCtrl(GX_COLOR1, GX_FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetNumChans(1);
    }
    // With lighting on and no lights, alpha 0 is the material alpha times the ambient alpha set
    // above: the diffuse alpha with the register source, or the vertex alpha with vertex colours.
    GXSetChanCtrl(GX_ALPHA0, GX_TRUE, GX_SRC_REG, materialSource, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetChanCtrl(GX_ALPHA1, specularMask != 0 ? GX_TRUE : GX_FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE,
                  GX_AF_NONE);
}

// --- Per-slot properties --------------------------------------------------------

bool cHcExplicitStateMaterial::checkSlot(int slot, const char* property) const
{
    // A null property makes the refusal silent; the getters pass null, so only the setters report.
    if (slot >= 0 && slot < kMaxTextures)
        return true;
    if (property != nullptr)
        cDebugStream::outputError("Material \"%s\" has %d texture slots: %s %d refused", mName.getCStr(),
                                  kMaxTextures, property, slot);
    return false;
}

// Each use defines a setter and a getter. The field expression indexes by slot and is evaluated
// only after checkSlot passes. A refused slot gets a message in the setter and the fallback value
// in the getter.
#define HC_SLOT_PROPERTY(Name, field, Type, fallback)                                                        \
    void cHcExplicitStateMaterial::set##Name(int slot, Type value)                                           \
    {                                                                                                        \
        if (checkSlot(slot, #Name))                                                                          \
            field = value;                                                                                   \
    }                                                                                                        \
    Type cHcExplicitStateMaterial::get##Name(int slot) const                                                 \
    {                                                                                                        \
        return checkSlot(slot, nullptr) ? field : fallback;                                                  \
    }

// The fallbacks match the constructor's filters, the sAddressModes defaults and the zeroed
// mMipLodBias.
HC_SLOT_PROPERTY(MagFilter, mMagFilter[slot], eHcFilterMode, HC_FILTER_MODE_LINEAR)
HC_SLOT_PROPERTY(MinFilter, mMinFilter[slot], eHcFilterMode, HC_FILTER_MODE_LINEAR)
HC_SLOT_PROPERTY(MipFilter, mMipFilter[slot], eHcFilterMode, HC_FILTER_MODE_NEAREST_POINT)
HC_SLOT_PROPERTY(TextureAddrModeU, mAddressModes[slot].mU, eHcTextureAddrMode, HC_TEXTURE_ADDR_MODE_WRAP)
HC_SLOT_PROPERTY(TextureAddrModeV, mAddressModes[slot].mV, eHcTextureAddrMode, HC_TEXTURE_ADDR_MODE_WRAP)
HC_SLOT_PROPERTY(TextureAddrModeW, mAddressModes[slot].mW, eHcTextureAddrMode, HC_TEXTURE_ADDR_MODE_WRAP)
HC_SLOT_PROPERTY(MipLodBias, mMipLodBias[slot], float, 0.0f)

#undef HC_SLOT_PROPERTY
