#pragma once

#include <cstddef>
#include <type_traits>

// Four floats in the order x, y, z, w, the order the animation files use.
class cFxQuaternion
{
public:
    float x;
    float y;
    float z;
    float w;

    // All zero, which is not the identity rotation (that has w = 1).
    constexpr cFxQuaternion() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
};

static_assert(sizeof(cFxQuaternion) == 16);
static_assert(std::is_standard_layout_v<cFxQuaternion> && std::is_trivially_copyable_v<cFxQuaternion>);
static_assert(offsetof(cFxQuaternion, x) == 0 && offsetof(cFxQuaternion, w) == 12);
