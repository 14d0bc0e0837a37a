/*
 * Builds a draw context that can outlive its source. Plain values and the culling volumes are
 * copied as they are. The transform set, the lighting rig and the material modifier are either
 * shared or copied into the given heap. Per-draw scratch state (occluder, AA cache, depth-sort
 * request) starts empty in the copy.
 */
#include "render/draw/draw_context.h"

#include <cstring>

#include "foundation/memory/heaps/memory_heap.h"
#include "render/lighting/lighting_rig.h"
#include "render/materials/material_modifier.h"

void cHcDrawContext::copy(const cHcDrawContext& source, cFxMemoryHeap& heap, bool single, int index)
{
    mTransformSet = source.mTransformSet;
    // The copied transform set is then asked to own its references in heap; single and index pass
    // through, with index narrowed to short.
    mTransformSet.ensureUniqueReferences(heap, single, static_cast<short>(index));

    mVisibilitySet = source.mVisibilitySet;
    mMaxVisibleDistance = source.mMaxVisibleDistance;
    mForcedLodIndex = source.mForcedLodIndex;
    std::memcpy(mViewpoint, source.mViewpoint, sizeof mViewpoint);
    mViewpointOverride = source.mViewpointOverride;
    mFarPlaneBase = source.mFarPlaneBase;
    mFarPlaneModelOffset = source.mFarPlaneModelOffset;
    mFarPlaneModelScale = source.mFarPlaneModelScale;
    mLodIndexOffset = source.mLodIndexOffset;
    mLodDistanceScale = source.mLodDistanceScale;
    mTransformsAreWorld = source.mTransformsAreWorld;

    mModelCullingVolume = source.mModelCullingVolume;
    mWorldCullingVolume = source.mWorldCullingVolume;

    // The rig's own copy is made in heap; a source without a rig gives a copy without one.
    mLightingRig = source.mLightingRig != nullptr ? source.mLightingRig->makeContextSafeCopy(heap) : nullptr;
    // No occluder class exists on this platform: a deferred draw has none.
    mOccluder = nullptr;

    mMaterialModifier = nullptr;
    if (const cHcMaterialModifier* modifier = source.mMaterialModifier)
    {
        // A modifier with every shared bit set is shared by pointer. Otherwise it is copied into a
        // block of getSize() bytes from heap, and a heap with no room leaves the copy without a
        // modifier.
        if ((modifier->mFlags & cHcMaterialModifier::kSharedBits) == cHcMaterialModifier::kSharedBits)
            mMaterialModifier = source.mMaterialModifier;
        else if (void* block = heap.alloc(modifier->getSize()))
            mMaterialModifier = modifier->copyInto(block);
    }

    // These belong to one draw, so the copy starts without them.
    mAACache = nullptr;
    mDepthSortRequest = false;
    mInside = source.mInside;
    mCullingFlag = source.mCullingFlag;
}
