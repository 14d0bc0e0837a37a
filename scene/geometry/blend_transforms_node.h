// An inner node of a skinned model: it has the current material's shader
// prepare the blending matrices of its subtree, then draws the subtree. It
// uses the current material, so it lies below a material node.
#pragma once

#include <cstdint>

#include "scene/nodes/scene_graph_node.h"

class cHcSGNodeBlendTransforms : public cHcSceneGraphNode
{
public:
    cHcSGNodeBlendTransforms() = default;
    // Returns the id array to the main heap.
    ~cHcSGNodeBlendTransforms() override;

    // Passes this node's IgnoreCullCheck to each child before drawing it; no
    // visibility test of its own.
    void draw() const override;
    void drawMulti(cHcMultiDrawContext& multi) const override;

    // A fresh array of count ids (zero), from the main heap; a negative count
    // or one the heap cannot supply leaves none. An element outside the
    // count, or an id outside 0 .. 65535, is refused.
    void setTransformIDCount(int count);
    int getTransformIDCount() const { return static_cast<int>(mBlendTransformCount); }
    void setTransformID(int index, int32_t id);
    int32_t getTransformID(int index) const;

    uint32_t mBlendTransformCount = 0;
    uint16_t* mBlendTransformIDs = nullptr;

private:
    void releaseTransformIDs();
};
