/*
 * Classifies bounding spheres and axis-aligned boxes against the volume's planes, and carries the
 * planes from one space into another. Both tests walk the planes in order and stop at the first
 * plane the shape lies wholly behind, returning kOutside. A shape that straddles at least one
 * plane, without being behind any, is kCrossing; otherwise it is kInside. transform multiplies
 * each plane by the affine inverse of the given matrix and then rescales it so its normal has unit
 * length. The sphere test relies on that unit length, because it compares the signed distance
 * directly with the radius.
 */
#include "render/draw/culling_volume.h"

#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "render/draw/affine_inverse.h"

namespace
{

// w takes part in the sum, so a point's w scales the plane's d term.
float dot4(const cFxVector4& a, const cFxVector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Squared normal lengths at or below this are treated by transform as zero length.
constexpr float kZeroLengthSquared = 1.24726e-37f;

} // namespace

// With a unit normal, s is the signed distance from the centre to the plane. For example, plane
// (0, 0, 1, −5) and centre (0, 0, 3, 1) give s = −2: with radius 1 that is outside, and with
// radius 3 it is crossing.
int32_t cHcCullingVolume::cullSphere(const cFxVector4& centre, float radius) const
{
    bool crossing = false;
    for (uint32_t i = 0; i < mPlaneCount; ++i)
    {
        const float s = dot4(centre, mPlanes[i]);
        if (s < -radius)
            return kOutside;
        if (s < radius)
            crossing = true;
    }
    return crossing ? kCrossing : kInside;
}

int32_t cHcCullingVolume::cullBox(const cFxVector4& min, const cFxVector4& max) const
{
    // The w of the centre is the mean of the two corners' w, so corners with w 1 keep d at full
    // weight.
    const cFxVector4 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f,
                       (min.w + max.w) * 0.5f);
    // The half extents have w 0, and reach uses only x, y and z, so d enters only through the
    // centre.
    const cFxVector4 e(max.x - c.x, max.y - c.y, max.z - c.z, 0.0f);
    bool crossing = false;
    for (uint32_t i = 0; i < mPlaneCount; ++i)
    {
        const cFxVector4& p = mPlanes[i];
        const float s = dot4(c, p);
        // reach is the box's half-width measured along the plane's normal. For example, box (0, 0,
        // 0) to (2, 2, 2) against plane (1, 0, 0, −1) gives s = 0 and reach = 1, so the box is
        // crossing.
        const float reach = e.x * std::fabs(p.x) + e.y * std::fabs(p.y) + e.z * std::fabs(p.z);
        // The 1e-7 margins count a box that only touches a plane, within that distance, as
        // crossing rather than outside or inside.
        if (s + reach < -1e-7f)
            return kOutside;
        if (s - reach < 1e-7f)
            crossing = true;
    }
    return crossing ? kCrossing : kInside;
}

// A plane is a column: for row-vector points, p·n = 0 in the source space becomes p′·(m⁻¹ n) = 0,
// so each new plane is the inverse times the old one.
void cHcCullingVolume::transform(const cFxMatrix4x4& m)
{
    const cFxMatrix4x4 inv = hcAffineInverse(m);
    const float* a = inv.m;
#if defined(__SSE2__)
    // Lane j of column k holds a[4j + k]: each lane sums its row's products
    // in the order of the scalar form below, and the quotients are the same
    // single divisions, so both give the same numbers (a NaN's sign aside).
    __m128 k0 = _mm_loadu_ps(a), k1 = _mm_loadu_ps(a + 4), k2 = _mm_loadu_ps(a + 8), k3 = _mm_loadu_ps(a + 12);
    _MM_TRANSPOSE4_PS(k0, k1, k2, k3);
    for (uint32_t i = 0; i < mPlaneCount; ++i)
    {
        const cFxVector4& p = mPlanes[i];
        const __m128 q = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(k0, _mm_set1_ps(p.x)),
                                                          _mm_mul_ps(k1, _mm_set1_ps(p.y))),
                                               _mm_mul_ps(k2, _mm_set1_ps(p.z))),
                                    _mm_mul_ps(k3, _mm_set1_ps(p.w)));
        float v[4];
        _mm_storeu_ps(v, q);
        const float lengthSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        const float length = lengthSquared <= kZeroLengthSquared ? 0.0f : std::sqrt(lengthSquared);
        // All four components, d included, are divided by the normal's length, so the plane keeps
        // the same points while its normal becomes unit length.
        _mm_storeu_ps(v, _mm_div_ps(q, _mm_set1_ps(length)));
        mPlanes[i] = cFxVector4(v[0], v[1], v[2], v[3]);
    }
#else
    for (uint32_t i = 0; i < mPlaneCount; ++i)
    {
        const float p[4] = {mPlanes[i].x, mPlanes[i].y, mPlanes[i].z, mPlanes[i].w};
        float q[4];
        for (int j = 0; j < 4; ++j)
            q[j] = a[j * 4 + 0] * p[0] + a[j * 4 + 1] * p[1] + a[j * 4 + 2] * p[2] + a[j * 4 + 3] * p[3];
        const float lengthSquared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
        const float length = lengthSquared <= kZeroLengthSquared ? 0.0f : std::sqrt(lengthSquared);
        mPlanes[i] = cFxVector4(q[0] / length, q[1] / length, q[2] / length, q[3] / length);
    }
#endif
}
