/*
 * Implements each modifier's modify and restore pair: modify saves the fields it changes on one
 * explicit-state material and overwrites them, and restore writes the saved values back. Except
 * for the texture swap, which edits any base material's texture slots, each first casts through
 * explicitState and does nothing when the cast fails. The reflected modifier wraps an alpha
 * modifier and also turns back-face culling off.
 */
#include "entities/effects/material_modifiers.h"

#include <algorithm>
#include <cstring>

#include "render/materials/explicit_state_material.h"
#include "render/textures/texture.h"

namespace Effects
{

namespace
{
cHcExplicitStateMaterial* explicitState(cHcBaseMaterial& material)
{
    // dynamic_cast yields null for any other material type, and every caller checks for that.
    return dynamic_cast<cHcExplicitStateMaterial*>(&material);
}
} // namespace

void cMaterialModifierAlpha::modify(cHcBaseMaterial& material)
{
    cHcExplicitStateMaterial* m = explicitState(material);
    if (m == nullptr)
        return;
    mSavedAlpha = m->mDiffuse.mA;
    m->mDiffuse.mA = mAlpha;
    m->mAmbient.mA = mAlpha;
    mSavedAlphaRef = m->mAlphaRef;
    // For example, an alpha reference of 128 with alpha 0.5 gives 64, while alpha 0.3 gives 38.4,
    // truncated to 38.
    m->mAlphaRef = static_cast<uint32_t>(static_cast<float>(m->mAlphaRef) * mAlpha);
}

void cMaterialModifierAlpha::restore(cHcBaseMaterial& material)
{
    cHcExplicitStateMaterial* m = explicitState(material);
    if (m == nullptr)
        return;
    m->mDiffuse.mA = mSavedAlpha;
    m->mAmbient.mA = mSavedAlpha;
    m->mAlphaRef = mSavedAlphaRef;
}

void cMaterialModifierColour::setAmbientColour(const cHcColour& colour)
{
    mAmbient = colour;
    mHasAmbient = true;
}

void cMaterialModifierColour::setDiffuseColour(const cHcColour& colour)
{
    mDiffuse = colour;
    mHasDiffuse = true;
}

void cMaterialModifierColour::modify(cHcBaseMaterial& material)
{
    cHcExplicitStateMaterial* m = explicitState(material);
    if (m == nullptr)
        return;
    // Only colours that were set are saved and replaced, so an unset colour keeps the material's
    // value through both calls.
    if (mHasAmbient)
    {
        mSavedAmbient = m->mAmbient;
        m->mAmbient = mAmbient;
    }
    if (mHasDiffuse)
    {
        mSavedDiffuse = m->mDiffuse;
        m->mDiffuse = mDiffuse;
    }
}

void cMaterialModifierColour::restore(cHcBaseMaterial& material)
{
    cHcExplicitStateMaterial* m = explicitState(material);
    if (m == nullptr)
        return;
    if (mHasAmbient)
        m->mAmbient = mSavedAmbient;
    if (mHasDiffuse)
        m->mDiffuse = mSavedDiffuse;
}

void cMaterialModifierReflected::modify(cHcBaseMaterial& material)
{
    mAlpha.modify(material);
    if (cHcExplicitStateMaterial* m = explicitState(material))
    {
        mSavedBackFaceCulled = m->mBackFaceCulled;
        // The saved value lets restore put back the material's own culling setting.
        m->mBackFaceCulled = false;
    }
}

void cMaterialModifierReflected::restore(cHcBaseMaterial& material)
{
    mAlpha.restore(material);
    if (cHcExplicitStateMaterial* m = explicitState(material))
        m->mBackFaceCulled = mSavedBackFaceCulled;
}

void cMaterialModifierSetUVs::modify(cHcBaseMaterial& material)
{
    cHcExplicitStateMaterial* m = explicitState(material);
    if (m == nullptr)
        return;
    m->mZWriteEnabled = true;
    float* u = m->mUVMatrix.m;
    const float rows[3][4] = {
        {mScale.x, 0.0f, 0.0f, 0.0f}, {0.0f, mScale.y, 0.0f, 0.0f}, {mOffset.x, mOffset.y, mOffset.z, mOffset.w}};
    // This copies 12 floats into rows 0 to 2, and row 3 keeps its values; for example, offset
    // (0.5, 0.25, 0, 0) at unit scale makes row 2 (0.5, 0.25, 0, 0).
    std::memcpy(u, rows, sizeof rows);
}

void cMaterialModifierSetUVs::restore(cHcBaseMaterial& material)
{
    cHcExplicitStateMaterial* m = explicitState(material);
    if (m == nullptr)
        return;
    m->mUVMatrix.setIdentity();
    // Index 10 is row 2, column 2, so row 2 ends all zero, like a zero offset.
    m->mUVMatrix.m[10] = 0.0f;
}

// The copy's own held strings stay empty, and its pointers point into the source's strings.
cMaterialModifierSwapTexture::cMaterialModifierSwapTexture(const cMaterialModifierSwapTexture& source)
    : tMaterialModifier<cMaterialModifierSwapTexture>(source), mTextureIn(source.mTextureIn),
      mTextureFor(source.mTextureFor)
{
}

void cMaterialModifierSwapTexture::setTextureToBeSwappedIn(cFxString<char> name)
{
    mHeldIn = name;
    // The pointer stays valid until the next set or until this modifier is destroyed.
    mTextureIn = mHeldIn.getCStr();
}

void cMaterialModifierSwapTexture::setOriginalTextureName(cFxString<char> name)
{
    mHeldFor = name;
    mTextureFor = mHeldFor.getCStr();
}

void cMaterialModifierSwapTexture::swap(cHcBaseMaterial& material, const char* from, const char* to)
{
    const int count = std::min(material.getTextureByNameCount(), static_cast<int>(cHcBaseMaterial::kMaxTextures));
    for (int i = 0; i < count; ++i)
    {
        const cHcTexture* texture = material.mTextures[i];
        // Null slots and other names are skipped, and every slot with a matching name is replaced,
        // not only the first.
        if (texture == nullptr || std::strcmp(texture->getName().getCStr(), from) != 0)
            continue;
        material.mTextures[i] = cHcTexture::find(cFxName<char>(to));
    }
}

void cMaterialModifierSwapTexture::modify(cHcBaseMaterial& material)
{
    swap(material, mTextureFor, mTextureIn);
}

void cMaterialModifierSwapTexture::restore(cHcBaseMaterial& material)
{
    swap(material, mTextureIn, mTextureFor);
}

void cMaterialModifierWrapMode::modify(cHcBaseMaterial& material)
{
    cHcExplicitStateMaterial* m = explicitState(material);
    if (m == nullptr)
        return;
    const int count = std::min(m->getTextureByNameCount(), kStages);
    for (int i = 0; i < count; ++i)
    {
        cHcExplicitStateMaterial::sAddressModes& modes = m->mAddressModes[i];
        mSaved[i] = {modes.mU, modes.mV, modes.mW};
        modes.mU = HC_TEXTURE_ADDR_MODE_CLAMP;
        modes.mV = HC_TEXTURE_ADDR_MODE_CLAMP;
        // A W that wraps keeps wrapping, and any other W mode becomes clamp; restore walks the
        // same capped count of stages.
        if (modes.mW != HC_TEXTURE_ADDR_MODE_WRAP)
            modes.mW = HC_TEXTURE_ADDR_MODE_CLAMP;
    }
}

void cMaterialModifierWrapMode::restore(cHcBaseMaterial& material)
{
    cHcExplicitStateMaterial* m = explicitState(material);
    if (m == nullptr)
        return;
    const int count = std::min(m->getTextureByNameCount(), kStages);
    for (int i = 0; i < count; ++i)
        m->mAddressModes[i] = {mSaved[i].mU, mSaved[i].mV, mSaved[i].mW};
}

} // namespace Effects
