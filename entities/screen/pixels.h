// Script numbers made whole pixels: truncated toward zero, with values no
// frame could hold (and NaN, as 0) kept to a range the int conversion is
// defined for.
#pragma once

namespace Entity
{

inline int truncatePixels(float value)
{
    constexpr float kLimit = 1073741824.0f; // 2^30
    if (!(value == value))
        return 0;
    if (value >= kLimit)
        return 1 << 30;
    if (value <= -kLimit)
        return -(1 << 30);
    return static_cast<int>(value);
}

} // namespace Entity
