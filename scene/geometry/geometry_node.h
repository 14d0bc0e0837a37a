// Geometry nodes: the leaves of a model's scene graph that hold primitive
// sets. The three kinds differ only in the transform they load before
// drawing: the plain node draws with the transform already loaded (or the
// model's when transforms are world transforms), the same-state node loads
// one model transform, the skinned node loads up to eight blending
// transforms.
#pragma once

#include <cstdint>

#include "scene/nodes/scene_graph_node.h"

class cHcNamedGeometryObject;
class cHcPrimitiveSet;
class cHcPrimitiveSetDesc;

class cHcGeometryNode : public cHcSceneGraphNode
{
public:
    // The set count is kept in a byte.
    static constexpr int kMaxPrimitiveSets = 255;

    static constexpr uint8_t kPerPassVariants = 0x1;
    static constexpr uint8_t kInstanceVariants = 0x2;
    static constexpr uint8_t kInstancedRendering = 0x4;

    cHcGeometryNode() = default;
    // Frees each set's blocks to the second memory bank's heap, its tables
    // and the set array to the main heap.
    ~cHcGeometryNode() override;

    void draw() const override;
    // Once per instance not excluded, between that instance's context being
    // made current and cleared (the current material stays); the same for
    // every geometry kind, as draw() is theirs.
    void drawMulti(cHcMultiDrawContext& multi) const override;
    // True without a named object; else unless the object is not collidable.
    bool isCollidable() const override;
    int getReflectivePrimitiveSetCount() const override { return mPrimitiveSetCount; }

    // Whether the node shows in the current draw context: its named object's
    // bit in the context's visibility set, or without a set the object's
    // hidden flag.
    bool isVisibleForDraw() const;
    // Draws every set, or with per-pass variants the set of the current
    // material pass, or nothing for instance variants.
    void drawPrimitiveSets() const;

    // Property accessors. A count outside 0 .. kMaxPrimitiveSets is refused
    // (the node keeps no sets); a second count releases the earlier sets.
    // Setting element i builds set i from the description and deletes the
    // description, which the node owns from then on even when i is refused.
    void setPrimitiveSetByDescCount(int count);
    int getPrimitiveSetByDescCount() const { return mPrimitiveSetCount; }
    void setPrimitiveSetByDesc(int index, cHcPrimitiveSetDesc& desc);
    // Descriptions are not kept: every element reads as one shared empty one.
    cHcPrimitiveSetDesc& getPrimitiveSetByDesc(int index) const;

    void setVariantFlag(uint8_t flag, bool on);
    bool getVariantFlag(uint8_t flag) const { return (mVariantFlags & flag) != 0; }

    // Null outside 0 .. count - 1.
    const cHcPrimitiveSet* getPrimitiveSet(int index) const;

    uint8_t mPrimitiveSetCount = 0;
    uint8_t mVariantFlags = 0;
    int16_t mOcclusionHandle = -1;
    cHcPrimitiveSet* mPrimitiveSets = nullptr;
    cHcNamedGeometryObject* mNamedObject = nullptr;

private:
    void releasePrimitiveSets();
};

class cHcGeometryNodeSameState : public cHcGeometryNode
{
public:
    cHcGeometryNodeSameState() = default;
    ~cHcGeometryNodeSameState() override = default;

    void draw() const override;
    virtual int getTransformIndex() const { return mPrimaryTransformID; }

    // Ids outside 0 .. 65535 are refused.
    void setPrimaryTransformID(int32_t id);
    int32_t getPrimaryTransformID() const { return mPrimaryTransformID; }

    uint16_t mPrimaryTransformID = 0;
};

class cHcGeometryNodeSameStateSkinned : public cHcGeometryNode
{
public:
    // The draw interface has eight blending slots.
    static constexpr int kMaxSkinTransforms = 8;

    cHcGeometryNodeSameStateSkinned() = default;
    ~cHcGeometryNodeSameStateSkinned() override = default;

    void draw() const override;
    int getSkinnedPrimitiveSetCount() const override { return mPrimitiveSetCount; }

    // A count above kMaxSkinTransforms (or below 0) is refused and leaves no
    // ids; an element outside the count, or an id outside 0 .. 65535, is
    // refused.
    void setTransformIDCount(int count);
    int getTransformIDCount() const { return static_cast<int>(mSkinTransformCount); }
    void setTransformID(int index, int32_t id);
    int32_t getTransformID(int index) const;

    uint32_t mSkinTransformCount = 0;
    uint16_t mSkinTransformIDs[kMaxSkinTransforms] = {};
};

// Shared by every node class whose drawMulti only repeats its own draw.
void hcDrawEachInstance(const cHcSceneGraphNode& node, cHcMultiDrawContext& multi);
// Whether a transform id fits the 16 bits nodes hold it in; one that does not
// is reported.
bool hcAcceptTransformID(int32_t id);
