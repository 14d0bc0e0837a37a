// Everything one draw of a model instance needs below the model: its
// transforms, the culling volumes in the model's and the world's space, the
// lighting rig, the material modifier and the per-instance parameters. The
// scene-graph nodes read and update it while they cull and draw.
#pragma once

#include <cstdint>

#include "foundation/containers/bit_array.h"
#include "render/draw/culling_volume.h"
#include "render/draw/matrix_pipeline.h"

class cFxMemoryHeap;
class cHcAACacheWii;
class cHcLightingRig;
class cHcMaterialModifier;
class cHcOccluder;

class cHcDrawContext
{
public:
    cHcDrawContext() = default;

    // A self-contained copy of source whose owned parts live in heap (never
    // freed one by one: the heap is released as a whole).
    void copy(const cHcDrawContext& source, cFxMemoryHeap& heap, bool single, int index);

    cHcTransformSet mTransformSet;
    cHcCullingVolume mModelCullingVolume;
    cHcCullingVolume mWorldCullingVolume;
    cHcOccluder* mOccluder = nullptr;
    cHcLightingRig* mLightingRig = nullptr;
    const uint32_t* mVisibilitySet = nullptr;
    cHcAACacheWii* mAACache = nullptr;
    cHcMaterialModifier* mMaterialModifier = nullptr;
    bool mDepthSortRequest = false;
    float mMaxVisibleDistance = 0.0f;
    int32_t mForcedLodIndex = -1;
    bool mViewpointOverride = false;
    float mViewpoint[4] = {};
    float mFarPlaneBase = 0.0f;
    float mFarPlaneModelOffset = 0.0f;
    float mFarPlaneModelScale = 0.0f;
    int32_t mLodIndexOffset = 0;
    float mLodDistanceScale = 1.0f;
    bool mTransformsAreWorld = false;
    bool mInside = false;
    bool mCullingFlag = false;
};

// One walk of a model's graph for many instances: each node draws itself once
// per instance whose bit in the exclusion set is clear, between that
// instance's context being made current and cleared.
class cHcMultiDrawContext
{
public:
    cHcMultiDrawContext() = default;
    cHcMultiDrawContext(uint32_t count, cFxBitArray exclusions, cHcDrawContext* contexts)
        : mInstanceCount(count), mExclusions(exclusions), mContexts(contexts)
    {
    }
    cHcMultiDrawContext(const cHcMultiDrawContext&) = delete;
    cHcMultiDrawContext& operator=(const cHcMultiDrawContext&) = delete;
    // The bit words belong to the caller; they are only cleared.
    ~cHcMultiDrawContext() { mExclusions.clearAll(); }

    bool isExcluded(uint32_t instance) const { return mExclusions.isBitSet(instance); }

    uint32_t mInstanceCount = 0;
    cFxBitArray mExclusions;
    cHcDrawContext* mContexts = nullptr;
};
