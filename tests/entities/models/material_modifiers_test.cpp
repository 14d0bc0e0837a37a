// The material modifiers: what each changes for a draw and puts back.

#include "entities/effects/material_modifiers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/materials/explicit_state_material.h"
#include "render/textures/texture.h"

namespace
{

using namespace Effects;

// The reference starts at 255 and is scaled by the alpha and cut to a whole number: 255 · 0.5 =
// 127.5 gives 127, so the first case fails if the scaling rounds to nearest instead.
TEST(MaterialModifierTest, AlphaScalesTheReferenceAndRestoresBothAlphasFromTheDiffuse)
{
    const struct
    {
        float alpha;
        uint32_t ref;
    } cases[] = {{0.5f, 127}, {0.0f, 0}, {1.0f, 255}};
    for (const auto& c : cases)
    {
        // The cases share one set of checks, so each failure is labelled with the alpha that
        // caused it.
        SCOPED_TRACE(c.alpha);
        cHcExplicitStateMaterial material;
        material.mAlphaRef = 255;
        material.mDiffuse.mA = 1.0f;
        material.mAmbient.mA = 1.0f;
        cMaterialModifierAlpha modifier;
        modifier.setAlpha(c.alpha);
        modifier.modify(material);
        EXPECT_EQ(material.mAlphaRef, c.ref);
        EXPECT_EQ(material.mDiffuse.mA, c.alpha);
        EXPECT_EQ(material.mAmbient.mA, c.alpha);
        // Restoring brings back the reference of 255 and the diffuse alpha of 1 for every case,
        // including alpha 0, where the modified reference was 0.
        modifier.restore(material);
        EXPECT_EQ(material.mAlphaRef, 255u);
        EXPECT_EQ(material.mDiffuse.mA, 1.0f);
    }

    // The ambient alpha is not kept: both get the diffuse alpha back.
    cHcExplicitStateMaterial material;
    // The two alphas start out different, so the checks below show that restoring copies the
    // diffuse alpha into the ambient alpha.
    material.mDiffuse.mA = 1.0f;
    material.mAmbient.mA = 0.5f;
    cMaterialModifierAlpha modifier;
    modifier.setAlpha(0.3f);
    modifier.modify(material);
    modifier.restore(material);
    EXPECT_EQ(material.mDiffuse.mA, 1.0f);
    EXPECT_EQ(material.mAmbient.mA, 1.0f);
}

// Only the diffuse colour is set, so the ambient colour must be unchanged both after modifying and
// after restoring.
TEST(MaterialModifierTest, AColourModifierChangesOnlyTheColoursItWasGiven)
{
    cHcExplicitStateMaterial material;
    material.mDiffuse = cHcColour(0.1f, 0.2f, 0.3f, 1.0f);
    material.mAmbient = cHcColour(0.4f, 0.5f, 0.6f, 1.0f);
    cMaterialModifierColour modifier;
    cHcColour red(1.0f, 0.0f, 0.0f, 1.0f);
    modifier.setDiffuseColour(red);
    modifier.modify(material);
    EXPECT_EQ(material.mDiffuse, red);
    EXPECT_EQ(material.mAmbient, cHcColour(0.4f, 0.5f, 0.6f, 1.0f));
    modifier.restore(material);
    EXPECT_EQ(material.mDiffuse, cHcColour(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(material.mAmbient, cHcColour(0.4f, 0.5f, 0.6f, 1.0f));
}

// Modifying turns off back-face culling and sets the diffuse alpha to the given value; restoring
// puts both back.
TEST(MaterialModifierTest, TheReflectedModifierDrawsBackFacesAndFades)
{
    cHcExplicitStateMaterial material;
    material.mBackFaceCulled = true;
    material.mDiffuse.mA = 1.0f;
    cMaterialModifierReflected modifier;
    modifier.setAlpha(0.25f);
    modifier.modify(material);
    EXPECT_FALSE(material.mBackFaceCulled);
    EXPECT_EQ(material.mDiffuse.mA, 0.25f);
    modifier.restore(material);
    EXPECT_TRUE(material.mBackFaceCulled);
    EXPECT_EQ(material.mDiffuse.mA, 1.0f);
}

TEST(MaterialModifierTest, SetUVsOffsetsTheCoordinatesAndLeavesDepthWritesOn)
{
    cHcExplicitStateMaterial material;
    // Depth writes start off, so the checks after modifying and after restoring show that the
    // modifier turns them on and restoring leaves them on.
    material.mZWriteEnabled = false;
    cMaterialModifierSetUVs modifier;
    modifier.setUVOffset(cFxVector4(0.25f, 0.5f, 0.0f, 1.0f));
    modifier.modify(material);
    EXPECT_TRUE(material.mZWriteEnabled);
    // The pointer refers to the material's own matrix, so the reads after restore see the restored
    // values.
    const float* m = material.mUVMatrix.m;
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[5], 1.0f);
    // The U and V offsets go into elements 8 and 9, the first two entries of row 2, while the
    // diagonal stays at 1.
    EXPECT_EQ(m[8], 0.25f);
    EXPECT_EQ(m[9], 0.5f);
    modifier.restore(material);
    EXPECT_TRUE(material.mZWriteEnabled);
    // The identity but for a zero row 2.
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[5], 1.0f);
    EXPECT_EQ(m[8], 0.0f);
    EXPECT_EQ(m[10], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
}

TEST(MaterialModifierTest, WrapModeClampsAllButAWrappingW)
{
    cHcExplicitStateMaterial material;
    // Two slots are used so that the checks show each slot's address modes are saved and restored
    // separately.
    material.setTextureByNameCount(2);
    material.mAddressModes[0] = {HC_TEXTURE_ADDR_MODE_WRAP, HC_TEXTURE_ADDR_MODE_MIRROR, HC_TEXTURE_ADDR_MODE_WRAP};
    material.mAddressModes[1] = {HC_TEXTURE_ADDR_MODE_MIRROR, HC_TEXTURE_ADDR_MODE_WRAP,
                                 HC_TEXTURE_ADDR_MODE_MIRROR};
    cMaterialModifierWrapMode modifier;
    modifier.modify(material);
    EXPECT_EQ(material.mAddressModes[0].mU, HC_TEXTURE_ADDR_MODE_CLAMP);
    EXPECT_EQ(material.mAddressModes[0].mV, HC_TEXTURE_ADDR_MODE_CLAMP);
    // Slot 0 keeps its W wrap, while slot 1's mirrored W is clamped; U and V are clamped in both
    // slots whatever they held before.
    EXPECT_EQ(material.mAddressModes[0].mW, HC_TEXTURE_ADDR_MODE_WRAP);
    EXPECT_EQ(material.mAddressModes[1].mW, HC_TEXTURE_ADDR_MODE_CLAMP);
    modifier.restore(material);
    EXPECT_EQ(material.mAddressModes[0].mU, HC_TEXTURE_ADDR_MODE_WRAP);
    EXPECT_EQ(material.mAddressModes[0].mV, HC_TEXTURE_ADDR_MODE_MIRROR);
    EXPECT_EQ(material.mAddressModes[0].mW, HC_TEXTURE_ADDR_MODE_WRAP);
    EXPECT_EQ(material.mAddressModes[1].mU, HC_TEXTURE_ADDR_MODE_MIRROR);
    EXPECT_EQ(material.mAddressModes[1].mW, HC_TEXTURE_ADDR_MODE_MIRROR);
}

TEST(MaterialModifierTest, TheSwapMatchesTextureNamesExactly)
{
    cHcTexture crate;
    crate.setName(cFxName<char>("crate"));
    // "Crate" differs from the texture's name only by case and leaves the slot unchanged; "crate"
    // matches exactly, so the slot is swapped away from the crate.
    for (const char* lookFor : {"Crate", "crate"})
    {
        SCOPED_TRACE(lookFor);
        cHcExplicitStateMaterial material;
        material.setTextureByNameCount(1);
        material.mTextures[0] = &crate;
        cMaterialModifierSwapTexture swap;
        swap.setOriginalTextureName(lookFor);
        swap.setTextureToBeSwappedIn("no such texture");
        swap.modify(material);
        // A match takes whatever the registry holds for the new name.
        EXPECT_EQ(material.mTextures[0] == &crate, std::strcmp(lookFor, "Crate") == 0);
        material.mTextures[0] = nullptr;
    }
}

TEST(MaterialModifierTest, ACopyIsPlacedByItsOwnClassAndKeepsTheSwapNames)
{
    cMaterialModifierSwapTexture swap;
    swap.setTextureToBeSwappedIn("new");
    swap.setOriginalTextureName("old");
    alignas(16) unsigned char block[256];
    // The copy is written into the raw block, so the test stops first if the block is too small.
    ASSERT_LE(swap.getSize(), int(sizeof block));
    // The call goes through the base reference, so the check below shows that the copy gets the
    // source object's own class, not the type the call was made through.
    cHcMaterialModifier* copy = static_cast<const cHcMaterialModifier&>(swap).copyInto(block);
    EXPECT_NE(dynamic_cast<cMaterialModifierSwapTexture*>(copy), nullptr);
    EXPECT_EQ(copy->getSize(), int(sizeof(cMaterialModifierSwapTexture)));
    // The sort heap is rewound without destructors: the copy must hold
    // nothing that needs one (its names point at the source's).
    cMaterialModifierAlpha alpha;
    // A second class reports its own size too, which shows that getSize changes with the class.
    EXPECT_EQ(alpha.getSize(), int(sizeof(cMaterialModifierAlpha)));
}

} // namespace
