/*
 * Drives the console's graphics processor for the renderer. It tracks the current render target,
 * draw context, material and per-stage texture state, and turns render, blend, fog and filter
 * settings into GX calls. It loads transforms through the matrix pipeline, sends static, dynamic
 * and skinned primitive sets, and draws screen-space rectangles, sprites, quads and lines. A frame
 * runs beginScene, the draws, endScene, then submitScene, which hands the frame to the display
 * manager and moves on to the next dynamic vertex buffer. Most calls pass a log entry to record,
 * which counts it and, while recording is on, keeps it for tests.
 */
#include "render/draw/draw_interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "platform/gx/gx.h"
#include "platform/os/cache.h"
#include "render/display/display_manager.h"
#include "render/draw/affine_inverse.h"
#include "render/draw/draw_context.h"
#include "render/geometry/dynamic_geometry.h"
#include "render/geometry/primitive_set.h"
#include "render/materials/base_material.h"
#include "render/materials/material_modifier.h"
#include "render/textures/texture.h"
#include "render/textures/texture_data.h"
#include "render/viewports/render_target.h"

cHcDrawInterface cHcDrawInterface::mSingleInstance;

namespace
{

// The unsigned integer part of 255 × channel; a channel outside 0 to 1 is
// the caller's fault and wraps as a byte does.
uint8_t toByte(float channel)
{
    // For example, 0.5 gives 127 (127.5 truncated) and 1.0 gives 255.
    return static_cast<uint8_t>(static_cast<int>(255.0f * channel));
}

GXColor toGX(const cHcColour& colour)
{
    return {toByte(colour.mR), toByte(colour.mG), toByte(colour.mB), toByte(colour.mA)};
}

void sendColour(const cHcColour& colour)
{
    GXColor c = toGX(colour);
    // Sent as a direct RGBA8 colour, so it must follow the position in the attribute order
    // beginPrimitive declares.
    GXColor4u8(c.r, c.g, c.b, c.a);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and lifetime
// ---------------------------------------------------------------------------

cHcDrawInterfaceWii::cHcDrawInterfaceWii()
{
    // Top 0 and bottom 448, so y grows downward over a 640 × 448 area until setPrimitiveProjection
    // replaces it with the render mode's size.
    C_MTXOrtho(mPrimitiveProjection, 0.0f, 448.0f, 0.0f, 640.0f, 0.0f, -1.0f);
    for (cFxMatrix4x4& matrix : mBlendMatrices)
        matrix.setIdentity();
}

// Once the buffers exist, the size stays fixed, because shutdown frees the block with the same
// count × size product that init allocated. Call this before init for it to take effect.
void cHcDrawInterfaceWii::setDynamicBufferSize(int size)
{
    if (mDynamicBuffers != nullptr)
        return;
    mDynamicBufferSize = size;
}

cHcDrawInterface::cHcDrawInterface()
{
    // Links the platform part back to its owner, so it can reach the matrix pipeline.
    mWii.mOwner = this;
    // Until a view port applies its camera, the fog planes come from the
    // default camera's projection (near 0.25, far 2000).
    Mtx44 projection;
    // The field of view is 44 degrees, with a 640 : 448 aspect ratio.
    C_MTXPerspective(projection, 44.0f, 640.0f / 448.0f, 0.25f, 2000.0f);
    cFxMatrix4x4 viewToProjected;
    // The Mtx44 is row-major, so its rows become the rows of the renderer's matrix unchanged.
    std::memcpy(viewToProjected.m, projection, sizeof projection);
    mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::VIEW_SPACE, cHcMatrixPipeline::PROJECTED_SPACE,
                                         viewToProjected);
}

void cHcDrawInterface::init()
{
    mDisplayManager = &cHcDisplayManager::mSingleInstance;
    cHcDrawInterfaceWii& w = mWii;
    w.mDynamicBufferEnabled = true;
    w.mDynamicWriteOffset = 0;
    w.mDynamicBufferIndex = 0;
    if (w.mDynamicBuffers == nullptr)
    {
        // All kDynamicBufferCount buffers come from one 32-byte-aligned block. Only the first init
        // allocates it; later calls only reset the write position and the buffer index.
        w.mDynamicBuffers = static_cast<uint8_t*>(
            gHcMainMemory->allocAligned(cHcDrawInterfaceWii::kDynamicBufferCount * w.mDynamicBufferSize, 32));
        FxAssertMsg(w.mDynamicBuffers != nullptr, "No room for the dynamic geometry buffer.");
    }
    // The locked cache is enabled here because the blending matrices are copied into it at the
    // offsets set below.
    LCEnable();
    w.mLockedBlendingMatrices = cHcDrawInterfaceWii::kLockedBlendingMatrices;
    w.mLockedWorkArea = cHcDrawInterfaceWii::kLockedWorkArea;
    mInitialised = true;
    record({eHcDrawCall::init});
}

void cHcDrawInterface::shutdown()
{
    LCDisable();
    cHcDrawInterfaceWii& w = mWii;
    if (w.mDynamicBuffers != nullptr)
    {
        // The size is the same product that was used at allocation.
        gHcMainMemory->freeAligned(w.mDynamicBuffers,
                                   cHcDrawInterfaceWii::kDynamicBufferCount * w.mDynamicBufferSize);
        w.mDynamicBuffers = nullptr;
    }
    mInitialised = false;
    record({eHcDrawCall::shutdown});
}

void cHcDrawInterface::tidyupResources()
{
    // This only counts and logs the call; there is nothing to release here.
    record({eHcDrawCall::tidyupResources});
}

// ---------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------

void cHcDrawInterface::beginScene()
{
    // Nothing chosen in the previous frame carries over into this one.
    mCurrentTarget = nullptr;
    mCurrentMaterial = nullptr;
    mDrawContext = nullptr;
    mZSortedSceneGraph = nullptr;
    mCullingVolume = nullptr;
    mZSortedDrawing = false;
    mFogEnabled = false;
    // Forgetting the last final-applied material makes the first material of the frame run
    // finalApply again.
    mWii.mLastFinalApplied = nullptr;
    // The clear colour is set before the display manager starts the scene.
    GXSetCopyClear(toGX(mClearColour), 0xFFFFFF);
    if (mDisplayManager != nullptr)
        mDisplayManager->applySceneStart();
    record({eHcDrawCall::beginScene});
}

void cHcDrawInterface::endScene()
{
    // Bound textures are forgotten and the materials' primitive lists are emptied, so the next
    // frame starts with no references left from this one.
    for (sBoundStage& stage : mBound)
        stage.mTexture = nullptr;
    mWii.mLastFinalApplied = nullptr;
    cHcBaseMaterial::emptyPrimitiveLists();
    record({eHcDrawCall::endScene});
}

void cHcDrawInterface::submitScene()
{
    record({eHcDrawCall::submitScene});
    if (mDisplayManager != nullptr)
        mDisplayManager->displayScene();
    // Vertex data written in frame n is not written again before frame n + 3.
    cHcDrawInterfaceWii& w = mWii;
    // The buffer index cycles 0, 1, …, kDynamicBufferCount − 1, 0, and writing restarts at the
    // start of the new buffer.
    w.mDynamicBufferIndex = (w.mDynamicBufferIndex + 1) % cHcDrawInterfaceWii::kDynamicBufferCount;
    w.mDynamicWriteOffset = 0;
    // Zeroing the usage count of the buffer about to be written makes the tracking measure only
    // this frame's use of it.
    if (w.mDynamicUsageTracking)
        w.mDynamicCurrentUse[w.mDynamicBufferIndex] = 0;
}

void cHcDrawInterface::setTarget(cHcRenderTarget* target, bool force)
{
    sHcDrawRecord entry{eHcDrawCall::setTarget};
    entry.mObject = target;
    entry.mFlag = force;
    record(entry);
    // Every call is logged, but the target is applied only when it changes or force is set. A null
    // target is remembered but nothing is applied.
    if (target != mCurrentTarget || force)
    {
        mCurrentTarget = target;
        if (target != nullptr)
            target->apply(*this, force);
    }
}

// ---------------------------------------------------------------------------
// Draw context and material
// ---------------------------------------------------------------------------

void cHcDrawInterface::setDrawContext(cHcDrawContext& context, bool keepMaterial)
{
    mDrawContext = &context;
    if (!keepMaterial)
    {
        mCurrentMaterial = nullptr;
        // Clearing the applied flag makes the next drawPrimitiveSet apply the current material
        // against this context's modifier.
        mWii.mMaterialApplied = false;
    }
    // −2 means no transform is loaded, so the next setTransform loads even an index equal to the
    // previous one.
    mCurrentTransformIndex = -2;
}

void cHcDrawInterface::clearDrawContext(cHcDrawContext&, bool keepMaterial)
{
    if (!keepMaterial)
    {
        mCurrentMaterial = nullptr;
        mCurrentPass = 0;
        // Uses the current context, not the argument, so this must run before mDrawContext is
        // cleared below. A material that the context's modifier changed is given back its own
        // values.
        cHcMaterialModifier* modifier = mDrawContext != nullptr ? mDrawContext->mMaterialModifier : nullptr;
        if (modifier != nullptr && modifier->mHeldMaterial != nullptr)
        {
            modifier->restore(*modifier->mHeldMaterial);
            modifier->mHeldMaterial = nullptr;
        }
    }
    mDrawContext = nullptr;
    mCurrentTransformIndex = -2;
}

// Needs a current material. update runs first, then the modifier's changes, then apply for the
// current pass and rig.
void cHcDrawInterface::applyCurrentMaterial()
{
    cHcBaseMaterial* material = mCurrentMaterial;
    material->update();
    cHcMaterialModifier* modifier = mDrawContext != nullptr ? mDrawContext->mMaterialModifier : nullptr;
    if (modifier != nullptr)
    {
        // The material the modifier changed last is restored first, so at most one material
        // carries its changes at a time.
        if (modifier->mHeldMaterial != nullptr)
        {
            modifier->restore(*modifier->mHeldMaterial);
            modifier->mHeldMaterial = nullptr;
        }
        modifier->modify(*material);
        modifier->mHeldMaterial = material;
    }
    material->apply(mCurrentPass, mWii.mLightingRig, true);
}

void cHcDrawInterface::setMaterial(cHcBaseMaterial* material, unsigned int pass, cHcLightingRig* rig)
{
    // A null material only clears the current one; nothing is sent.
    if (material == nullptr)
    {
        mCurrentMaterial = nullptr;
        mCurrentPass = pass;
        return;
    }
    // Repeating the same material and pass changes nothing, not even the rig.
    if (material == mCurrentMaterial && pass == mCurrentPass)
        return;
    mCurrentMaterial = material;
    mCurrentPass = pass;
    mWii.mLightingRig = rig;
    // The material is marked applied, so drawPrimitiveSet does not apply it a second time.
    mWii.mMaterialApplied = true;
    applyCurrentMaterial();
}

// ---------------------------------------------------------------------------
// Render, blend and fog state
// ---------------------------------------------------------------------------

void cHcDrawInterface::sendAlphaCompare()
{
    // The reference value is truncated to a byte. The second comparison is GX_NEVER joined with
    // OR, so only the first comparison decides.
    const uint8_t ref = static_cast<uint8_t>(mWii.mAlphaRef);
    if (mWii.mAlphaTest)
    {
        GXSetAlphaCompare(static_cast<GXCompare>(mWii.mAlphaFunc), ref, GX_AOP_OR, GX_NEVER, ref);
        // The depth test moves after texturing, so pixels that the alpha test rejects write no
        // depth.
        GXSetZCompLoc(GX_FALSE);
    }
    else
        GXSetAlphaCompare(GX_ALWAYS, ref, GX_AOP_OR, GX_NEVER, ref);
}

void cHcDrawInterface::sendFog()
{
    const cFxMatrix4x4& projection =
        *mMatrixPipeline.getMatrix(cHcMatrixPipeline::VIEW_SPACE, cHcMatrixPipeline::PROJECTED_SPACE);
    const float m22 = projection.m[2 * 4 + 2];
    const float m23 = projection.m[2 * 4 + 3];
    // For a GX perspective matrix, m22 = −n/(f − n) and m23 = −f n/(f − n), so m23/m22 = f and
    // m23/(m22 − 1) = n. With near 0.25 and far 2000, m22 ≈ −0.000125 and m23 ≈ −0.25003, which
    // give 2000 and 0.25.
    const float farZ = m23 / m22;
    const float nearZ = farZ * m22 / (m22 - 1.0f);
    FxAssertMsgAs(nearZ < farZ, "N < F",
                  "Something has gone wrong in setRenderState(HR_RENDER_STATE_FOG_ENABLED).");
    // Adding 0.0001 to the end keeps a range whose start equals its end from collapsing to zero
    // width.
    GXSetFog(mFogEnabled ? GX_FOG_PERSP_LIN : GX_FOG_NONE, mWii.mFogStart, mWii.mFogEnd + 0.0001f, nearZ,
             farZ, toGX(mWii.mFogColour));
}

void cHcDrawInterface::setRenderState(eHcRenderState state, unsigned int value)
{
    sHcDrawRecord entry{eHcDrawCall::setRenderState};
    entry.mValue = static_cast<int>(state);
    entry.mStateValue = value;
    record(entry);
    cHcDrawInterfaceWii& w = mWii;
    switch (state)
    {
    // Depth test, function and write are sent together, so changing one of them resends the cached
    // other two.
    case HC_RENDER_STATE_ZWRITE_ENABLED:
        w.mDepthWrite = value != 0;
        GXSetZMode(w.mDepthTest, static_cast<GXCompare>(w.mDepthFunc), w.mDepthWrite);
        break;
    case HC_RENDER_STATE_ALPHA_TEST_ENABLED:
        w.mAlphaTest = value != 0;
        sendAlphaCompare();
        break;
    case HC_RENDER_STATE_ALPHA_TEST_REF:
        w.mAlphaRef = value;
        // A reference or function set while the test is off is only stored; enabling the test
        // later sends it through sendAlphaCompare.
        if (w.mAlphaTest)
            sendAlphaCompare();
        break;
    case HC_RENDER_STATE_ALPHA_TEST_FUNC:
        w.mAlphaFunc = value;
        if (w.mAlphaTest)
            sendAlphaCompare();
        break;
    case HC_RENDER_STATE_FOG_ENABLED:
        mFogEnabled = value != 0;
        sendFog();
        break;
    case HC_RENDER_STATE_COLOUR_WRITE_ENABLED:
        // 0 writes nothing, 1 writes colour only, and 2 writes colour and alpha. Larger values are
        // ignored.
        if (value > 2)
            break;
        GXSetColorUpdate(value >= 1);
        GXSetAlphaUpdate(value == 2);
        break;
    case HC_RENDER_STATE_ZTEST_TYPE:
        w.mDepthFunc = value;
        GXSetZMode(w.mDepthTest, static_cast<GXCompare>(value), w.mDepthWrite);
        break;
    case HC_RENDER_STATE_CULL_MODE:
        GXSetCullMode(static_cast<GXCullMode>(value));
        break;
    // Unlisted states are logged but change nothing.
    default:
        break;
    }
}

void cHcDrawInterface::setFrameAlphaMode(eFixedAlphaMode mode)
{
    sHcDrawRecord entry{eHcDrawCall::setFrameAlphaMode};
    entry.mValue = mode;
    record(entry);
    // An unknown mode is logged but leaves the blend mode as it was.
    switch (mode)
    {
    case FIXED_ALPHA_MODE_DISABLE:
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
        break;
    case FIXED_ALPHA_MODE_BLEND:
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
        break;
    case FIXED_ALPHA_MODE_ADDITIVE:
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_CLEAR);
        break;
    case FIXED_ALPHA_MODE_SUBTRACTIVE:
        GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
        break;
    case FIXED_ALPHA_MODE_BLEND_INVALPHA:
        GXSetBlendMode(GX_BM_BLEND, GX_BL_INVSRCALPHA, GX_BL_SRCALPHA, GX_LO_CLEAR);
        break;
    case FIXED_ALPHA_MODE_BLEND_DESTALPHA:
        GXSetBlendMode(GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_INVDSTALPHA, GX_LO_CLEAR);
        break;
    case FIXED_ALPHA_MODE_ADDITIVE_NO_ALPHA:
        GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
        break;
    default:
        break;
    }
}

// The two unnamed floats are unused. setRenderState logs its own entry and sends the fog, so one
// setFog produces two log entries.
void cHcDrawInterface::setFog(bool enable, float start, float end, float, float, const cHcColour& colour)
{
    mFogEnabled = enable;
    mWii.mFogStart = start;
    mWii.mFogEnd = end;
    mWii.mFogColour = colour;
    sHcDrawRecord entry{eHcDrawCall::setFog};
    entry.mFlag = enable;
    entry.mColour = colour;
    record(entry);
    setRenderState(HC_RENDER_STATE_FOG_ENABLED, enable ? 1 : 0);
}

void cHcDrawInterface::setSingleStageDefaultShader()
{
    record({eHcDrawCall::setSingleStageDefaultShader});
    cHcDrawInterfaceWii& w = mWii;
    // The cached values are reset too, so later setRenderState calls combine with these defaults
    // rather than with stale values.
    w.mDepthWrite = true;
    w.mDepthTest = true;
    w.mDepthFunc = GX_LEQUAL;
    w.mBlendSrc = GX_BL_ONE;
    w.mBlendDst = GX_BL_ZERO;
    w.mAlphaTest = false;
    w.mAlphaRef = 127;
    w.mAlphaFunc = GX_ALWAYS;
    w.mMinLod = 0.0f;

    GXSetAlphaCompare(GX_ALWAYS, 127, GX_AOP_OR, GX_NEVER, 127);
    GXSetZCompLoc(GX_FALSE);
    // Blending with ONE and ZERO writes the source colour unchanged.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXSetZMode(w.mDepthTest, static_cast<GXCompare>(w.mDepthFunc), w.mDepthWrite);
    GXSetColorUpdate(GX_TRUE);
    GXSetAlphaUpdate(GX_TRUE);
    GXSetCullMode(GX_CULL_FRONT);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_VTX, GX_SRC_VTX, GX_LIGHT0, GX_DF_NONE, GX_AF_NONE);

    GXSetFog(GX_FOG_NONE, w.mFogStart, w.mFogEnd, 0.0f, 1.0f, GXColor{0, 0, 0, 0});

    for (cHcDrawInterfaceWii::sStage& stage : w.mStages)
        stage = cHcDrawInterfaceWii::sStage();

    GXSetNumTevStages(1);
    GXSetNumIndStages(0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    // With a = 0, b = texture colour, c = rasterised colour and d = 0, the stage computes texture
    // × vertex colour, and the alpha does the same.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
}

// ---------------------------------------------------------------------------
// Texture state
// ---------------------------------------------------------------------------

void cHcDrawInterfaceWii::setAddressModes(unsigned int stage, eHcTextureAddrMode s, eHcTextureAddrMode t)
{
    // Out-of-range stages are ignored. The modes are only stored and take effect at the stage's
    // next setTexture.
    if (stage >= kStages)
        return;
    mStages[stage].mAddressS = s;
    mStages[stage].mAddressT = t;
}

void cHcDrawInterface::setTextureAddressMode(eHcTextureAddrMode mode, unsigned int stage, bool)
{
    sHcDrawRecord entry{eHcDrawCall::setTextureAddressMode};
    entry.mValue = static_cast<int>(mode);
    entry.mStage = static_cast<int>(stage);
    record(entry);
    FxAssertMsgAs(mode != HC_TEXTURE_ADDR_MODE_BORDER, "(texAddressMode != HC_TEXTURE_ADDR_MODE_BORDER)",
                  "Border mode unsupported");
    // S and T get the same mode.
    mWii.setAddressModes(stage, mode, mode);
}

void cHcDrawInterface::setFilterMode(eHcFilterMode mag, eHcFilterMode min, eHcFilterMode mip,
                                     unsigned int stage, bool)
{
    sHcDrawRecord entry{eHcDrawCall::setFilterMode};
    entry.mValue = mag;
    entry.mMinFilter = min;
    entry.mMipFilter = mip;
    entry.mStage = static_cast<int>(stage);
    record(entry);
    if (stage >= cHcDrawInterfaceWii::kStages)
        return;
    cHcDrawInterfaceWii::sStage& s = mWii.mStages[stage];
    // Stored codes follow the table in getFilterMode, from 0 (nearest) to 5 (linear with linear
    // mip). For example, min LINEAR with mip NEAREST_POINT gives 3, and any anisotropic choice
    // gives 5. An unlisted min leaves the stored code as it was. The codes are applied at the next
    // setTexture.
    if (min == HC_FILTER_MODE_ANISOTROPIC)
        s.mMinFilter = 5;
    else if (min == HC_FILTER_MODE_NEAREST_POINT || min == HC_FILTER_MODE_LINEAR)
    {
        const bool linear = min == HC_FILTER_MODE_LINEAR;
        switch (mip)
        {
        case HC_FILTER_MODE_DISABLE:
            s.mMinFilter = linear ? 1 : 0;
            break;
        case HC_FILTER_MODE_NEAREST_POINT:
            s.mMinFilter = linear ? 3 : 2;
            break;
        case HC_FILTER_MODE_LINEAR:
        case HC_FILTER_MODE_ANISOTROPIC:
            s.mMinFilter = linear || mip == HC_FILTER_MODE_ANISOTROPIC ? 5 : 4;
            break;
        default:
            break;
        }
    }
    if (mag == HC_FILTER_MODE_NEAREST_POINT)
        s.mMagFilter = 0;
    else if (mag == HC_FILTER_MODE_LINEAR || mag == HC_FILTER_MODE_ANISOTROPIC)
        s.mMagFilter = 1;
}

void cHcDrawInterface::getFilterMode(eHcFilterMode& mag, eHcFilterMode& min, eHcFilterMode& mip,
                                     unsigned int stage) const
{
    if (stage >= cHcDrawInterfaceWii::kStages)
        return;
    const cHcDrawInterfaceWii::sStage& s = mWii.mStages[stage];
    // This inverts setFilterMode, except that anisotropic reads back as linear with linear mip.
    // Out-of-range stages or codes leave the outputs untouched.
    if (s.mMagFilter == 0)
        mag = HC_FILTER_MODE_NEAREST_POINT;
    else if (s.mMagFilter == 1)
        mag = HC_FILTER_MODE_LINEAR;
    static constexpr eHcFilterMode kMin[6][2] = {
        {HC_FILTER_MODE_NEAREST_POINT, HC_FILTER_MODE_DISABLE},
        {HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_DISABLE},
        {HC_FILTER_MODE_NEAREST_POINT, HC_FILTER_MODE_NEAREST_POINT},
        {HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_NEAREST_POINT},
        {HC_FILTER_MODE_NEAREST_POINT, HC_FILTER_MODE_LINEAR},
        {HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_LINEAR},
    };
    if (s.mMinFilter >= 0 && s.mMinFilter < 6)
    {
        min = kMin[s.mMinFilter][0];
        mip = kMin[s.mMinFilter][1];
    }
}

void cHcDrawInterface::setTexture(cHcTexture* texture, unsigned int stage)
{
    sHcDrawRecord entry{eHcDrawCall::setTexture};
    entry.mObject = texture;
    entry.mStage = static_cast<int>(stage);
    record(entry);
    if (stage >= cHcDrawInterfaceWii::kStages)
        return;
    sBoundStage& bound = mBound[stage];
    // A null texture, or one without data, clears the stage's size, so halfTexelOffset then
    // applies no offset.
    if (texture == nullptr)
    {
        bound = sBoundStage();
        return;
    }
    const cHcTextureData* data = texture->getData();
    if (data == nullptr)
    {
        bound = sBoundStage();
        return;
    }
    const cHcTextureDataWii& image = data->getPlatformData();
    const int levels = data->getMipCount();
    // Width and height are truncated to 16 bits.
    const uint16_t width = static_cast<uint16_t>(texture->getWidth());
    const uint16_t height = static_cast<uint16_t>(texture->getHeight());
    cHcDrawInterfaceWii::sStage& s = mWii.mStages[stage];
    GXTexObj& obj = mWii.mTexObjs[stage];
    const bool mipmap = levels > 1;
    const bool indexed =
        image.mImageFormat == HC_IMAGE_FORMAT_PAL4 || image.mImageFormat == HC_IMAGE_FORMAT_PAL8;
    bound.mWidth = width;
    bound.mHeight = height;
    if (indexed)
    {
        FxAssertMsg(image.mPaletteFormat == HC_IMAGE_FORMAT_COLA5551, "Unsupported palette format.");
        // The palette is loaded into the lookup table whose index equals the stage.
        GXInitTlutObj(&mWii.mTlutObjs[stage], image.mPaletteData, GX_TL_RGB5A3,
                      static_cast<uint16_t>(image.mPaletteEntries));
        GXLoadTlut(&mWii.mTlutObjs[stage], stage);
        GXInitTexObjCI(&obj, image.mImageData, width, height, static_cast<GXTexFmt>(image.mImageFormat),
                       static_cast<GXTexWrapMode>(s.mAddressS), static_cast<GXTexWrapMode>(s.mAddressT),
                       mipmap, stage);
    }
    else
        GXInitTexObj(&obj, image.mImageData, width, height, static_cast<GXTexFmt>(image.mImageFormat),
                     static_cast<GXTexWrapMode>(s.mAddressS), static_cast<GXTexWrapMode>(s.mAddressT),
                     mipmap);
    // Without mip levels only the plain filter pair is sent.
    if (!mipmap)
        GXInitTexObjFilter(&obj, static_cast<GXTexFilter>(s.mMinFilter),
                           static_cast<GXTexFilter>(s.mMagFilter));
    else
    {
        int minFilter = s.mMinFilter;
        int magFilter = s.mMagFilter;
        // Indexed images are never filtered between mip levels.
        if (indexed && minFilter >= 4)
            minFilter = 1;
        if (indexed && magFilter >= 4)
            magFilter = 1;
        // Anisotropy applies only to code 5, so an indexed image changed to code 1 above gets
        // GX_ANISO_1.
        const GXAnisotropy aniso = minFilter == 5 ? static_cast<GXAnisotropy>(s.mMaxAniso) : GX_ANISO_1;
        // The LOD range runs from mMinLod to levels − 1; for example, 4 levels give a maximum LOD
        // of 3.
        GXInitTexObjLOD(&obj, static_cast<GXTexFilter>(minFilter), static_cast<GXTexFilter>(magFilter),
                        mWii.mMinLod, static_cast<float>(levels - 1), mWii.mLodBias + mWii.mLodBiasOffset,
                        GX_TRUE, GX_TRUE, aniso);
    }
    GXLoadTexObj(&obj, static_cast<GXTexMapID>(stage));
    bound.mTexture = texture;
}

// ---------------------------------------------------------------------------
// Primitive sets
// ---------------------------------------------------------------------------

void cHcDrawInterface::finalApplyCurrentMaterial()
{
    // finalApply runs once for each change of material until beginScene or endScene forgets the
    // last one.
    if (mCurrentMaterial != nullptr && mCurrentMaterial != mWii.mLastFinalApplied)
    {
        mWii.mLastFinalApplied = mCurrentMaterial;
        mCurrentMaterial->finalApply();
    }
}

void cHcDrawInterface::drawPrimitiveSet(const cHcPrimitiveSet& set)
{
    // A material left unapplied by setDrawContext or clearDrawContext is applied here, on the
    // first set drawn.
    if (!mWii.mMaterialApplied)
    {
        mWii.mMaterialApplied = true;
        if (mCurrentMaterial != nullptr)
            applyCurrentMaterial();
    }
    finalApplyCurrentMaterial();
    // A nonzero count of blending transforms sends the set down the skinned path instead.
    if (mWii.mBlendTransformCount != 0)
    {
        mWii.drawSkinnedSet(set);
        return;
    }
    const cHcPrimitiveSetData& data = set.mData;
    // Vertex descriptors and formats are resent only when mSentVertexState does not match this
    // set's data; setArrays is told whether that happened.
    const bool send = !mWii.mSentVertexState.matches(data);
    if (send)
    {
        GXClearVtxDesc();
        if (data.mAttributeFormats != nullptr)
            GXSetVtxAttrFmtv(GX_VTXFMT0, data.mAttributeFormats);
        if (data.mIndexedDescriptors != nullptr)
            GXSetVtxDescv(data.mIndexedDescriptors);
    }
    mWii.setArrays(set, send);
    if (data.mDisplayList != nullptr)
        GXCallDisplayList(data.mDisplayList, data.mDisplayListSize);
}

namespace
{

// Where each attribute lies in a vertex the processor wrote, in bytes from
// its start; -1 when the vertex has no such field.
struct sDynamicLayout
{
    int mNormal = -1;
    int mColour[2] = {-1, -1};
    int mTexCoord[2] = {-1, -1};
};

// Fields follow each other in the order of the format list: position and
// normal three words, each colour one, each texture coordinate two; other
// attributes take no room.
sDynamicLayout dynamicLayout(const GXVtxAttrFmtList* formats)
{
    sDynamicLayout layout;
    if (formats == nullptr)
        return layout;
    int offset = 0;
    // The list must end with GX_VA_NULL. For example, POS, NRM, CLR0 and TEX0 give the normal at
    // offset 12, the colour at 24 and the coordinates at 28.
    for (const GXVtxAttrFmtList* f = formats; f->attr != GX_VA_NULL; ++f)
    {
        switch (f->attr)
        {
        case GX_VA_POS:
            offset += 12;
            break;
        case GX_VA_NRM:
            layout.mNormal = offset;
            offset += 12;
            break;
        case GX_VA_CLR0:
        case GX_VA_CLR1:
            layout.mColour[f->attr - GX_VA_CLR0] = offset;
            offset += 4;
            break;
        case GX_VA_TEX0:
        case GX_VA_TEX1:
            layout.mTexCoord[f->attr - GX_VA_TEX0] = offset;
            offset += 8;
            break;
        default:
            break;
        }
    }
    return layout;
}

float readFloat(const uint8_t* vertex, int offset)
{
    float value;
    // memcpy reads the bytes without assuming the offset suits a float.
    std::memcpy(&value, vertex + offset, sizeof value);
    return value;
}

} // namespace

void cHcDrawInterface::drawPrimitiveSet(const cHcPrimitiveSetDynamic& set)
{
    // Unlike static sets, descriptors are always resent here, and the material is only
    // final-applied.
    GXClearVtxDesc();
    const cHcPrimitiveSetData& data = set.mData;
    if (data.mDirectDescriptors != nullptr)
        GXSetVtxDescv(data.mDirectDescriptors);
    if (data.mAttributeFormats != nullptr)
        GXSetVtxAttrFmtv(GX_VTXFMT0, data.mAttributeFormats);
    const sDynamicLayout layout = dynamicLayout(data.mAttributeFormats);
    finalApplyCurrentMaterial();
    // A set never unlocked has nothing to send, and no more vertices are sent
    // than its buffer holds.
    const uint8_t* vertices = data.mVertexData;
    // GXBegin takes a 16-bit count. For example, 70000 vertices in a buffer of 80000 send 65535.
    const uint32_t count =
        vertices == nullptr ? 0 : std::min({set.mNumVertices, set.mCapacity, uint32_t{UINT16_MAX}});
    if (count == 0)
        return;
    const uint32_t stride = set.mDynamicData.mStride;
    GXBegin(static_cast<GXPrimitive>(set.mPrimitiveType), GX_VTXFMT0, static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* v = vertices + static_cast<size_t>(i) * stride;
        // The position always takes the first 12 bytes. Attributes go out in the order position,
        // normal, colours, coordinates, matching the descriptor order.
        GXPosition3f32(readFloat(v, 0), readFloat(v, 4), readFloat(v, 8));
        if (layout.mNormal >= 0)
            GXNormal3f32(readFloat(v, layout.mNormal), readFloat(v, layout.mNormal + 4),
                         readFloat(v, layout.mNormal + 8));
        // Writers store a colour's bytes as A, B, G, R: the highest address
        // holds red.
        for (int colour : layout.mColour)
            if (colour >= 0)
                GXColor4u8(v[colour + 3], v[colour + 2], v[colour + 1], v[colour]);
        for (int texCoord : layout.mTexCoord)
            if (texCoord >= 0)
                GXTexCoord2f32(readFloat(v, texCoord), readFloat(v, texCoord + 4));
    }
    GXEnd();
}

// ---------------------------------------------------------------------------
// Transforms and projection
// ---------------------------------------------------------------------------

void cHcDrawInterfaceWii::loadViewMatrix(const cFxMatrix4x4& toView)
{
    const float* a = toView.m;
    // Column vectors on the graphics processor: the transpose of the first
    // three columns; its view looks along -z, ours along +z.
    Mtx position;
    // The row-vector translation a[12..14] becomes column 3 of the three rows.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            position[r][c] = a[c * 4 + r] * (r == 2 ? -1.0f : 1.0f);
    // The inverse of the 3 × 3 part, third row negated: in the processor's
    // layout the inverse transpose of the position matrix's 3 × 3 part.
    cFxMatrix4x4 inverse = hcAffineInverse(toView);
    Mtx normal = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            normal[r][c] = inverse.m[r * 4 + c] * (r == 2 ? -1.0f : 1.0f);
    // Both matrices go into slot 0 and become current, replacing any transform loaded before.
    GXLoadPosMtxImm(position, GX_PNMTX0);
    GXLoadNrmMtxImm(normal, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
}

bool cHcDrawInterfaceWii::isProjectionValid(const cFxMatrix4x4& m, const eHcWiiProjectionType& type)
{
    FxAssertMsgAs((type == HC_WII_PERSPECTIVE) || (type == HC_WII_ORTHOGRAPHIC),
                  "(projectionType == HC_WII_PERSPECTIVE) || (projectionType == HC_WII_ORTHOGRAPHIC)",
                  "Unable to determine projection matrix type - Check that the flag points to a valid Wii "
                  "projection type");
    // These check row 3 of the row-major matrix with exact comparisons: (0, 0, −1, 0) for
    // perspective and (0, 0, 0, 1) for orthographic.
    if (type == HC_WII_PERSPECTIVE)
        return m.m[12] == 0.0f && m.m[13] == 0.0f && m.m[14] == -1.0f && m.m[15] == 0.0f;
    return m.m[12] == 0.0f && m.m[13] == 0.0f && m.m[14] == 0.0f && m.m[15] == 1.0f;
}

void cHcDrawInterfaceWii::setWorldToTargetMatrices(const cFxMatrix4x4& worldToView,
                                                   const cFxMatrix4x4& viewToProjected,
                                                   const cFxMatrix4x4& projectedToTarget,
                                                   const eHcWiiProjectionType& type)
{
    FxAssertMsgAs(
        isProjectionValid(viewToProjected, type), "isProjectionValid(viewToProjected, projectionType)",
        "Projection matrix is not compliant to the given type - Check that the projection matrix is as "
        "intended.");
    Mtx44 projection;
    std::memcpy(projection, viewToProjected.m, sizeof projection);
    GXSetProjection(projection, type == HC_WII_PERSPECTIVE ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC);
    // Loads world-to-view as the current matrix, so anything drawn before a setTransform is in
    // world coordinates.
    loadViewMatrix(worldToView);
    cHcMatrixPipeline& pipeline = mOwner->mMatrixPipeline;
    // All three fundamental matrices are stored, so later getMatrix calls, such as the
    // object-to-view used by setTransform, combine them.
    pipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE, cHcMatrixPipeline::VIEW_SPACE, worldToView);
    pipeline.setFundamentalMatrix(cHcMatrixPipeline::VIEW_SPACE, cHcMatrixPipeline::PROJECTED_SPACE,
                                  viewToProjected);
    pipeline.setFundamentalMatrix(cHcMatrixPipeline::PROJECTED_SPACE, cHcMatrixPipeline::TARGET_SPACE,
                                  projectedToTarget);
}

void cHcDrawInterface::setTransform(int index)
{
    // An index that is already loaded is skipped, and nothing is done without a draw context.
    if (index == mCurrentTransformIndex || mDrawContext == nullptr)
        return;
    mCurrentTransformIndex = index;
    const cFxMatrix4x4& transform = *mDrawContext->mTransformSet.getTransform(index);
    // The object's transform goes into the pipeline, and the resulting object-to-view matrix is
    // loaded.
    mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::WORLD_SPACE,
                                         transform);
    cHcDrawInterfaceWii::loadViewMatrix(
        *mMatrixPipeline.getMatrix(cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::VIEW_SPACE));
    mWii.mWorldMatrix = transform;
}

void cHcDrawInterface::setIdentityTransform()
{
    cHcDrawInterfaceWii::loadViewMatrix(
        *mMatrixPipeline.getMatrix(cHcMatrixPipeline::WORLD_SPACE, cHcMatrixPipeline::VIEW_SPACE));
    // −2 makes the next setTransform load its index even if that index was the one loaded before.
    mCurrentTransformIndex = -2;
    mWii.mWorldMatrix = gIdentity;
}

void cHcDrawInterface::setBlendingTransform(unsigned int index, unsigned int slot)
{
    // Eight matrices is all the locked cache and the skinning routines hold.
    if (mDrawContext == nullptr || slot >= cHcDrawInterfaceWii::kMaxBlendingTransforms)
        return;
    const cFxMatrix4x4* transform = mDrawContext->mTransformSet.getTransform(static_cast<int>(index));
    if (transform == nullptr)
        return;
    mWii.mBlendMatrices[slot] = *transform;
    // The matrix is also copied into the locked cache at its slot's offset, when the cache gives
    // an address for it.
    void* locked = LCHostAddress(mWii.mLockedBlendingMatrices + slot * sizeof(cFxMatrix4x4));
    if (locked != nullptr)
        std::memcpy(locked, transform, sizeof(cFxMatrix4x4));
}

void cHcDrawInterface::setNumBlendingTransforms(unsigned int count)
{
    // Zero sends primitive sets down the normal path again.
    mWii.mBlendTransformCount = count;
}

void cHcDrawInterface::makeViewerFacing()
{
    // Without a draw context or a loaded transform there is nothing to turn.
    if (mDrawContext == nullptr || mCurrentTransformIndex == -2)
        return;
    const cFxMatrix4x4* transform = mDrawContext->mTransformSet.getTransform(mCurrentTransformIndex);
    if (transform == nullptr)
        return;
    const float* t = transform->m;
    cFxMatrix4x4 facing =
        *mMatrixPipeline.getMatrix(cHcMatrixPipeline::VIEW_SPACE, cHcMatrixPipeline::WORLD_SPACE);
    float* f = facing.m;
    f[1 * 4 + 1] = 1.0f;
    f[12] = t[12];
    f[13] = t[13];
    f[14] = t[14];
    f[15] = 1.0f;
    // Each row is scaled by the length of the matching object row, w included; for example, an
    // object row 0 of (2, 0, 0, 0) doubles row 0.
    for (int r = 0; r < 3; ++r)
    {
        const float* row = t + r * 4;
        const float squared = row[0] * row[0] + row[1] * row[1] + row[2] * row[2] + row[3] * row[3];
        const float scale = squared <= 1.24726e-37f ? 0.0f : std::sqrt(squared);
        for (int c = 0; c < 3; ++c)
            f[r * 4 + c] *= scale;
    }
    // mCurrentTransformIndex is kept, so a later setTransform with the same index does not undo
    // the facing matrix.
    mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::WORLD_SPACE,
                                         facing);
    cHcDrawInterfaceWii::loadViewMatrix(
        *mMatrixPipeline.getMatrix(cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::VIEW_SPACE));
    mWii.mWorldMatrix = facing;
}

// ---------------------------------------------------------------------------
// 2D primitives
// ---------------------------------------------------------------------------

void cHcDrawInterfaceWii::setPrimitiveProjection(const float& nearZ, const float& farZ)
{
    const GXRenderModeObj& mode = cHcDisplayManager::mSingleInstance.mRenderMode;
    const float width = mode.fbWidth;
    // The size comes from the display manager's render mode, so this needs the display to be set
    // up first. With antialiasing the height is 2 × (efbHeight − 2); for example, 242 gives 480.
    const float height = mode.aa != 0 ? 2.0f * (mode.efbHeight - 2) : mode.efbHeight;
    FxAssertMsg(
        nearZ != farZ,
        "nearZ & farZ are identical - Generating the orthographic matrix will likely make the Wii crash.");
    C_MTXOrtho(mPrimitiveProjection, 0.0f, height, 0.0f, width, nearZ, farZ);
}

void cHcDrawInterfaceWii::startDrawPrimitives()
{
    cHcDrawInterface::mSingleInstance.record({eHcDrawCall::startDrawPrimitives});
    // Only one projection is saved, so each start must be followed by its end before the next
    // start.
    GXGetProjectionv(mSavedProjection);
    GXSetProjection(mPrimitiveProjection, GX_ORTHOGRAPHIC);
}

void cHcDrawInterfaceWii::endDrawPrimitives()
{
    cHcDrawInterface::mSingleInstance.record({eHcDrawCall::endDrawPrimitives});
    GXSetProjectionv(mSavedProjection);
}

void cHcDrawInterface::beginPrimitive(bool textured)
{
    Mtx identity;
    C_MTXIdentity(identity);
    // The identity position matrix sends the coordinates straight to the projection.
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    // The format is xyz float positions, RGBA8 colours and, when textured, st float coordinates,
    // in the order sendSprite sends them.
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    if (textured)
    {
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    }
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_VTX, GX_SRC_VTX, GX_LIGHT0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTevStages(1);
    if (textured)
    {
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        // When textured, the texture is modulated by the vertex colour; otherwise the vertex
        // colour passes through.
        GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    }
    else
    {
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    }
}

// Half a texel inwards, so texel centres fall on pixel centres. Without a
// texture on stage 0 (size 0) there is no texel to offset by.
cHcUV cHcDrawInterface::halfTexelOffset(const cHcUV& uv) const
{
    const float width = mBound[0].mWidth;
    const float height = mBound[0].mHeight;
    // For example, a width of 64 adds 0.5 / 64 = 0.0078125 to u.
    return {width > 0.0f ? uv.mU + 0.5f / width : uv.mU, height > 0.0f ? uv.mV + 0.5f / height : uv.mV};
}

void cHcDrawInterface::drawPrimitive(const cHcDrawPrimRectCol& rect, float depth, bool)
{
    sHcDrawRecord entry{eHcDrawCall::drawRect};
    entry.mColour = rect.mColour;
    entry.mRect = rect.mRect;
    entry.mDepth = depth;
    record(entry);
    beginPrimitive(false);
    const cHcPrimCoord& p = rect.mRect.mTopLeft;
    const cHcPrimCoord& size = rect.mRect.mSize;
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    // Corners go top-left, bottom-left, bottom-right, top-right, with y growing downward under the
    // primitive projection.
    const float xs[4] = {p.mX, p.mX, p.mX + size.mX, p.mX + size.mX};
    const float ys[4] = {p.mY, p.mY + size.mY, p.mY + size.mY, p.mY};
    for (int i = 0; i < 4; ++i)
    {
        GXPosition3f32(xs[i], ys[i], depth);
        sendColour(rect.mColour);
    }
    GXEnd();
}

namespace
{

// The four corners of a sprite in the order sent: top-left, bottom-left,
// bottom-right, top-right, with their UVs.
struct sCorners
{
    float x[4];
    float y[4];
    float u[4];
    float v[4];
};

sCorners spriteCorners(const cHcDrawPrimRect& rect, const cHcUV& uv0, const cHcUV& uv1)
{
    const float x0 = rect.mTopLeft.mX;
    const float y0 = rect.mTopLeft.mY;
    const float x1 = x0 + rect.mSize.mX;
    const float y1 = y0 + rect.mSize.mY;
    // uv0 sits at the top-left and uv1 at the bottom-right, so the other two corners mix their
    // components.
    return {{x0, x0, x1, x1},
            {y0, y1, y1, y0},
            {uv0.mU, uv0.mU, uv1.mU, uv1.mU},
            {uv0.mV, uv1.mV, uv1.mV, uv0.mV}};
}

// colours[i] belongs to corner i, in the order spriteCorners gives.
void sendSprite(const sCorners& c, const cHcColour* const colours[4], float depth)
{
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (int i = 0; i < 4; ++i)
    {
        GXPosition3f32(c.x[i], c.y[i], depth);
        sendColour(*colours[i]);
        GXTexCoord2f32(c.u[i], c.v[i]);
    }
    GXEnd();
}

// The log entry of a sprite drawn with the texture of stage 0.
sHcDrawRecord spriteRecord(eHcDrawCall call, const cHcSprite& sprite, const cHcTexture* texture, float depth)
{
    sHcDrawRecord entry{call};
    entry.mObject = texture;
    entry.mColour = sprite.mColour;
    entry.mRect = sprite.mRect;
    entry.mUV0 = sprite.mUV0;
    entry.mUV1 = sprite.mUV1;
    entry.mDepth = depth;
    return entry;
}

} // namespace

void cHcDrawInterface::drawPrimitive(const cHcSprite& sprite, float depth)
{
    // The log names the texture bound to stage 0, which is the map this sprite samples.
    record(spriteRecord(eHcDrawCall::drawSprite, sprite, mBound[0].mTexture, depth));
    beginPrimitive(true);
    const cHcColour* colours[4] = {&sprite.mColour, &sprite.mColour, &sprite.mColour, &sprite.mColour};
    sendSprite(spriteCorners(sprite.mRect, halfTexelOffset(sprite.mUV0), halfTexelOffset(sprite.mUV1)),
               colours, depth);
}

void cHcDrawInterface::drawPrimitive(const cHcSpriteMultiColour& sprite, float depth)
{
    // This draw is not logged. mColour colours the top-left corner.
    beginPrimitive(true);
    const cHcColour* colours[4] = {&sprite.mColour, &sprite.mBottomLeft, &sprite.mBottomRight,
                                   &sprite.mTopRight};
    sendSprite(spriteCorners(sprite.mRect, halfTexelOffset(sprite.mUV0), halfTexelOffset(sprite.mUV1)),
               colours, depth);
}

void cHcDrawInterface::drawPrimitive(const cHcSpriteRotateable& sprite, float depth)
{
    sHcDrawRecord entry = spriteRecord(eHcDrawCall::drawRotatedSprite, sprite, mBound[0].mTexture, depth);
    entry.mPivot = sprite.mPivot;
    entry.mAngle = sprite.mAngle;
    record(entry);
    beginPrimitive(true);
    sCorners c = spriteCorners(sprite.mRect, halfTexelOffset(sprite.mUV0), halfTexelOffset(sprite.mUV1));
    const float s = std::sin(sprite.mAngle);
    const float co = std::cos(sprite.mAngle);
    for (int i = 0; i < 4; ++i)
    {
        const float cx = c.x[i];
        const float cy = c.y[i];
        // The corners rotate about the origin and then move by the pivot, so the rectangle is
        // given relative to the pivot. For example, an angle of π/2 turns (1, 0) into pivot + (0,
        // 1), which is clockwise on screen because y grows downward.
        c.x[i] = sprite.mPivot.mX + co * cx - s * cy;
        c.y[i] = sprite.mPivot.mY + s * cx + co * cy;
    }
    const cHcColour* colours[4] = {&sprite.mColour, &sprite.mColour, &sprite.mColour, &sprite.mColour};
    sendSprite(c, colours, depth);
}

void cHcDrawInterface::drawPrimitive(const cHcDrawPrimQuad& quad, float depth)
{
    beginPrimitive(false);
    // The points go out as 0, 2, 3, 1, each with its own colour; this draw is not logged.
    static constexpr int kOrder[4] = {0, 2, 3, 1};
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (int i : kOrder)
    {
        GXPosition3f32(quad.mP[i].mX, quad.mP[i].mY, depth);
        sendColour(quad.mC[i]);
    }
    GXEnd();
}

void cHcDrawInterface::drawPrimitive(const cHcDrawPrimLine& line, float depth)
{
    beginPrimitive(false);
    // Both ends take the line's one colour; this draw is not logged.
    GXBegin(GX_LINES, GX_VTXFMT0, 2);
    GXPosition3f32(line.mStart.mX, line.mStart.mY, depth);
    sendColour(line.mColour);
    GXPosition3f32(line.mEnd.mX, line.mEnd.mY, depth);
    sendColour(line.mColour);
    GXEnd();
}

// ---------------------------------------------------------------------------
// Test support
// ---------------------------------------------------------------------------

void cHcDrawInterface::startRecording()
{
    // Each recording starts with an empty log.
    mRecords.clear();
    mRecording = true;
}

void cHcDrawInterface::stopRecording()
{
    mRecording = false;
    mRecords.clear();
    // The log's storage is released as well as emptied.
    mRecords.shrink_to_fit();
}

void cHcDrawInterface::resetCallCounts()
{
    // The counts are independent of recording: only this call zeroes them.
    for (int& count : mCallCounts)
        count = 0;
}

void cHcDrawInterface::record(const sHcDrawRecord& entry)
{
    // Every entry is counted, whether or not recording is on.
    ++mCallCounts[static_cast<int>(entry.mCall)];
    if (!mRecording)
        return;
    sHcDrawRecord copy = entry;
    // The clear colour travels with the calls that begin a frame, so a test
    // can see which colour a frame started with.
    if (copy.mCall == eHcDrawCall::beginScene)
        copy.mColour = mClearColour;
    mRecords.push_back(copy);
}
