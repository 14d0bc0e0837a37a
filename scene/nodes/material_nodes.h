// Nodes that change how their subtree is drawn or visited: the material
// node, the collision node with its descriptions, the light selector, the
// material-list inserter and the depth sorter.
//
// Wherever a node saves, clears or restores the draw context's inside flag,
// its companion culling flag goes with it.
#pragma once

#include <cstdint>

#include "foundation/maths/vector4.h"
#include "foundation/memory/temporary.h"
#include "render/geometry/primitive_set.h"
#include "scene/geometry/geometry_node.h"
#include "scene/nodes/scene_graph_node.h"

class cHcBaseMaterial;
class cHcNamedGeometryObject;
class cHcSGBoundingBox;

class cHcDrawContext;

class cHcSGNodeMaterial : public cHcSceneGraphNode
{
public:
    // What setupCullingVolumes changed, for the restore after the subtree.
    class cCullVolumeState
    {
    public:
        uint8_t mSaved = 0;
        uint8_t mInside = 0;
        uint8_t mCullingFlag = 0;
        float mWorldFarTerm = 0.0f;
        float mModelFarTerm = 0.0f;
    };

    cHcSGNodeMaterial() = default;
    // Returns the occlusion handles to the main heap.
    ~cHcSGNodeMaterial() override;

    // Moves the far planes to the material's own maximum visible distance
    // when it has a nearer one (the inside flag is then cleared, as the
    // subtree must test again), else to the context's.
    void setupCullingVolumes(cHcDrawContext& context, cCullVolumeState& state) const;
    void restoreCullingVolumes(cHcDrawContext& context, const cCullVolumeState& state) const;
    // The subtree once per pass of the material; nothing when the material
    // is hidden or every occlusion handle is occluded.
    void draw() const override;
    void drawMulti(cHcMultiDrawContext& multi) const override;
    // Makes the material current for the visit and leaves it so.
    void visitAll(cHcVisitorGraphNode* visitor, cHcVisitorContext& context,
                  unsigned long long skipMask) override;
    bool isCollidable() const override;
    void copyReferences(cHcSceneGraphCopier& copier) override;
    void addedToZSorter() const override { mAddedToSorter = 1; }

    // The model's material; the model owns it. A model file that leaves it
    // unset is refused.
    cHcBaseMaterial* mMaterial = nullptr;
    uint32_t mOcclusionHandleCount = 0;
    int16_t* mOcclusionHandles = nullptr;
};

// The load-time description of a collision node's geometry. The primitive-set
// description it points to is a load temporary too: the node that takes both
// deletes both, and the load deletes whatever no node took.
class cHcCollisionPrimitiveSetDesc : public cHcTemporary
{
public:
    cHcPrimitiveSetDesc* mPrimitiveSet = nullptr;
};

class cHcCollisionPrimitiveSetDescRangedRef : public cHcCollisionPrimitiveSetDesc
{
public:
    int32_t mMinVertexIndex = 0;
    int32_t mNumVertices = 0;
};

class cHcSGCollisionNode : public cHcSceneGraphNode
{
public:
    // Builds the collision geometry from the description's primitive set (an
    // empty set without one), then deletes the description and its set.
    void setPrimitiveSetByDesc(cHcCollisionPrimitiveSetDesc& desc);
    // Descriptions are not kept: reads as one shared empty description.
    cHcCollisionPrimitiveSetDesc& getPrimitiveSetByDesc() const;

    // The collision geometry with the material's first pass and no lighting;
    // the children are not drawn.
    void draw() const override;
    void drawMulti(cHcMultiDrawContext& multi) const override;
    // Not when the named object is not collidable; else as the material.
    bool isCollidable() const override;

    cHcNamedGeometryObject* mNamedObject = nullptr;
    cHcBaseMaterial* mMaterial = nullptr;
    cHcPrimitiveSet mPrimitiveSet;
};

class cHcSGLightSelectorByBox : public cHcSceneGraphNode
{
public:
    // Narrows the context's rig to the point lights that reach the box, then
    // draws the children. The selection stays after the subtree: the model
    // draw selects every light again when it ends.
    void draw() const override;

    // A box node elsewhere in the same tree; a model file that leaves it
    // unset is refused.
    cHcSGBoundingBox* mBoundingBox = nullptr;
};

class cHcSGMatPrimListInserter : public cHcGeometryNode
{
public:
    // Keeps the head of the material's primitive list, which the node's sets
    // will join (none without a material).
    void setMaterial(cHcBaseMaterial* material);
    // The material is not kept as such: reads as none.
    cHcBaseMaterial* getMaterial() const { return nullptr; }

    // Queues the node's sets on the material's list (the last set first). A
    // set already on the list is not queued again, so a second draw in one
    // frame cannot link a set to itself; the draw interface empties every
    // list at the end of the scene. With the statistics' colouring on, the
    // sets are drawn at once instead.
    void draw() const override;

    cHcPrimitiveSet** mPrimitiveListHead = nullptr;
};

class cHcSGNodeZSorter : public cHcSceneGraphNode
{
public:
    // Hands the subtree (a single child by itself) to the current view
    // port's depth-sorted list; draws the children at once when the list
    // does not take it or is being drawn.
    void draw() const override;

    cFxVector4 mSortPoint;
    int32_t mTransformID = 0;
    bool mSingleChildTransform = false;
    int32_t mChildTransformID = 0;
};
