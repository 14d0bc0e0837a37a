// The record one visit of a model shares between all its visitors: where the
// model stands, its transforms, which visitors have finished, where results
// go, and the state the geometry and material nodes leave for the visitors
// below them. Built on the stack of the model's visit entry.
#pragma once

#include <cstdint>

#include "foundation/maths/matrix4x4.h"

class cHcBaseMaterial;
class cHcGeometryVisitor;
class cHcVisitorResultSet;

// Which children of a level-of-detail selector a visit enters.
enum eLodVisitBias : int32_t
{
    eLodVisitBias_All = 0,
    eLodVisitBias_LeastDetailed = 1,
    eLodVisitBias_MostDetailed = 2,
};

class cHcVisitorContext
{
public:
    // 1: the transforms already contain the model's placement; 0: each
    // transform is followed by mPlacement.
    uint8_t mTransformsIncludePlacement = 1;
    cFxMatrix4x4 mPlacement;
    // Model root space to world space, and its affine inverse.
    cFxMatrix4x4 mRootToWorld;
    cFxMatrix4x4 mWorldToRoot;
    uint32_t mTransformCount = 0;
    // Indexed by a node's TransformID.
    const cFxMatrix4x4* mTransforms = nullptr;
    // Bit k: visitor k (pre-order numbering of the visitor tree) has finished.
    unsigned long long mFinishedMask = 0;
    cHcVisitorResultSet* mResultSet = nullptr;
    cHcBaseMaterial* mCurrentMaterial = nullptr;
    cHcBaseMaterial* mGeometryMaterial = nullptr;
    cHcGeometryVisitor* mWalkingVisitor = nullptr;
    uint8_t mTriangleAccepted = 0;
    cFxMatrix4x4 mGeometryToWorld;
    eLodVisitBias mLodVisitBias = eLodVisitBias_All;
};
