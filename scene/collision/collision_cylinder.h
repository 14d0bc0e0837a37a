// The upright cylinder query (axis parallel to y) against a model's
// triangles: the first contact, or contacts classified by slope (floors and
// ceilings preferred, a wall ends the visit), or the contact whose normal is
// most opposed to a reference direction. Culls with bounding boxes only.
//
// The user keeps two descriptions consistent: the axis end points in world
// space (culling, bounding sphere) and the upright description in test space
// (triangles). Triangle normals are recorded in the geometry's own space; the
// cylinder never writes a hit point or a texture coordinate.
#pragma once

#include <cstdint>

#include "foundation/maths/matrix4x4.h"
#include "scene/collision/collision_primitive.h"

class cHcSGBoundingBox;

class cHcCollisionCylinder : public cHcCollisionPrimitive
{
public:
    // mMode bits; 0 ends the visit at the first contact.
    static constexpr uint32_t kPreferFloors = 0x1;
    static constexpr uint32_t kMostOpposed = 0x2;
    // |normal y| above this is a floor or a ceiling; at or below it a wall.
    static constexpr float kFloorSlope = 0.707f;

    cHcCollisionCylinder();

    // A copy of the geometry visitor's table with "cHcSGBoundingBox".
    static void registerDispatchTable();

    void setupForVisit(const cHcVisitorContext& context) override;
    bool canVisitInGeometrySpace() override { return false; }
    bool visitTriangle(cFxVector4* vertices, cFxVector2* texCoords, cHcVisitorContext& context,
                       cFxVector4& normal, bool& done) override;
    // Asks for the normal only of a triangle touched.
    bool visitFace(cFxVector4* vertices, cFxVector2* texCoords, cHcVisitorContext& context,
                   const cHcFaceNormal& face, bool& done) override;
    // Not supported: the fatal stop (false when a hook suppresses it).
    bool visitTriangleStrip(cFxVector4* vertices, int count, cHcVisitorContext& context, bool& done) override;
    // Records one contact by the mode; always true.
    bool processResult(cHcVisitorContext& context, const cFxVector4& normal, bool& done);
    // Centre halfway between the ends; radius their distance plus mRadius.
    void calcBoundingSphere(cFxVector4& centre, float& radius) const override;

    static bool visitBoundingBox(cHcCollisionCylinder& cylinder, const cHcSGBoundingBox& box,
                                 cHcVisitorContext& context, bool& done);

    uint32_t mMode = 0;
    // True: vertices are tested as they arrive; false: carried by
    // mGeometryToCylinder first.
    bool mVerticesInCylinderSpace = false;
    // World space, w = 1.
    cFxVector4 mStart;
    cFxVector4 mEnd;
    float mRadius = 0.0f;
    cFxVector4 mReferenceDirection;
    // The smallest dot product recorded under kMostOpposed.
    float mBestDot = 1.0f;
    // The upright description in test space.
    float mCentreXZ[2] = {0.0f, 0.0f};
    float mBottom = 0.0f;
    float mTop = 0.0f;
    cFxMatrix4x4 mGeometryToCylinder;
    cFxVector4 mRootStart;
    // Unit, or zero when the ends coincide.
    cFxVector4 mRootAxis;
    float mRootRadius = 0.0f;
    float mRootHeight = 0.0f;

    static inline cHcVisitorDispatchTable* mCollisionCylinderDispatchTable = nullptr;
};
