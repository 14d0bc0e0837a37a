#include "render/draw/affine_inverse.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)

namespace
{

// (a.y b.z − a.z b.y, a.z b.x − a.x b.z, a.x b.y − a.y b.x, ·)
__m128 cross(__m128 a, __m128 b)
{
    const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 aZXY = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bZXY = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm_sub_ps(_mm_mul_ps(aYZX, bZXY), _mm_mul_ps(aZXY, bYZX));
}

} // namespace

// The columns of the adjugate are the cross products of the rows (r1 × r2,
// r2 × r0, r0 × r1); each element is the one product difference the scalar
// form below computes, so both give the same numbers (a NaN's sign aside).
cFxMatrix4x4 hcAffineInverse(const cFxMatrix4x4& m)
{
    const float* a = m.m;
    const __m128 r0 = _mm_loadu_ps(a);
    const __m128 r1 = _mm_loadu_ps(a + 4);
    const __m128 r2 = _mm_loadu_ps(a + 8);
    __m128 c0 = cross(r1, r2);
    __m128 c1 = cross(r2, r0);
    __m128 c2 = cross(r0, r1);
    float c[4];
    _mm_storeu_ps(c, c0);
    const float det = a[0] * c[0] + a[1] * c[1] + a[2] * c[2];
    const __m128 inv = _mm_set1_ps(1.0f / det);
    c0 = _mm_mul_ps(c0, inv);
    c1 = _mm_mul_ps(c1, inv);
    c2 = _mm_mul_ps(c2, inv);
    __m128 zero = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(c0, c1, c2, zero);
    // Rows 0 to 2 of the inverse, column 3 zero.
    const __m128 t = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a[12]), c0), _mm_mul_ps(_mm_set1_ps(a[13]), c1)),
                                _mm_mul_ps(_mm_set1_ps(a[14]), c2));
    cFxMatrix4x4 out;
    float* o = out.m;
    _mm_storeu_ps(o, c0);
    _mm_storeu_ps(o + 4, c1);
    _mm_storeu_ps(o + 8, c2);
    _mm_storeu_ps(o + 12, _mm_xor_ps(t, _mm_set1_ps(-0.0f)));
    o[15] = 1.0f;
    return out;
}

#else

cFxMatrix4x4 hcAffineInverse(const cFxMatrix4x4& m)
{
    const float* a = m.m;
    auto at = [a](int r, int c) { return a[r * 4 + c]; };
    cFxMatrix4x4 out;
    const float c00 = at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1);
    const float c01 = at(1, 2) * at(2, 0) - at(1, 0) * at(2, 2);
    const float c02 = at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0);
    const float det = at(0, 0) * c00 + at(0, 1) * c01 + at(0, 2) * c02;
    const float inv = 1.0f / det;
    float* o = out.m;
    o[0] = c00 * inv;
    o[1] = (at(0, 2) * at(2, 1) - at(0, 1) * at(2, 2)) * inv;
    o[2] = (at(0, 1) * at(1, 2) - at(0, 2) * at(1, 1)) * inv;
    o[4] = c01 * inv;
    o[5] = (at(0, 0) * at(2, 2) - at(0, 2) * at(2, 0)) * inv;
    o[6] = (at(0, 2) * at(1, 0) - at(0, 0) * at(1, 2)) * inv;
    o[8] = c02 * inv;
    o[9] = (at(0, 1) * at(2, 0) - at(0, 0) * at(2, 1)) * inv;
    o[10] = (at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0)) * inv;
    o[3] = o[7] = o[11] = 0.0f;
    for (int c = 0; c < 3; ++c)
        o[12 + c] = -(at(3, 0) * o[c] + at(3, 1) * o[4 + c] + at(3, 2) * o[8 + c]);
    o[15] = 1.0f;
    return out;
}

#endif
