/*
 * Implements the sphere query's culling. Two dispatch entries, laid over a copy of the geometry
 * visitor's table, decide for each bounding node whether it can touch the world-space query
 * sphere, which is fixed by mCentre and mRadius.
 */
#include "scene/collision/collision_sphere.h"

#include "render/draw/matrix_pipeline.h"
#include "scene/nodes/bounding_nodes.h"
#include "scene/visitors/visit_maths.h"
#include "scene/visitors/visitor_context.h"

cHcCollisionSphere::cHcCollisionSphere()
{
    // The table pointer is copied at construction, so registerDispatchTable must run first.
    mDispatchTable = mCollisionSphereDispatchTable;
}

void cHcCollisionSphere::registerDispatchTable()
{
    mCollisionSphereDispatchTable =
        createDispatchTable("cHcCollisionSphere", cHcGeometryVisitor::mGeometryVisitorDispatchTable);
    setDispatchEntry(mCollisionSphereDispatchTable, "cHcSGBoundingBox",
                     hcVisitEntry<&cHcCollisionSphere::visitBoundingBox>);
    setDispatchEntry(mCollisionSphereDispatchTable, "cHcSGBoundingSphere",
                     hcVisitEntry<&cHcCollisionSphere::visitBoundingSphere>);
}

void cHcCollisionSphere::calcBoundingSphere(cFxVector4& centre, float& radius) const
{
    centre = mCentre;
    radius = mRadius;
}

bool cHcCollisionSphere::visitBoundingSphere(cHcCollisionSphere& query, const cHcSGBoundingSphere& node,
                                             cHcVisitorContext& context, bool&)
{
    // A node without a transform index goes from root to world space; otherwise its transform is
    // combined with the placement.
    cFxMatrix4x4 m = context.mRootToWorld;
    if (node.mTransformID != -1)
    {
        const cFxMatrix4x4* transform = hcVisitTransform(context, node.mTransformID);
        // A missing transform returns true, the same result as a touch.
        if (transform == nullptr)
            return true;
        m = hcMultiply(*transform, context.mPlacement);
    }
    const cFxVector4 c = hcTransform(node.mCentre, m);
    const float r = node.mRadius * hcRadiusScale(m);
    const cFxVector4 d = c - query.mCentre;
    const float reach = r + query.mRadius;
    // Squared distances avoid a square root: centres 3 apart with radii 1 and 2 give 9 <= 9, which
    // counts as touching.
    return d.magnitude3Squared() <= reach * reach;
}

bool cHcCollisionSphere::visitBoundingBox(cHcCollisionSphere& query, const cHcSGBoundingBox& node,
                                          cHcVisitorContext& context, bool&)
{
    const cFxVector4 c = hcTransform(query.mCentre, context.mWorldToRoot);
    const float r = query.mRadius * hcRadiusScale(context.mWorldToRoot);
    // Compares intervals on each box axis separately, so it accepts whatever the sphere's bounding
    // cube overlaps. Centre (2,2,0) with radius 1 against the box 0..1 passes all three axes.
    return !(c.x - r > node.mBoxMax.x || c.x + r < node.mBoxMin.x || c.y - r > node.mBoxMax.y ||
             c.y + r < node.mBoxMin.y || c.z - r > node.mBoxMax.z || c.z + r < node.mBoxMin.z);
}
