#include "render/draw/affine_inverse.h"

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
