// Draw contexts: defaults, and copies that stand alone for a deferred draw.
#include "render/draw/draw_context.h"

#include <gtest/gtest.h>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/untracked_stack_heap.h"
#include "render/materials/material_modifier.h"

namespace
{

class DrawContextTest : public ::testing::Test
{
protected:
    // Copies made by cHcDrawContext::copy draw their storage from this 4096-byte stack heap, which
    // is carved from the main heap.
    void SetUp() override { ASSERT_TRUE(heap.init(gHcMainMemory, 4096)); }
    void TearDown() override { heap.shutdown(false); }

    cFxMemoryHeapUntrackedStack heap;
};

TEST_F(DrawContextTest, AFreshContextHasNothingAttached)
{
    const cHcDrawContext context;
    EXPECT_EQ(context.mLightingRig, nullptr);
    EXPECT_EQ(context.mMaterialModifier, nullptr);
    EXPECT_EQ(context.mForcedLodIndex, -1);
    EXPECT_FLOAT_EQ(context.mLodDistanceScale, 1.0f);
    EXPECT_EQ(context.mModelCullingVolume.mPlaneCount, 0u);
}

TEST_F(DrawContextTest, ACopyKeepsItsMatricesWhenTheSourceChanges)
{
    cFxMatrix4x4 matrices[2];
    matrices[0].setIdentity();
    matrices[1].setIdentity();
    matrices[1].m[12] = 4;
    cHcDrawContext source;
    source.mTransformSet.mCount = 2;
    source.mTransformSet.mMatrices = matrices;
    source.mDepthSortRequest = true;
    source.mInside = true;
    source.mForcedLodIndex = 2;

    cHcDrawContext copy;
    // copy takes its own copy of the matrices from the heap, so rewriting the source array leaves
    // 4 in the copy. The depth-sort request is not carried over, while mInside and the forced LOD
    // are.
    copy.copy(source, heap, false, 0);
    matrices[1].m[12] = 99;
    EXPECT_FLOAT_EQ(copy.mTransformSet.getTransform(1)->m[12], 4);
    EXPECT_FALSE(copy.mDepthSortRequest);
    EXPECT_TRUE(copy.mInside);
    EXPECT_EQ(copy.mForcedLodIndex, 2);
}

TEST_F(DrawContextTest, AModifierMarkedSharedIsSharedOthersAreCopied)
{
    cHcMaterialModifier shared;
    // With flags 3 the copy points at the same modifier. With flags 1 it gets a new modifier of
    // its own, carrying the same flags.
    shared.mFlags = 3;
    cHcMaterialModifier own;
    own.mFlags = 1;
    cHcDrawContext source;
    cHcDrawContext copy;

    source.mMaterialModifier = &shared;
    copy.copy(source, heap, false, 0);
    EXPECT_EQ(copy.mMaterialModifier, &shared);

    source.mMaterialModifier = &own;
    copy.copy(source, heap, false, 0);
    ASSERT_NE(copy.mMaterialModifier, nullptr);
    EXPECT_NE(copy.mMaterialModifier, &own);
    EXPECT_EQ(copy.mMaterialModifier->mFlags, 1u);
}

} // namespace
