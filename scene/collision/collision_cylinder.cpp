/*
 * Runs the upright cylinder query during a geometry visit. setupForVisit turns the world end
 * points into a root-space axis, height and radius for the bounding-box cull. Each triangle is
 * tested against the upright description in test space, optionally carried there by
 * mGeometryToCylinder. A contact goes to processResult, which keeps one record per query and uses
 * mMode to decide whether to overwrite it and whether to end the visit.
 */
#include "scene/collision/collision_cylinder.h"

#include "foundation/debug/debug_stream.h"
#include "render/draw/matrix_pipeline.h"
#include "render/geometry/primitive_set.h"
#include "scene/collision/intersections.h"
#include "scene/nodes/bounding_nodes.h"
#include "scene/visitors/visit_maths.h"
#include "scene/visitors/visitor_context.h"

cHcCollisionCylinder::cHcCollisionCylinder() : mGeometryToCylinder(gIdentity)
{
    // The static table is read here, so registerDispatchTable must run before any cylinder is
    // constructed.
    mDispatchTable = mCollisionCylinderDispatchTable;
}

void cHcCollisionCylinder::registerDispatchTable()
{
    mCollisionCylinderDispatchTable =
        createDispatchTable("cHcCollisionCylinder", cHcGeometryVisitor::mGeometryVisitorDispatchTable);
    setDispatchEntry(mCollisionCylinderDispatchTable, "cHcSGBoundingBox",
                     hcVisitEntry<&cHcCollisionCylinder::visitBoundingBox>);
}

void cHcCollisionCylinder::setupForVisit(const cHcVisitorContext& context)
{
    // The cull runs in root space, so both ends are carried by the context's world-to-root matrix.
    mRootStart = hcTransform(mStart, context.mWorldToRoot);
    const cFxVector4 along = hcTransform(mEnd, context.mWorldToRoot) - mRootStart;
    mRootHeight = hcLength4(along);
    // Coinciding ends have no axis; a zero one keeps the culls finite.
    mRootAxis = mRootHeight > 0.0f ? along * (1.0f / mRootHeight) : cFxVector4(0.0f, 0.0f, 0.0f, 0.0f);
    // The world radius follows that matrix's scale.
    mRootRadius = mRadius * hcRadiusScale(context.mWorldToRoot);
}

bool cHcCollisionCylinder::visitTriangle(cFxVector4* vertices, cFxVector2* texCoords, cHcVisitorContext& context,
                                         cFxVector4& normal, bool& done)
{
    return visitFace(vertices, texCoords, context, cHcFaceNormal(normal), done);
}

bool cHcCollisionCylinder::visitFace(cFxVector4* vertices, cFxVector2*, cHcVisitorContext& context,
                                     const cHcFaceNormal& face, bool& done)
{
    // Copies, so the transform below never alters the caller's vertices.
    cFxVector4 test[3] = {vertices[0], vertices[1], vertices[2]};
    if (!mVerticesInCylinderSpace)
        for (cFxVector4& v : test)
            v = hcTransform(v, mGeometryToCylinder);
    if (!intersectUprightCylinderTriangle({mCentreXZ[0], mCentreXZ[1]}, mBottom, mTop, mRadius, test[0], test[1],
                                          test[2]))
        return false;
    return processResult(context, face.get(), done);
}

bool cHcCollisionCylinder::visitTriangleStrip(cFxVector4*, int, cHcVisitorContext&, bool&)
{
    FxAssertMsg(false, "visitTriangleStrip not implemented for cHcCollisionCylinder");
    return false;
}

bool cHcCollisionCylinder::processResult(cHcVisitorContext& context, const cFxVector4& normal, bool& done)
{
    bool added = false;
    sHcCollisionResult* record = findOrAddResult(context, &added);
    if (record == nullptr)
        return true;
    // A fresh record restarts the kMostOpposed comparison instead of inheriting an earlier visit's
    // best.
    if (added)
        mBestDot = 1.0f;
    auto recordContact = [&]
    {
        record->mFlags |= sHcCollisionResult::kHit | sHcCollisionResult::kNormal | sHcCollisionResult::kMaterial;
        record->mNormal = normal;
        record->mMaterial = context.mGeometryMaterial;
        record->mUserWord = context.mResultSet->mUserWord;
    };
    const bool holdsContact = (record->mFlags & sHcCollisionResult::kHit) != 0;
    if (mMode == 0)
    {
        recordContact();
        done = true;
    }
    else if ((mMode & kPreferFloors) != 0 && (normal.y > kFloorSlope || normal.y < -kFloorSlope))
    {
        if (!holdsContact)
            recordContact();
    }
    else if ((mMode & kMostOpposed) != 0)
    {
        const float d = normal.x * mReferenceDirection.x + normal.y * mReferenceDirection.y +
                        normal.z * mReferenceDirection.z + normal.w * mReferenceDirection.w;
        // A smaller dot is more opposed. Example: −0.9 replaces a held −0.2.
        if (!holdsContact || d < mBestDot)
        {
            mBestDot = d;
            recordContact();
        }
    }
    else
    {
        // Reached by a wall when kMostOpposed is clear. It overwrites any held floor and marks the
        // record final.
        done = true;
        record->mFlags |= sHcCollisionResult::kFinal;
        recordContact();
    }
    return true;
}

void cHcCollisionCylinder::calcBoundingSphere(cFxVector4& centre, float& radius) const
{
    centre = (mStart + mEnd) * 0.5f;
    // The full axis length plus the radius exceeds the half-length plus the radius, which is
    // enough to reach every rim point from the midpoint.
    radius = hcLength3(mEnd - mStart) + mRadius;
}

bool cHcCollisionCylinder::visitBoundingBox(cHcCollisionCylinder& cylinder, const cHcSGBoundingBox& box,
                                            cHcVisitorContext&, bool&)
{
    cFxVector4 hit;
    cFxVector4 normal;
    // Only whether the box is touched matters here; the hit point and normal are dropped.
    return intersectFiniteCylinderBox(cylinder.mRootStart, cylinder.mRootAxis, cylinder.mRootHeight,
                                      cylinder.mRootRadius,
                                      {box.mBoxMin, box.mBoxMax}, hit, normal);
}
