// The game's material modifiers: each changes a model's shared materials for
// the time one entity's model is drawn and puts them back afterwards, so that
// one loaded model can be drawn faded, tinted, mirrored, with shifted texture
// coordinates, a swapped texture or clamped addressing.
//
// A modifier holds the saved values of one material at a time: the draw
// interface pairs every modify with a restore of the same material before the
// next modify. Only explicit-state materials (and the animated ones derived
// from them) carry the fields changed here; other materials are left alone.
//
// A deferred draw copies its modifier into the frame's sort heap, which is
// rewound without running destructors: a modifier therefore holds plain
// values and, for names, non-owning pointers to text its owner keeps.
#pragma once

#include <cstdint>

#include "foundation/maths/vector4.h"
#include "foundation/text/string.h"
#include "render/draw/colour.h"
#include "render/draw/draw_interface.h"
#include "render/materials/base_material.h"
#include "render/materials/material_modifier.h"

namespace Effects
{

// The common part: getSize and the placement copy of the concrete class.
template <class tDerived> class tMaterialModifier : public cHcMaterialModifier
{
public:
    int getSize() const override { return static_cast<int>(sizeof(tDerived)); }
    cHcMaterialModifier* copyInto(void* block) const override
    {
        return new (block) tDerived(static_cast<const tDerived&>(*this));
    }
};

class cMaterialModifierAlpha : public tMaterialModifier<cMaterialModifierAlpha>
{
public:
    void setAlpha(float alpha) { mAlpha = alpha; }
    float getAlpha() const { return mAlpha; }

    // Diffuse and ambient alpha become the alpha; the alpha reference is
    // scaled by it and truncated.
    void modify(cHcBaseMaterial& material) override;
    // Both alphas get the saved diffuse alpha: the ambient alpha the material
    // had is not kept.
    void restore(cHcBaseMaterial& material) override;

private:
    float mAlpha = 1.0f;
    float mSavedAlpha = 1.0f;
    uint32_t mSavedAlphaRef = 0;
};

class cMaterialModifierColour : public tMaterialModifier<cMaterialModifierColour>
{
public:
    // Each colour set replaces the material's while drawing; nothing clears
    // the choice.
    void setAmbientColour(const cHcColour& colour);
    void setDiffuseColour(const cHcColour& colour);

    void modify(cHcBaseMaterial& material) override;
    void restore(cHcBaseMaterial& material) override;

private:
    cHcColour mAmbient;
    cHcColour mDiffuse;
    cHcColour mSavedAmbient;
    cHcColour mSavedDiffuse;
    bool mHasAmbient = false;
    bool mHasDiffuse = false;
};

// The alpha modifier with back faces drawn (a mirrored model turns its
// winding over).
class cMaterialModifierReflected : public tMaterialModifier<cMaterialModifierReflected>
{
public:
    void setAlpha(float alpha) { mAlpha.setAlpha(alpha); }

    void modify(cHcBaseMaterial& material) override;
    void restore(cHcBaseMaterial& material) override;

private:
    cMaterialModifierAlpha mAlpha;
    bool mSavedBackFaceCulled = true;
};

class cMaterialModifierSetUVs : public tMaterialModifier<cMaterialModifierSetUVs>
{
public:
    void setUVOffset(const cFxVector4& offset) { mOffset = offset; }

    // Turns depth writes on and sets rows 0 to 2 of the texture-coordinate
    // matrix to the scale and the offset.
    void modify(cHcBaseMaterial& material) override;
    // The identity with a zero row 2; depth writes stay on.
    void restore(cHcBaseMaterial& material) override;

private:
    cFxVector4 mOffset{0.0f, 0.0f, 0.0f, 0.0f};
    cFxVector4 mScale{1.0f, 1.0f, 1.0f, 1.0f};
};

// Swaps one texture of the material for another by name. The stored names
// compare exactly (case-sensitive) with the textures' names; the replacement
// is found in the registry in any letter case.
class cMaterialModifierSwapTexture : public tMaterialModifier<cMaterialModifierSwapTexture>
{
public:
    cMaterialModifierSwapTexture() = default;
    // A copy points at the source's names without holding them: the source
    // (the entity's own modifier) outlives every deferred draw of a frame.
    cMaterialModifierSwapTexture(const cMaterialModifierSwapTexture& source);
    cMaterialModifierSwapTexture& operator=(const cMaterialModifierSwapTexture&) = delete;

    void setTextureToBeSwappedIn(cFxString<char> name);
    void setOriginalTextureName(cFxString<char> name);

    void modify(cHcBaseMaterial& material) override;
    void restore(cHcBaseMaterial& material) override;

private:
    // Texture `from` by name becomes the registry's texture `to`.
    static void swap(cHcBaseMaterial& material, const char* from, const char* to);

    // Held only by the entity's own modifier.
    cFxString<char> mHeldIn;
    cFxString<char> mHeldFor;
    const char* mTextureIn = "";
    const char* mTextureFor = "";
};

class cMaterialModifierWrapMode : public tMaterialModifier<cMaterialModifierWrapMode>
{
public:
    static constexpr int kStages = cHcBaseMaterial::kMaxTextures;

    // Every stage (at most 8) clamps U and V, and W unless it wraps.
    void modify(cHcBaseMaterial& material) override;
    void restore(cHcBaseMaterial& material) override;

private:
    struct sModes
    {
        eHcTextureAddrMode mU = HC_TEXTURE_ADDR_MODE_WRAP;
        eHcTextureAddrMode mV = HC_TEXTURE_ADDR_MODE_WRAP;
        eHcTextureAddrMode mW = HC_TEXTURE_ADDR_MODE_WRAP;
    };
    sModes mSaved[kStages];
};

} // namespace Effects
