// The sphere query: a sphere in world space that decides, at each bounding
// volume of a model, whether the volume can touch it. It tests no triangle
// and records nothing; only its dispatch table is built at start-up.
#pragma once

#include "foundation/maths/vector4.h"
#include "scene/collision/collision_primitive.h"

class cHcSGBoundingBox;
class cHcSGBoundingSphere;

class cHcCollisionSphere : public cHcCollisionPrimitive
{
public:
    cHcCollisionSphere();

    // A copy of the geometry visitor's table with both bounding nodes.
    static void registerDispatchTable();

    bool canVisitInGeometrySpace() override { return false; }
    bool visitTriangle(cFxVector4*, cFxVector2*, cHcVisitorContext&, cFxVector4&, bool&) override { return false; }
    bool visitFace(cFxVector4*, cFxVector2*, cHcVisitorContext&, const cHcFaceNormal&, bool&) override
    {
        return false;
    }
    bool visitTriangleStrip(cFxVector4*, int, cHcVisitorContext&, bool&) override { return false; }
    void calcBoundingSphere(cFxVector4& centre, float& radius) const override;

    // Whether the node's sphere, carried into world space, touches the query
    // (touching counts).
    static bool visitBoundingSphere(cHcCollisionSphere& query, const cHcSGBoundingSphere& node,
                                    cHcVisitorContext& context, bool& done);
    // Whether the query, carried into root space, touches the node's box.
    static bool visitBoundingBox(cHcCollisionSphere& query, const cHcSGBoundingBox& node,
                                 cHcVisitorContext& context, bool& done);

    cFxVector4 mCentre;
    float mRadius = 0.0f;

    static inline cHcVisitorDispatchTable* mCollisionSphereDispatchTable = nullptr;
};
