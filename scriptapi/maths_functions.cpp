/*
 * Implements the script vector maths on Script::sVector, either in place or into an output vector.
 * transformPoint builds a row-vector rotation from three single-axis matrices through multiply,
 * scales its rows, inverts the result by cofactors and multiplies the point by that inverse.
 * Functions that write a vector compute every component before storing any, so an output may be
 * the same object as an input.
 */
#include "scriptapi/maths_functions.h"

#include <cmath>

namespace Lua
{

namespace
{

// 3x3 matrices, row-major: a point is a row vector on the left.
struct sMatrix3
{
    float m[3][3];
};

sMatrix3 multiply(const sMatrix3& a, const sMatrix3& b)
{
    sMatrix3 out{};
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
    }
    return out;
}

// Squared length at or below which normaliseVector treats a vector as vanishing and scales it by
// zero.
constexpr float kTinySquaredLength = 1.24726e-37f;

} // namespace

void rotateAboutYAxis(Script::sVector& v, float angle)
{
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    // Example: v=(1,0,0) and angle=π/2 give s=1, c=0, so x=0 and z=-1.
    const float x = v.mX * c + v.mZ * s;
    const float z = -v.mX * s + v.mZ * c;
    v.mX = x;
    v.mZ = z;
}

void normaliseVector(Script::sVector& v)
{
    // An exact zero vector returns untouched; only other vanishing vectors reach the zero-scale
    // branch.
    if (v.mX == 0.0f && v.mY == 0.0f && v.mZ == 0.0f)
        return;
    const float q = v.mX * v.mX + v.mY * v.mY + v.mZ * v.mZ;
    // Example: (3,0,4) gives q=25 and scale 0.2, so the vector becomes (0.6,0,0.8).
    const float scale = q <= kTinySquaredLength ? 0.0f : 1.0f / std::sqrt(q);
    v.mX *= scale;
    v.mY *= scale;
    v.mZ *= scale;
}

float dotProduct(const Script::sVector& a, const Script::sVector& b)
{
    return a.mX * b.mX + a.mY * b.mY + a.mZ * b.mZ;
}

void crossProduct(const Script::sVector& a, const Script::sVector& b, Script::sVector& out)
{
    const float x = a.mY * b.mZ - a.mZ * b.mY;
    const float y = a.mZ * b.mX - a.mX * b.mZ;
    const float z = a.mX * b.mY - a.mY * b.mX;
    out.set(x, y, z);
}

void transformPoint(const Script::sVector& p, const Script::sVector& angles, const Script::sVector& scale,
                    Script::sVector& out)
{
    const float sx = std::sin(angles.mX), cx = std::cos(angles.mX);
    const float sy = std::sin(angles.mY), cy = std::cos(angles.mY);
    const float sz = std::sin(angles.mZ), cz = std::cos(angles.mZ);
    const sMatrix3 rotY{{{cy, 0.0f, -sy}, {0.0f, 1.0f, 0.0f}, {sy, 0.0f, cy}}};
    const sMatrix3 rotX{{{1.0f, 0.0f, 0.0f}, {0.0f, cx, sx}, {0.0f, -sx, cx}}};
    const sMatrix3 rotZ{{{cz, sz, 0.0f}, {-sz, cz, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    // With row vectors, p·(Z·X·Y) turns the point about Z first, then X, then Y.
    sMatrix3 m = multiply(rotZ, multiply(rotX, rotY));
    const float rowScale[3] = {scale.mX, scale.mY, scale.mZ};
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            m.m[r][c] *= rowScale[r];
    }
    // First-row cofactors: they expand the determinant along that row and also form the inverse's
    // first column.
    const float c00 = m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1];
    const float c01 = m.m[1][2] * m.m[2][0] - m.m[1][0] * m.m[2][2];
    const float c02 = m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0];
    const float determinant = m.m[0][0] * c00 + m.m[0][1] * c01 + m.m[0][2] * c02;
    // A zero scale component zeroes a whole row and so the determinant; a non-finite determinant
    // also returns with out unchanged.
    if (determinant == 0.0f || !std::isfinite(determinant))
        return;
    const float r = 1.0f / determinant;
    const sMatrix3 inverse{{{c00 * r, (m.m[0][2] * m.m[2][1] - m.m[0][1] * m.m[2][2]) * r,
                             (m.m[0][1] * m.m[1][2] - m.m[0][2] * m.m[1][1]) * r},
                            {c01 * r, (m.m[0][0] * m.m[2][2] - m.m[0][2] * m.m[2][0]) * r,
                             (m.m[0][2] * m.m[1][0] - m.m[0][0] * m.m[1][2]) * r},
                            {c02 * r, (m.m[0][1] * m.m[2][0] - m.m[0][0] * m.m[2][1]) * r,
                             (m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0]) * r}}};
    // Multiplying by the inverse undoes the rotate-and-scale, giving the point in the object's
    // local frame.
    const float x = p.mX * inverse.m[0][0] + p.mY * inverse.m[1][0] + p.mZ * inverse.m[2][0];
    const float y = p.mX * inverse.m[0][1] + p.mY * inverse.m[1][1] + p.mZ * inverse.m[2][1];
    const float z = p.mX * inverse.m[0][2] + p.mY * inverse.m[1][2] + p.mZ * inverse.m[2][2];
    out.set(x, y, z);
}

} // namespace Lua
