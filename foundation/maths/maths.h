#pragma once

#include <bit>
#include <cmath>

// Squared lengths at or below this are treated as zero by the square-root and
// normalise helpers, which keeps tiny vectors from producing huge reciprocals.
inline constexpr float kFxSmallestSquaredLength = std::bit_cast<float>(0x0229C4ABu);

// Square root by a reciprocal-square-root estimate refined once.
// The estimate is taken at full precision rather than from the processor's
// estimate instruction, whose low bits differ between CPU makers; results are
// then the same on every host.
inline float fastSqrtf(float x)
{
    if (x <= kFxSmallestSquaredLength)
    {
        return 0.0f;
    }
    float r = 1.0f / std::sqrt(x);
    r = r * 0.5f * (3.0f - x * r * r);
    return x * r;
}

// Sine and cosine in double precision, rounded to float.
inline void getSinCos(float angle, float& sine, float& cosine)
{
    sine = static_cast<float>(std::sin(static_cast<double>(angle)));
    cosine = static_cast<float>(std::cos(static_cast<double>(angle)));
}
