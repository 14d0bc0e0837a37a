// Nodes that change how their subtree is drawn or visited: the material
// node, the collision node with its descriptions, the light selector, the
// material-list inserter and the depth sorter.
//
// Stand-ins so far: the nodes hold what a model file gives them (their
// reflected fields and setters) and draw and visit as their bases do.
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

class cHcSGNodeMaterial : public cHcSceneGraphNode
{
public:
    // The model's material; the model owns it.
    cHcBaseMaterial* mMaterial = nullptr;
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

    cHcNamedGeometryObject* mNamedObject = nullptr;
    cHcBaseMaterial* mMaterial = nullptr;
    cHcPrimitiveSet mPrimitiveSet;
};

class cHcSGLightSelectorByBox : public cHcSceneGraphNode
{
public:
    // A box node elsewhere in the same tree.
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

    cHcPrimitiveSet** mPrimitiveListHead = nullptr;
};

class cHcSGNodeZSorter : public cHcSceneGraphNode
{
public:
    cFxVector4 mSortPoint;
    int32_t mTransformID = 0;
    bool mSingleChildTransform = false;
    int32_t mChildTransformID = 0;
};
