#include "particles/runtime/particle_maths.h"

#include <cmath>
#include <limits>

void FTVector::SetMul(const FTMatrix& mat, const FTVector& v)
{
    const float vx = v.x;
    const float vy = v.y;
    const float vz = v.z;
    x = mat.m[0][0] * vx + mat.m[0][1] * vy + mat.m[0][2] * vz;
    y = mat.m[1][0] * vx + mat.m[1][1] * vy + mat.m[1][2] * vz;
    z = mat.m[2][0] * vx + mat.m[2][1] * vy + mat.m[2][2] * vz;
}

void FTMatrix::multiply(const FTMatrix& a, const FTMatrix& b)
{
    MatrixMultiply(*this, a, b);
}

void MatrixMultiply(FTMatrix& out, const FTMatrix& a, const FTMatrix& b)
{
    // Computed into a temporary first so that out may alias a or b.
    FTMatrix result;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            result.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        }
        result.m[i][3] = 0.0f;
    }
    out = result;
}

void MatrixNewMakeGeneralAxisRotationFast(FTMatrix& out, const FTVector& axis, float angle)
{
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float k = 1.0f - c;

    out.m[0][0] = 1.0f - k * (y * y + z * z);
    out.m[0][1] = k * x * y + s * z;
    out.m[0][2] = k * x * z - s * y;
    out.m[0][3] = 0.0f;

    out.m[1][0] = k * x * y - s * z;
    out.m[1][1] = 1.0f - k * (x * x + z * z);
    out.m[1][2] = k * y * z + s * x;
    out.m[1][3] = 0.0f;

    out.m[2][0] = k * x * z + s * y;
    out.m[2][1] = k * y * z - s * x;
    out.m[2][2] = 1.0f - k * (x * x + y * y);
    out.m[2][3] = 0.0f;
}

namespace
{
std::uint8_t lerpByte(std::uint8_t from, std::uint8_t to, float t)
{
    const float start = static_cast<float>(from);
    return FloatToByte(start + (static_cast<float>(to) - start) * t);
}
} // namespace

void colourLerp(FTColour& out, const FTColour& a, const FTColour& b, float t)
{
    FTColour result;
    result.r = lerpByte(a.r, b.r, t);
    result.g = lerpByte(a.g, b.g, t);
    result.b = lerpByte(a.b, b.b, t);
    result.a = lerpByte(a.a, b.a, t);
    out = result;
}

void FTColour::lerp(const FTColour& from, const FTColour& to, float t)
{
    colourLerp(*this, from, to, t);
}

std::int32_t FloatToInt(float v)
{
    if (std::isnan(v))
    {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (v >= 2147483648.0f)
    {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (v < -2147483648.0f)
    {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(v);
}
