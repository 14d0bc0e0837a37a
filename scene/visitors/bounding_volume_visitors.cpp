/*
 * Culls a scene-graph visit with a query box or sphere. Each bounding-node visit function answers
 * true when the node's volume meets the query and false when it is clear. setupForVisit must run
 * before any node is visited, because it fills the root-space copies of the query that the tests
 * read. Bounding boxes are compared in root space. Bounding spheres are carried into world space
 * by worldSphere, except that the sphere visitor compares an untransformed sphere directly in root
 * space.
 */
#include "scene/visitors/bounding_volume_visitors.h"

#include <algorithm>
#include <limits>

#include "scene/nodes/bounding_nodes.h"
#include "scene/visitors/visit_maths.h"
#include "scene/visitors/visitor_context.h"

namespace
{

// A bounding sphere node carried into world space: by the root-to-world
// matrix without a transform, else by its transform and, when the transforms
// leave it out, the placement. False for a transform the visit does not have.
bool worldSphere(const cHcSGBoundingSphere& node, const cHcVisitorContext& context, cFxVector4& centre,
                 float& radius)
{
    centre = node.mCentre;
    radius = node.mRadius;
    if (node.mTransformID == -1)
    {
        centre = hcTransform(centre, context.mRootToWorld);
        radius *= hcRadiusScale(context.mRootToWorld);
        return true;
    }
    const cFxMatrix4x4* transform = hcVisitTransform(context, node.mTransformID);
    if (transform == nullptr)
        return false;
    centre = hcTransform(centre, *transform);
    radius *= hcRadiusScale(*transform);
    if (!context.mTransformsIncludePlacement)
    {
        centre = hcTransform(centre, context.mPlacement);
        radius *= hcRadiusScale(context.mPlacement);
    }
    return true;
}

float distance3(const cFxVector4& a, const cFxVector4& b)
{
    return hcLength3(a - b);
}

} // namespace

bool hcBoxesOverlap(const cFxVector4& minA, const cFxVector4& maxA, const cFxVector4& minB,
                    const cFxVector4& maxB)
{
    // The boxes are apart only when they are separated on some axis, and equal faces are not a
    // separation: maxA.x = 1 with minB.x = 1 still overlaps.
    return !(maxA.x < minB.x || maxA.y < minB.y || maxA.z < minB.z || minA.x > maxB.x || minA.y > maxB.y ||
             minA.z > maxB.z);
}

// ---------------------------------------------------------------------------
// Box
// ---------------------------------------------------------------------------

cHcVisitorBoundingBox::cHcVisitorBoundingBox() : cHcVisitorBounds(mBoundingBoxDispatchTable)
{
    mCollidableOnly = false;
}

void cHcVisitorBoundingBox::registerDispatchTable()
{
    mBoundingBoxDispatchTable = createDispatchTable("cHcVisitorBoundingBox");
    setDispatchEntry(mBoundingBoxDispatchTable, "cHcSGBoundingSphere",
                     hcVisitEntry<&cHcVisitorBoundingBox::visitBoundingSphere>);
    setDispatchEntry(mBoundingBoxDispatchTable, "cHcSGBoundingBox",
                     hcVisitEntry<&cHcVisitorBoundingBox::visitBoundingBox>);
}

void cHcVisitorBoundingBox::setupForVisit(const cHcVisitorContext& context)
{
    // Starting min at the largest float and max at its negative lets the first corner set both,
    // and each later corner can only widen them.
    constexpr float kLargest = std::numeric_limits<float>::max();
    mRootMin.setXYZW(kLargest, kLargest, kLargest, 1.0f);
    mRootMax.setXYZW(-kLargest, -kLargest, -kLargest, 1.0f);
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i choose max or min on x, y and z, so i = 5 (binary 101) gives (max
        // x, min y, max z), and the eight values of i cover every corner.
        const cFxVector4 corner((i & 1) != 0 ? mQueryMax.x : mQueryMin.x, (i & 2) != 0 ? mQueryMax.y : mQueryMin.y,
                                (i & 4) != 0 ? mQueryMax.z : mQueryMin.z, 1.0f);
        // Enclosing all eight transformed corners yields a root-space box that holds the whole
        // query box even under rotation, though it may be larger than the query.
        const cFxVector4 root = hcTransform(corner, context.mWorldToRoot);
        mRootMin.x = std::min(mRootMin.x, root.x);
        mRootMin.y = std::min(mRootMin.y, root.y);
        mRootMin.z = std::min(mRootMin.z, root.z);
        mRootMax.x = std::max(mRootMax.x, root.x);
        mRootMax.y = std::max(mRootMax.y, root.y);
        mRootMax.z = std::max(mRootMax.z, root.z);
    }
    cHcVisitorBounds::setupForVisit(context);
}

bool cHcVisitorBoundingBox::visitBoundingBox(cHcVisitorBoundingBox& visitor, const cHcSGBoundingBox& node,
                                             cHcVisitorContext&, bool&)
{
    // Node boxes are stored in root space, so they are tested against the root-space copy of the
    // query, not against mQueryMin and mQueryMax.
    return hcBoxesOverlap(node.mBoxMin, node.mBoxMax, visitor.mRootMin, visitor.mRootMax);
}

bool cHcVisitorBoundingBox::visitBoundingSphere(cHcVisitorBoundingBox& visitor, const cHcSGBoundingSphere& node,
                                                cHcVisitorContext& context, bool&)
{
    cFxVector4 c;
    float r = 0.0f;
    // When the sphere's transform is unavailable its position is unknown, so the subtree is kept
    // rather than skipped.
    if (!worldSphere(node, context, c, r))
        return true;
    const cFxVector4& lo = visitor.mQueryMin;
    const cFxVector4& hi = visitor.mQueryMax;
    // A sphere passes unless its enclosing cube is clear of the box on some axis. For example,
    // centre (2,2,2) with radius 1 against a 0..1 box gives 2 - 1 = 1, which is not above 1 on any
    // axis, so it passes.
    return !(c.x - r > hi.x || c.y - r > hi.y || c.z - r > hi.z || c.x + r < lo.x || c.y + r < lo.y ||
             c.z + r < lo.z);
}

// ---------------------------------------------------------------------------
// Sphere
// ---------------------------------------------------------------------------

cHcVisitorBoundingSphere::cHcVisitorBoundingSphere() : cHcVisitorBounds(mBoundingSphereDispatchTable)
{
    mCollidableOnly = false;
}

void cHcVisitorBoundingSphere::registerDispatchTable()
{
    mBoundingSphereDispatchTable = createDispatchTable("cHcVisitorBoundingSphere");
    setDispatchEntry(mBoundingSphereDispatchTable, "cHcSGBoundingSphere",
                     hcVisitEntry<&cHcVisitorBoundingSphere::visitBoundingSphere>);
    setDispatchEntry(mBoundingSphereDispatchTable, "cHcSGBoundingBox",
                     hcVisitEntry<&cHcVisitorBoundingSphere::visitBoundingBox>);
}

void cHcVisitorBoundingSphere::computeRootSpaceBounds(const cHcVisitorContext& context)
{
    mRootCentre = hcTransform(mQueryCentre, context.mWorldToRoot);
    // The radius is scaled by the same matrix that moves the centre, and the box then encloses the
    // resulting sphere by plus or minus the radius on each axis.
    mRootRadius = mQueryRadius * hcRadiusScale(context.mWorldToRoot);
    mRootMin.setXYZW(mRootCentre.x - mRootRadius, mRootCentre.y - mRootRadius, mRootCentre.z - mRootRadius, 1.0f);
    mRootMax.setXYZW(mRootCentre.x + mRootRadius, mRootCentre.y + mRootRadius, mRootCentre.z + mRootRadius, 1.0f);
}

void cHcVisitorBoundingSphere::setupForVisit(const cHcVisitorContext& context)
{
    computeRootSpaceBounds(context);
    cHcVisitorBounds::setupForVisit(context);
}

bool cHcVisitorBoundingSphere::visitBoundingBox(cHcVisitorBoundingSphere& visitor, const cHcSGBoundingBox& node,
                                                cHcVisitorContext&, bool&)
{
    return hcBoxesOverlap(node.mBoxMin, node.mBoxMax, visitor.mRootMin, visitor.mRootMax);
}

bool cHcVisitorBoundingSphere::visitBoundingSphere(cHcVisitorBoundingSphere& visitor,
                                                   const cHcSGBoundingSphere& node, cHcVisitorContext& context,
                                                   bool&)
{
    // An untransformed sphere is compared in root space without any matrix, and touching counts:
    // centres 5 apart with radii 2 and 3 give 5 <= 5.
    if (node.mTransformID == -1)
        return distance3(node.mCentre, visitor.mRootCentre) <= node.mRadius + visitor.mRootRadius;
    cFxVector4 c;
    float r = 0.0f;
    if (!worldSphere(node, context, c, r))
        return true;
    // worldSphere returns world space, so the world-space query is used here.
    return distance3(c, visitor.mQueryCentre) <= r + visitor.mQueryRadius;
}
