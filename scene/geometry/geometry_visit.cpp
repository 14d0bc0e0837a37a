// A model's entry to visits: the visit context built from a root-to-world
// matrix and the model's transforms, the walk from the drawing or collision
// root, and the look-ups that run through it (a level-of-detail selector by
// controller) or beside it (a transform by name). Visits run on the calling
// thread and share no state outside their context.

#include <strings.h>

#include <climits>
#include <cstddef>

#include "render/draw/affine_inverse.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "platform/os/os.h"
#include "render/draw/matrix_pipeline.h"
#include "scene/geometry/geometry.h"
#include "scene/nodes/bounding_nodes.h"
#include "scene/nodes/scene_graph_node.h"
#include "scene/visitors/finders.h"
#include "scene/visitors/visitor_context.h"
#include "scene/visitors/visitor_graph_node.h"
#include "scene/visitors/visitor_result_set.h"

namespace
{

// Only the main thread draws: a visit from another thread (a collision query
// while a level loads) is never inside a draw, and must not read the draw
// interface while the main thread changes it.
bool currentTransformsAreWorld()
{
    if (!OSHostIsMainThread())
        return false;
    const cHcDrawContext* context = cHcDrawInterface::mSingleInstance.mDrawContext;
    return context != nullptr && context->mTransformsAreWorld;
}

} // namespace

void cHcGeometry::visit(cHcVisitorGraphNode* visitor, cHcVisitorResultSet& results, const cFxMatrix4x4& rootToWorld,
                        bool useCollisionRoot, eLodVisitBias bias)
{
    computeWorldTransforms(rootToWorld, currentTransformsAreWorld());
    visit(visitor, results, rootToWorld, mNumTransforms, mWorldTransforms, useCollisionRoot, bias);
}

void cHcGeometry::visit(cHcVisitorGraphNode* visitor, cHcVisitorResultSet& results, const cFxMatrix4x4& rootToWorld,
                        unsigned int count, const cFxMatrix4x4* transforms, bool useCollisionRoot,
                        eLodVisitBias bias)
{
    cHcSceneGraphNode* root = useCollisionRoot && mCollisionRoot != nullptr ? mCollisionRoot : mRoot;
    if (visitor == nullptr || root == nullptr)
        return;
    cHcVisitorContext context;
    context.mTransformsIncludePlacement = 1;
    // The transforms already hold the placement, so nothing should apply it;
    // a query that applies it anyway must not read an unset matrix.
    context.mPlacement = gIdentity;
    context.mRootToWorld = rootToWorld;
    context.mWorldToRoot = hcAffineInverse(rootToWorld);
    context.mTransformCount = transforms != nullptr ? count : 0;
    context.mTransforms = transforms;
    context.mFinishedMask = 0;
    context.mResultSet = &results;
    context.mCurrentMaterial = nullptr;
    context.mGeometryMaterial = nullptr;
    context.mWalkingVisitor = nullptr;
    context.mTriangleAccepted = 0;
    context.mGeometryToWorld = gIdentity;
    context.mLodVisitBias = bias;
    visitor->setupForVisit(context);
    root->visitAll(visitor, context, 0);
}

cHcSGNodeLODSelector* cHcGeometry::findLODSelector(unsigned int i) const
{
    if (i >= mLODControllerCount || mLODControllers == nullptr)
        return nullptr;
    tHcVisitorResultSet<1> results(0);
    cHcVisitorFindLODSelector finder(&mLODControllers[i]);
    // Like the first visit, the look-up leaves the world transforms at the
    // identity placement.
    auto* self = const_cast<cHcGeometry*>(this);
    self->computeWorldTransforms(gIdentity, currentTransformsAreWorld());
    self->visit(&finder, results, gIdentity, mNumTransforms, mWorldTransforms, false, eLodVisitBias_All);
    const sHcNodeResult* record = results.getResult<sHcNodeResult>(0);
    return record != nullptr ? static_cast<cHcSGNodeLODSelector*>(record->mNode) : nullptr;
}

int cHcGeometry::findTransformByName(cFxName<char> name, int n) const
{
    const char* sought = name.getCStr();
    // strnicmp's count is unsigned: a negative one compares whole names.
    const std::size_t count = n < 0 ? static_cast<std::size_t>(INT_MAX) : static_cast<std::size_t>(n);
    for (uint32_t i = 0; i < mNumTransforms; ++i)
    {
        const char* transform = mTransformNames != nullptr ? mTransformNames[i].getCStr() : "";
        if (strncasecmp(transform, sought, count) == 0)
            return static_cast<int>(i);
    }
    return -1;
}
