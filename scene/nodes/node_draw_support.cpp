/*
 * Helpers the culling and sorting nodes share. transformPoint applies a transform-set matrix only
 * when the set can supply it, and viewDepth computes just the view-space z. setFarPlanes,
 * getFarPlaneTerms and setFarPlaneTerms read and write the w term of plane 1 in both culling
 * volumes together, so a node can save, move and restore them as a pair.
 */
#include "scene/nodes/node_draw_support.h"

#include "scene/nodes/scene_graph_node.h"

namespace scene_nodes
{

namespace
{

// The far plane is the culling volume's second plane.
constexpr uint32_t kFarPlane = 1;

} // namespace

cFxVector4 transformPoint(const cHcDrawContext& context, int transformID, const cFxVector4& p)
{
    const cHcTransformSet& set = context.mTransformSet;
    // Id -1 needs the instance matrix. Any other id needs a matrix array and a non-negative id,
    // and when mSingle is non-zero no upper bound is checked.
    const bool known = transformID == -1 ? set.mInstanceMatrix != nullptr
                                         : set.mMatrices != nullptr && transformID >= 0 &&
                                               (set.mSingle != 0 || static_cast<uint32_t>(transformID) < set.mCount);
    if (!known)
        return p;
    return *set.getTransform(transformID) * p;
}

float viewDepth(const cFxVector4& worldPoint)
{
    const cFxMatrix4x4* toView = drawInterface().mMatrixPipeline.getMatrix(cHcMatrixPipeline::WORLD_SPACE,
                                                                           cHcMatrixPipeline::VIEW_SPACE);
    if (toView == nullptr)
        return worldPoint.z;
    // Row 2 of M · p alone, summed in the order of the full product.
    const float* m = toView->m;
    float z = 0.0f;
    z += m[2] * worldPoint.x;
    z += m[6] * worldPoint.y;
    z += m[10] * worldPoint.z;
    z += m[14] * worldPoint.w;
    return z;
}

void setFarPlanes(cHcDrawContext& context, float distance)
{
    // For example, distance 100 with base 10 gives world 110; a model scale of 0.5 and offset of
    // -10 then give a model term of 0.5 × (110 - 10) = 50.
    const float world = distance + context.mFarPlaneBase;
    setFarPlaneTerms(context, world, context.mFarPlaneModelScale * (world + context.mFarPlaneModelOffset));
}

void getFarPlaneTerms(const cHcDrawContext& context, float& world, float& model)
{
    world = context.mWorldCullingVolume.mPlanes[kFarPlane].w;
    model = context.mModelCullingVolume.mPlanes[kFarPlane].w;
}

void setFarPlaneTerms(cHcDrawContext& context, float world, float model)
{
    context.mWorldCullingVolume.mPlanes[kFarPlane].w = world;
    context.mModelCullingVolume.mPlanes[kFarPlane].w = model;
}

void drawChildren(const cHcSceneGraphNode& node)
{
    // Called by qualified name, so the node's own draw override is skipped and only the base child
    // loop runs.
    node.cHcSceneGraphNode::draw();
}

} // namespace scene_nodes
