#pragma once

#include <cmath>
#include <type_traits>

// Two floats; the reflection layer reads and writes it as a vector of 2 floats,
// so its layout is also its layout in object-stream files.
class cFxVector2
{
public:
    float x;
    float y;

    constexpr cFxVector2(float vx, float vy) : x(vx), y(vy) {}
    constexpr cFxVector2(const cFxVector2&) = default;
    constexpr cFxVector2& operator=(const cFxVector2&) = default;

    void setXY(float vx, float vy)
    {
        x = vx;
        y = vy;
    }

    cFxVector2 operator+(const cFxVector2& o) const { return cFxVector2(x + o.x, y + o.y); }
    cFxVector2 operator-(const cFxVector2& o) const { return cFxVector2(x - o.x, y - o.y); }
    // Component-wise product.
    cFxVector2 operator*(const cFxVector2& o) const { return cFxVector2(x * o.x, y * o.y); }
    cFxVector2 operator*(float s) const { return cFxVector2(x * s, y * s); }

    float magnitudeSquared() const { return x * x + y * y; }

    // Unguarded: a zero vector becomes (NaN, NaN). Callers that may hold a zero
    // vector check `magnitudeSquared` first.
    void normalise()
    {
        const float length = static_cast<float>(std::sqrt(static_cast<double>(x * x + y * y)));
        const float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
    }
};

static_assert(sizeof(cFxVector2) == 8);
static_assert(std::is_standard_layout_v<cFxVector2> && std::is_trivially_copyable_v<cFxVector2>);
