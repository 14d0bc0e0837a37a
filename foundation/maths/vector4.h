#pragma once

#include "foundation/maths/maths.h"

#include <cmath>
#include <type_traits>

// Four floats x, y, z, w. Arithmetic covers all four components; the "3"
// operations look at x, y and z only. The reflection layer reads and writes it
// as a vector of 4 floats, so its layout is also its file layout.
class cFxVector4
{
public:
    float x;
    float y;
    float z;
    float w;

    constexpr cFxVector4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr cFxVector4(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}
    constexpr cFxVector4(const cFxVector4&) = default;
    constexpr cFxVector4& operator=(const cFxVector4&) = default;

    void setXYZW(float vx, float vy, float vz, float vw)
    {
        x = vx;
        y = vy;
        z = vz;
        w = vw;
    }

    float getX() const { return x; }
    float getY() const { return y; }
    float getZ() const { return z; }

    cFxVector4 operator+(const cFxVector4& o) const { return cFxVector4(x + o.x, y + o.y, z + o.z, w + o.w); }
    cFxVector4 operator-(const cFxVector4& o) const { return cFxVector4(x - o.x, y - o.y, z - o.z, w - o.w); }
    cFxVector4& operator+=(const cFxVector4& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    cFxVector4 operator*(float s) const { return cFxVector4(x * s, y * s, z * s, w * s); }

    // Exact comparison of all four components; NaN never compares equal.
    bool operator==(cFxVector4 o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

    float dot3(const cFxVector4& o) const { return x * o.x + y * o.y + z * o.z; }
    float magnitude3Squared() const { return x * x + y * y + z * z; }
    // Length over all four components, w included.
    float magnitude() const { return fastSqrtf(x * x + y * y + z * z + w * w); }

    cFxVector4 cross3NoSetW(const cFxVector4& o) const
    {
        return cFxVector4(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x, 0.0f);
    }

    // Scales x, y and z to unit length and keeps w; a (near) zero xyz part
    // becomes exactly zero instead of blowing up.
    void normalise3()
    {
        const float s = x * x + y * y + z * z;
        const float factor = s <= kFxSmallestSquaredLength ? 0.0f : 1.0f / std::sqrt(s);
        x *= factor;
        y *= factor;
        z *= factor;
    }
};

static_assert(sizeof(cFxVector4) == 16);
static_assert(std::is_standard_layout_v<cFxVector4> && std::is_trivially_copyable_v<cFxVector4>);
