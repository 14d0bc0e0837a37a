#pragma once

#include <type_traits>

// A three-component vector kept in the same four floats as cFxVector4, so the
// two share a layout; w is 0 on construction and carried through arithmetic.
class cFxVector3
{
public:
    float x;
    float y;
    float z;
    float w;

    constexpr cFxVector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz), w(0.0f) {}

    cFxVector3 operator+(const cFxVector3& o) const
    {
        return fromComponents(x + o.x, y + o.y, z + o.z, w + o.w);
    }
    cFxVector3 operator-(const cFxVector3& o) const
    {
        return fromComponents(x - o.x, y - o.y, z - o.z, w - o.w);
    }
    cFxVector3 operator*(float s) const { return fromComponents(x * s, y * s, z * s, w * s); }

private:
    static cFxVector3 fromComponents(float vx, float vy, float vz, float vw)
    {
        cFxVector3 v(vx, vy, vz);
        v.w = vw;
        return v;
    }
};

static_assert(sizeof(cFxVector3) == 16);
static_assert(std::is_standard_layout_v<cFxVector3> && std::is_trivially_copyable_v<cFxVector3>);
