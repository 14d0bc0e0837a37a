// A convex set of up to six planes against which bounding spheres and boxes
// are classified. A point p = (x, y, z, 1) is on a plane's inner side when
// a·x + b·y + c·z + d >= 0; after transform the normals have unit length.
#pragma once

#include <cstdint>

#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"

class cHcCullingVolume
{
public:
    enum : int32_t
    {
        kInside = 0,
        kCrossing = 1,
        kOutside = 2,
    };
    static constexpr uint32_t kMaxPlanes = 6;

    cHcCullingVolume() = default;

    // The centre's w multiplies d: callers pass 1.
    int32_t cullSphere(const cFxVector4& centre, float radius) const;
    // An axis-aligned box from two corners (w 1).
    int32_t cullBox(const cFxVector4& min, const cFxVector4& max) const;
    // Planes given in the space m maps from become the same planes in the
    // space it maps to (row vectors).
    void transform(const cFxMatrix4x4& m);

    uint32_t mPlaneCount = 0;
    cFxVector4 mPlanes[kMaxPlanes];
};
