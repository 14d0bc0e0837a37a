// The abstract base of the collision queries (ray, upright cylinder) and
// their hit record, which picking, shadow placement and the script API read
// directly after a visit.
#pragma once

#include <cstdint>

#include "foundation/maths/vector4.h"
#include "scene/visitors/geometry_visitor.h"

class cHcBaseMaterial;

struct sHcCollisionResult
{
    // Which fields hold a result.
    static constexpr uint32_t kHit = 0x01;
    static constexpr uint32_t kPoint = 0x02;
    static constexpr uint32_t kNormal = 0x04;
    static constexpr uint32_t kMaterial = 0x08;
    // The query stopped its visit at this hit.
    static constexpr uint32_t kFinal = 0x10;
    static constexpr uint32_t kTexCoord = 0x20;

    uint32_t mFlags;
    uint32_t mUserWord;
    // World space, w = 1.
    cFxVector4 mPoint;
    // w = 0: in world space from the ray (carried there, not renormalised),
    // in the geometry's own space from the cylinder.
    cFxVector4 mNormal;
    // The geometry's material; null when none was in effect.
    cHcBaseMaterial* mMaterial;
    float mU;
    float mV;
};
static_assert(hcFitsResultSlot<sHcCollisionResult>());

class cHcCollisionPrimitive : public cHcGeometryVisitor
{
public:
    // Skips nodes that are not collidable, with their subtrees, unless the
    // user clears mCollidableOnly.
    cHcCollisionPrimitive() { mCollidableOnly = true; }

    // Zeroes the flags, point, normal and texture coordinate (the material
    // and the user word are left alone).
    unsigned int createNewResult(void* record) const override;
    // The query's bounding sphere in world space.
    virtual void calcBoundingSphere(cFxVector4& centre, float& radius) const = 0;

protected:
    // The query's one record in the visit's result set, added when it has
    // none yet; null when the set has no room (or the visit has no set).
    sHcCollisionResult* findOrAddResult(cHcVisitorContext& context, bool* added = nullptr) const;
};
