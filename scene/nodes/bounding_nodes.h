// Bounding and level-of-detail nodes: boxes and spheres that cull their
// subtree, and the selector that draws one level of detail.
//
// Stand-ins so far: the nodes hold what a model file gives them (their
// reflected fields and setters) and draw and visit as the node base does.
#pragma once

#include <cstdint>

#include "foundation/maths/vector4.h"
#include "scene/nodes/scene_graph_node.h"

class cHcGeometryLODController;

class cHcSGBoundingBox : public cHcSceneGraphNode
{
public:
    // Stores the corner only: set it before the maximum.
    void setBoxMin(const cFxVector4& corner) { mBoxMin = corner; }
    // Stores the corner and derives the centre and the radius of the sphere
    // that encloses the box from both corners.
    void setBoxMax(const cFxVector4& corner);
    const cFxVector4& getBoxMin() const { return mBoxMin; }
    const cFxVector4& getBoxMax() const { return mBoxMax; }
    // A box is always in the model's root space.
    int32_t getTransformID() const { return -1; }

    cFxVector4 mBoxMin;
    cFxVector4 mBoxMax;
    cFxVector4 mBoxCentre;
    float mBoxRadius = 0.0f;
};

class cHcSGBoundingBoxOccluded : public cHcSGBoundingBox
{
public:
    int16_t mOcclusionHandle = 0;
};

class cHcSGBoundingSphere : public cHcSceneGraphNode
{
public:
    cFxVector4 mCentre;
    float mRadius = 0.0f;
    // -1: the model's root space; else the transform that carries the sphere.
    int32_t mTransformID = -1;
};

class cHcSGNodeLODSelector : public cHcSceneGraphNode
{
public:
    // The model's controller; the model owns it.
    cHcGeometryLODController* mLODController = nullptr;
    cFxVector4 mPoint;
    int32_t mTransformID = 0;
};
