// The finite ray query: first or nearest hit of a segment on a model's
// triangles, optionally ignoring faces turned away, reported with point,
// normal, material and (on request) texture coordinate. Subtrees are culled
// with bounding boxes (root space) and spheres; triangles are tested in the
// geometry's own space, so the ray is moved instead of the vertices.
//
// How to run one: set mOrigin (w = 1), a unit mDirection (w = 0), mLength
// and mRequestedLength, mNearestHit and mCullBackFaces; clear
// mCollidableOnly to test all geometry; visit the model with a one-slot
// result set (bit 0 of its flags asks for the texture coordinate); read
// record 0 when the count is not 0. A ray belongs to the thread visiting.
#pragma once

#include <cstdint>

#include "foundation/maths/vector2.h"
#include "scene/collision/collision_primitive.h"

class cHcSGBoundingBox;
class cHcSGBoundingSphere;
class cHcVisitorBoundingSphere;

class cHcCollisionRay : public cHcCollisionPrimitive
{
public:
    // No geometry-space copy yet.
    static constexpr int kNoGeometrySpace = -2;

    cHcCollisionRay();

    // A copy of the geometry visitor's table with the two bounding nodes.
    static void registerDispatchTable();

    // The root-space copy of the ray; forgets the geometry-space copy.
    void setupForVisit(const cHcVisitorContext& context) override;
    bool canVisitInGeometrySpace() override { return true; }
    // The ray carried into the space of the geometry about to be walked,
    // once per transform index.
    void setupGeometrySpaceVisit(int index, const cFxMatrix4x4& geometryToWorld) override;
    bool visitTriangle(cFxVector4* vertices, cFxVector2* texCoords, cHcVisitorContext& context,
                       cFxVector4& normal, bool& done) override;
    // Asks for the normal only of a triangle hit.
    bool visitFace(cFxVector4* vertices, cFxVector2* texCoords, cHcVisitorContext& context,
                   const cHcFaceNormal& face, bool& done) override;
    // Not reached by the triangle walker: triples of a strip whose first
    // vertex has w exactly 0, without barycentrics.
    bool visitTriangleStrip(cFxVector4* vertices, int count, cHcVisitorContext& context, bool& done) override;
    // Records one hit; true when it was recorded.
    bool processResult(cHcVisitorContext& context, const cFxVector4& point, const cFxVector4& normal,
                       const cFxVector2& texCoord, bool inGeometrySpace, bool& done);
    // Centre mOrigin + mDirection × mLength / 2, radius mLength / 2.
    void calcBoundingSphere(cFxVector4& centre, float& radius) const override;

    static bool visitBoundingBox(cHcCollisionRay& ray, const cHcSGBoundingBox& box, cHcVisitorContext& context,
                                 bool& done);
    static bool visitBoundingSphere(cHcCollisionRay& ray, const cHcSGBoundingSphere& sphere,
                                    cHcVisitorContext& context, bool& done);

    // World space.
    cFxVector4 mOrigin;
    cFxVector4 mDirection;
    // What the caller asked for; the query never reads it.
    float mRequestedLength = 0.0f;
    // False: the first hit in visit order; true: the nearest.
    bool mNearestHit = false;
    bool mCullBackFaces = false;
    // Shortened to each new hit in nearest-hit mode.
    float mLength = 0.0f;
    int mGeometrySpaceTransform = kNoGeometrySpace;
    cFxVector4 mGeometryOrigin;
    cFxVector4 mGeometryDirection;
    float mGeometryLength = 0.0f;
    cFxVector4 mRootOrigin;
    // Unit, or all zero for a ray too short to have a direction.
    cFxVector4 mRootDirection;
    float mRootLength = 0.0f;
    // Optional: culls for the ray and, in nearest-hit mode, shrinks with it.
    cHcVisitorBoundingSphere* mCullingSphere = nullptr;

    static inline cHcVisitorDispatchTable* mCollisionRayDispatchTable = nullptr;
};
