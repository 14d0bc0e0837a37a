// Geometric intersection tests of the collision queries: ray against box,
// triangle and sphere (unbounded and finite), upright cylinder against
// segment and triangle, and a segment widened by a radius against a box.
// Pure functions, safe on any thread; every outcome is the bool result and
// outputs are written only as each function says.
#pragma once

#include "foundation/maths/vector4.h"

// Four floats; points and directions use x, y, z, a sphere keeps its radius
// in w.
using sVector4 = cFxVector4;

// x then z: where a vertical axis stands on the ground plane.
struct sVectorXZ
{
    float x;
    float z;
};

// An axis-aligned box: minimum corner, then maximum corner.
struct sBox3D
{
    sVector4 mMin;
    sVector4 mMax;
};

// The tolerance of the triangle and cylinder tests.
inline constexpr float kHcIntersectEpsilon = 1e-7f;

// Slab test by candidate planes. With insideCounts an origin inside the box
// hits at the origin with normal (-d, 1). Negative distances are not
// rejected: a face behind the origin can be reported.
bool intersectRayBox(const sVector4& o, const sVector4& d, const sBox3D& box, sVector4& hit, sVector4& normal,
                     bool insideCounts);
// The same, an inside origin counting, accepted when the entry lies at a
// distance in [0, L] along d.
bool intersectFiniteRayBox(const sVector4& o, const sVector4& d, float L, const sBox3D& box, sVector4& hit,
                           sVector4& normal);
// The segment o + t d widened by the radius (the box grown by it on every
// side), accepted for an entry distance in [-radius, L + radius].
bool intersectFiniteCylinderBox(const sVector4& o, const sVector4& d, float L, float radius, const sBox3D& box,
                                sVector4& hit, sVector4& normal);
// Two-sided; bary gets the weights of p0, p1, p2 in x, y, z and t the ray
// parameter (of either sign), each only when given.
bool intersectRayTriangle(const sVector4& o, const sVector4& d, const sVector4& p0, const sVector4& p1,
                          const sVector4& p2, sVector4* bary, float* t);
// Hits at t in [0, L]; hit gets w = 1.
bool intersectFiniteRayTriangleBary(const sVector4& o, const sVector4& d, float L, const sVector4& p0,
                                    const sVector4& p1, const sVector4& p2, sVector4& hit, sVector4& bary);
bool intersectFiniteRayTriangle(const sVector4& o, const sVector4& d, float L, const sVector4& p0,
                                const sVector4& p1, const sVector4& p2, sVector4& hit);
// The cylinder stands on the vertical axis through centre from bottom to top.
bool intersectUprightCylinderLine(const sVectorXZ& centre, float bottom, float top, float radius,
                                  const sVector4& a, const sVector4& b);
bool intersectUprightCylinderTriangle(const sVectorXZ& centre, float bottom, float top, float radius,
                                      const sVector4& p0, const sVector4& p1, const sVector4& p2);
// Rejects when the near root t0 <= -h² (the negated squared half-chord); an
// origin past the near surface hits at the origin with t = 0.
bool intersectRaySphere(const sVector4& o, const sVector4& d, const sVector4& sphere, sVector4& hit, float* t);
// The same, also rejecting t0 > L.
bool intersectRaySphere(const sVector4& o, const sVector4& d, float L, const sVector4& sphere, sVector4& hit,
                        float* t);
