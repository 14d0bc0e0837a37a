// What the culling and sorting nodes share while they draw: the current draw
// context, the view depth of a point, the saved inside flags and the far
// planes moved to a node's own visible distance. Main thread only.
#pragma once

#include "foundation/maths/vector4.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"

class cHcSceneGraphNode;

namespace scene_nodes
{

inline cHcDrawInterface& drawInterface()
{
    return cHcDrawInterface::mSingleInstance;
}

// The inside flag and its companion culling flag, saved before a subtree and
// restored after it.
struct sInsideFlags
{
    explicit sInsideFlags(const cHcDrawContext& context)
        : mInside(context.mInside), mCulling(context.mCullingFlag)
    {
    }
    void restore(cHcDrawContext& context) const
    {
        context.mInside = mInside;
        context.mCullingFlag = mCulling;
    }
    bool mInside;
    bool mCulling;
};

// p × the transform set's matrix `transformID` (-1 the model's placement);
// p itself when the set has no such matrix.
cFxVector4 transformPoint(const cHcDrawContext& context, int transformID, const cFxVector4& p);
// The z of a world-space point in view space.
float viewDepth(const cFxVector4& worldPoint);
// The far planes of both culling volumes at `distance` beyond the context's
// far-plane base.
void setFarPlanes(cHcDrawContext& context, float distance);
// The far-plane distance terms of the world and model volumes.
void getFarPlaneTerms(const cHcDrawContext& context, float& world, float& model);
void setFarPlaneTerms(cHcDrawContext& context, float world, float model);
// Draws each child after handing it the parent's IgnoreCullCheck, as the
// node base does.
void drawChildren(const cHcSceneGraphNode& node);

} // namespace scene_nodes
