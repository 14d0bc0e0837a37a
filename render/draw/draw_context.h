// Everything one draw of a model instance needs below the model: its
// transforms, the culling volumes in the model's and the world's space, the
// lighting rig, the material modifier and the per-instance parameters. The
// scene-graph nodes read and update it while they cull and draw.
#pragma once

#include <cstdint>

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
