/*
 * Implements the finite ray query as a collision primitive driven by the scene visitor.
 * setupForVisit runs first and derives a root-space copy of the segment, which the bounding-box
 * and bounding-sphere entries of the dispatch table use for culling. setupGeometrySpaceVisit then
 * carries the world segment into each geometry's own space, and only recomputes it when the
 * transform index changes. The triangle callbacks test in that space and hand hits to
 * processResult. processResult converts the point and normal to world space and fills the result
 * record. It then either ends the visit (first-hit mode) or shortens all three lengths so that
 * later hits must be nearer.
 */
#include "scene/collision/collision_ray.h"

#include "render/draw/affine_inverse.h"
#include "render/geometry/primitive_set.h"
#include "scene/collision/intersections.h"
#include "scene/nodes/bounding_nodes.h"
#include "scene/visitors/bounding_volume_visitors.h"
#include "scene/visitors/visit_maths.h"
#include "scene/visitors/visitor_context.h"

namespace
{

// Below this a ray's length gives it no direction.
constexpr float kShortestRay = 1.0e-7f;

// (to - from) / its length over four components, and that length; a zero
// direction for a length at or below kShortestRay.
cFxVector4 directionOf(const cFxVector4& from, const cFxVector4& to, float& length)
{
    // The w components cancel for two points with equal w. Example: from (0,0,0,1) to (3,4,0,1)
    // gives along (3,4,0,0), length 5 and direction (0.6,0.8,0,0).
    const cFxVector4 along = to - from;
    length = hcLength4(along);
    return length > kShortestRay ? along * (1.0f / length) : cFxVector4(0.0f, 0.0f, 0.0f, 0.0f);
}

} // namespace

cHcCollisionRay::cHcCollisionRay()
{
    // The static table pointer is copied when the object is built, so registerDispatchTable must
    // already have run; a ray built before that keeps a null table.
    mDispatchTable = mCollisionRayDispatchTable;
}

void cHcCollisionRay::registerDispatchTable()
{
    // Starts from the geometry visitor's table, so that table must exist first;
    // createVisitorDispatch registers the geometry visitor before the ray.
    mCollisionRayDispatchTable =
        createDispatchTable("cHcCollisionRay", cHcGeometryVisitor::mGeometryVisitorDispatchTable);
    setDispatchEntry(mCollisionRayDispatchTable, "cHcSGBoundingBox",
                     hcVisitEntry<&cHcCollisionRay::visitBoundingBox>);
    setDispatchEntry(mCollisionRayDispatchTable, "cHcSGBoundingSphere",
                     hcVisitEntry<&cHcCollisionRay::visitBoundingSphere>);
}

void cHcCollisionRay::setupForVisit(const cHcVisitorContext& context)
{
    // The far end is transformed separately from the origin, so a transform that scales changes
    // the length: a world length of 2 under a uniform scale of 3 gives an mRootLength of 6.
    const cFxVector4 end = mOrigin + mDirection * mLength;
    mRootOrigin = hcTransform(mOrigin, context.mWorldToRoot);
    mRootDirection = directionOf(mRootOrigin, hcTransform(end, context.mWorldToRoot), mRootLength);
    // Resetting the cached index makes the next setupGeometrySpaceVisit recompute, even when it
    // sees the same index as in an earlier visit.
    mGeometrySpaceTransform = kNoGeometrySpace;
}

void cHcCollisionRay::setupGeometrySpaceVisit(int index, const cFxMatrix4x4& geometryToWorld)
{
    // Consecutive geometries under the same transform index reuse the existing copy and skip the
    // matrix inversion.
    if (index == mGeometrySpaceTransform)
        return;
    mGeometrySpaceTransform = index;
    const cFxMatrix4x4 toGeometry = hcAffineInverse(geometryToWorld);
    const cFxVector4 end = mOrigin + mDirection * mLength;
    mGeometryOrigin = hcTransform(mOrigin, toGeometry);
    // A ray of length 0 keeps a zero direction and hits nothing.
    mGeometryDirection = directionOf(mGeometryOrigin, hcTransform(end, toGeometry), mGeometryLength);
}

bool cHcCollisionRay::visitTriangle(cFxVector4* vertices, cFxVector2* texCoords, cHcVisitorContext& context,
                                    cFxVector4& normal, bool& done)
{
    // Shares the hit test and recording with visitFace, through a cHcFaceNormal built from the
    // given normal.
    return visitFace(vertices, texCoords, context, cHcFaceNormal(normal), done);
}

bool cHcCollisionRay::visitFace(cFxVector4* vertices, cFxVector2* texCoords, cHcVisitorContext& context,
                                const cHcFaceNormal& face, bool& done)
{
    cFxVector4 hit;
    cFxVector4 bary;
    // Tests in geometry space with the length carried into that space, so t in [0,
    // mGeometryLength] covers the same segment as the world ray.
    if (!intersectFiniteRayTriangleBary(mGeometryOrigin, mGeometryDirection, mGeometryLength, vertices[0],
                                        vertices[1], vertices[2], hit, bary))
        return false;
    cFxVector2 uv(0.0f, 0.0f);
    if (texCoords != nullptr)
        uv = texCoords[0] + (texCoords[1] - texCoords[0]) * bary.y + (texCoords[2] - texCoords[0]) * bary.z;
    return processResult(context, hit, face.get(), uv, true, done);
}

bool cHcCollisionRay::visitTriangleStrip(cFxVector4* vertices, int count, cHcVisitorContext& context, bool& done)
{
    // Strip triangles alternate winding, so every second tested triangle has its normal negated to
    // face the same way as the first.
    bool flipped = false;
    for (int i = 0; i + 2 < count; ++i)
    {
        // A skipped triple continues before the toggle at the end of the loop, so it does not
        // change flipped.
        if (vertices[i].w != 0.0f)
            continue;
        cFxVector4 hit;
        if (intersectFiniteRayTriangle(mGeometryOrigin, mGeometryDirection, mGeometryLength, vertices[i],
                                       vertices[i + 1], vertices[i + 2], hit))
        {
            cFxVector4 normal = (vertices[i + 1] - vertices[i]).cross3NoSetW(vertices[i + 2] - vertices[i]);
            if (flipped)
                normal = normal * -1.0f;
            normal.w = 0.0f;
            normal.normalise3();
            // The first hit in strip order returns at once, in either mode, with a zero texture
            // coordinate.
            return processResult(context, hit, normal, cFxVector2(0.0f, 0.0f), true, done);
        }
        flipped = !flipped;
    }
    return false;
}

bool cHcCollisionRay::processResult(cHcVisitorContext& context, const cFxVector4& point, const cFxVector4& normal,
                                    const cFxVector2& texCoord, bool inGeometrySpace, bool& done)
{
    // A face counts as turned away when its normal has a positive dot product with the direction;
    // the direction is taken from the same space as the normal.
    if (mCullBackFaces)
    {
        const cFxVector4& direction = inGeometrySpace ? mGeometryDirection : mDirection;
        const float facing =
            normal.x * direction.x + normal.y * direction.y + normal.z * direction.z + normal.w * direction.w;
        if (facing > 0.0f)
            return false;
    }
    const cFxVector4 worldNormal = inGeometrySpace ? hcTransform(normal, context.mGeometryToWorld) : normal;
    // When no record can be had, the hit is dropped and false is returned, with done left
    // unchanged.
    sHcCollisionResult* record = findOrAddResult(context);
    if (record == nullptr)
        return false;
    const cFxVector4 worldPoint = inGeometrySpace ? hcTransform(point, context.mGeometryToWorld) : point;

    if (mNearestHit)
    {
        // All three lengths shrink by one factor. A world hit 3 from the origin on a ray of length
        // 10 gives f = 0.3, so mLength becomes 3 and the geometry and root lengths drop to 30% of
        // their own values. An mLength of 0 gives f = 0.
        const float d = hcLength3(worldPoint - mOrigin);
        const float f = mLength > 0.0f ? d / mLength : 0.0f;
        mLength *= f;
        mGeometryLength *= f;
        mRootLength *= f;
        if (mCullingSphere != nullptr)
        {
            // The culling sphere is rebuilt around the shortened segment, then its root-space
            // bounds are recomputed from the context.
            calcBoundingSphere(mCullingSphere->mQueryCentre, mCullingSphere->mQueryRadius);
            mCullingSphere->computeRootSpaceBounds(context);
        }
    }

    // Each stored field sets its own flag together with kHit; the texture coordinate is stored
    // only when the result set requests it.
    record->mFlags |= sHcCollisionResult::kHit | sHcCollisionResult::kPoint;
    record->mPoint = worldPoint;
    record->mFlags |= sHcCollisionResult::kHit | sHcCollisionResult::kNormal;
    record->mNormal = worldNormal;
    record->mFlags |= sHcCollisionResult::kHit | sHcCollisionResult::kMaterial;
    record->mMaterial = context.mGeometryMaterial;
    record->mUserWord = context.mResultSet->mUserWord;
    if ((context.mResultSet->mRequestFlags & cHcVisitorResultSet::kRequestTexCoords) != 0)
    {
        record->mFlags |= sHcCollisionResult::kHit | sHcCollisionResult::kTexCoord;
        record->mU = texCoord.x;
        record->mV = texCoord.y;
    }
    // First-hit mode ends the visit at this hit and marks the record final. Nearest-hit mode
    // leaves done unchanged, so the walk goes on with the shorter ray.
    if (!mNearestHit)
    {
        done = true;
        record->mFlags |= sHcCollisionResult::kFinal;
    }
    return true;
}

void cHcCollisionRay::calcBoundingSphere(cFxVector4& centre, float& radius) const
{
    // Example: origin (0,0,0), direction (1,0,0) and length 4 give centre (2,0,0) and radius 2,
    // the smallest sphere holding the segment.
    centre = mOrigin + mDirection * (mLength / 2.0f);
    radius = mLength / 2.0f;
}

bool cHcCollisionRay::visitBoundingBox(cHcCollisionRay& ray, const cHcSGBoundingBox& box, cHcVisitorContext&, bool&)
{
    cFxVector4 hit;
    cFxVector4 normal;
    // Uses the root-space ray, so the box bounds are read as root space; an origin inside the box
    // counts as a hit.
    return intersectFiniteRayBox(ray.mRootOrigin, ray.mRootDirection, ray.mRootLength, {box.mBoxMin, box.mBoxMax},
                                 hit, normal);
}

bool cHcCollisionRay::visitBoundingSphere(cHcCollisionRay& ray, const cHcSGBoundingSphere& sphere,
                                          cHcVisitorContext& context, bool&)
{
    cFxVector4 hit;
    // A sphere without a transform index is tested against the root-space ray with no length
    // bound.
    if (sphere.mTransformID == -1)
        return intersectRaySphere(ray.mRootOrigin, ray.mRootDirection,
                                  cFxVector4(sphere.mCentre.x, sphere.mCentre.y, sphere.mCentre.z, sphere.mRadius),
                                  hit, nullptr);
    const cFxMatrix4x4* transform = hcVisitTransform(context, sphere.mTransformID);
    // A missing transform returns true, the same result as a touch.
    if (transform == nullptr)
        return true;
    cFxVector4 centre = hcTransform(sphere.mCentre, *transform);
    float radius = sphere.mRadius * hcRadiusScale(*transform);
    // When the visit's transforms lack the placement, it is applied here to both the centre and
    // the radius before testing with the world-space ray.
    if (!context.mTransformsIncludePlacement)
    {
        centre = hcTransform(cFxVector4(centre.x, centre.y, centre.z, 1.0f), context.mPlacement);
        radius *= hcRadiusScale(context.mPlacement);
    }
    return intersectRaySphere(ray.mOrigin, ray.mDirection, ray.mLength,
                              cFxVector4(centre.x, centre.y, centre.z, radius), hit, nullptr);
}
