/*
 * Builds a 3×4 identity matrix and 4×4 perspective, frustum and orthographic projections in
 * caller-owned arrays, with no return values. Each projection first clears all sixteen entries
 * through zero44, then sets only its nonzero terms, so no earlier contents of the array survive.
 * The depth rows send view-space z = -nearZ to -1 and z = -farZ to 0 after division by w.
 */
#include <cmath>

#include "platform/gx/mtx.h"

namespace
{

void zero44(Mtx44 m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = 0.0f;
}

} // namespace

void C_MTXIdentity(Mtx m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

void C_MTXPerspective(Mtx44 m, float fovY, float aspect, float nearZ, float farZ)
{
    // Half of fovY, turned from degrees to radians: fovY 90 gives π/4 and cot 1.
    const float angle = 0.5f * fovY * 3.14159265358979323846f / 180.0f;
    const float cot = 1.0f / std::tan(angle);
    const float depth = 1.0f / (farZ - nearZ);
    zero44(m);
    m[0][0] = cot / aspect;
    m[1][1] = cot;
    // With w' = -z, z = -n gives (n² - fn)/(f - n) / n = -1, and z = -f gives 0.
    m[2][2] = -nearZ * depth;
    m[2][3] = -(farZ * nearZ) * depth;
    m[3][2] = -1.0f;
}

void C_MTXFrustum(Mtx44 m, float top, float bottom, float left, float right, float nearZ, float farZ)
{
    const float w = 1.0f / (right - left);
    const float h = 1.0f / (top - bottom);
    const float depth = 1.0f / (farZ - nearZ);
    zero44(m);
    m[0][0] = 2.0f * nearZ * w;
    m[0][2] = (right + left) * w;
    m[1][1] = 2.0f * nearZ * h;
    m[1][2] = (top + bottom) * h;
    m[2][2] = -nearZ * depth;
    m[2][3] = -(farZ * nearZ) * depth;
    m[3][2] = -1.0f;
}

void C_MTXOrtho(Mtx44 m, float top, float bottom, float left, float right, float nearZ, float farZ)
{
    const float w = 1.0f / (right - left);
    const float h = 1.0f / (top - bottom);
    const float depth = 1.0f / (farZ - nearZ);
    zero44(m);
    m[0][0] = 2.0f * w;
    m[0][3] = -(right + left) * w;
    m[1][1] = 2.0f * h;
    m[1][3] = -(top + bottom) * h;
    m[2][2] = -depth;
    m[2][3] = -farZ * depth;
    m[3][3] = 1.0f;
}
