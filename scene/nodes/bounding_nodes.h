// Bounding and level-of-detail nodes: boxes and spheres that cull their
// subtree against the draw context's culling volumes (a sphere also hands
// its subtree to the view port's depth-sorted list when the model is drawn
// depth sorted), the box that also asks an occluder, and the selector that
// draws one level of detail chosen by distance.
//
// Every subtree draw saves the context's inside flag (with its companion
// culling flag) before and restores both after.
#pragma once

#include <cstdint>

#include "foundation/maths/vector4.h"
#include "scene/nodes/scene_graph_node.h"

class cHcDrawContext;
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

    // True when the children are to be drawn; sets the context's inside flag
    // when the box lies wholly inside the model-space volume.
    bool passesCull(cHcDrawContext& context) const;
    void draw() const override;
    void drawMulti(cHcMultiDrawContext& multi) const override;

    cFxVector4 mBoxMin;
    cFxVector4 mBoxMax;
    cFxVector4 mBoxCentre;
    float mBoxRadius = 0.0f;
};

class cHcSGBoundingBoxOccluded : public cHcSGBoundingBox
{
public:
    // Nothing when the context's occluder says the box is hidden.
    void draw() const override;

    int16_t mOcclusionHandle = 0;
};

class cHcSGBoundingSphere : public cHcSceneGraphNode
{
public:
    // True when the children are to be drawn now. A sphere always tests,
    // whatever the inside flag says. The context's depth-sort request is
    // spent here: the sphere's subtree goes to the depth-sorted list, and
    // false is answered when the list takes it.
    bool passesCull(cHcDrawContext& context) const;
    void draw() const override;
    void drawMulti(cHcMultiDrawContext& multi) const override;

    cFxVector4 mCentre;
    float mRadius = 0.0f;
    // -1: the model's root space; else the transform that carries the sphere.
    int32_t mTransformID = -1;
};

class cHcSGNodeLODSelector : public cHcSceneGraphNode
{
public:
    // The level to draw for the context, or -1. Moves the context's far
    // planes to the controller's maximum visible distance (left so after).
    int getLODIndex(cHcDrawContext& context) const;
    // The chosen level child, then every child after the levels.
    void draw() const override;
    // The chosen level child of each instance; the children after the levels
    // are not drawn.
    void drawMulti(cHcMultiDrawContext& multi) const override;
    void visitAll(cHcVisitorGraphNode* visitor, cHcVisitorContext& context,
                  unsigned long long skipMask) override;
    // Also writes the answer back into the controller.
    float findMaxVisibleDistance() override;
    void copyReferences(cHcSceneGraphCopier& copier) override;

    // The model's controller; the model owns it. A model file that leaves it
    // unset is refused.
    cHcGeometryLODController* mLODController = nullptr;
    cFxVector4 mPoint;
    int32_t mTransformID = 0;

private:
    int getLevelCount() const;
};
