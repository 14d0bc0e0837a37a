// The small pieces of arithmetic the visitors and collision queries share:
// row-vector transforms (p · M), lengths that treat tiny squares as zero,
// and the radius scale of a matrix.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"
#include "scene/visitors/visitor_context.h"

// Squared lengths at or below this count as length 0.
inline constexpr float kHcZeroLengthSquared = 1.24726e-37f;

// p · M in the renderer's row-vector reading (all four components).
inline cFxVector4 hcTransform(const cFxVector4& p, const cFxMatrix4x4& m)
{
    return m * p;
}

inline float hcSafeSqrt(float squared)
{
    return squared <= kHcZeroLengthSquared ? 0.0f : std::sqrt(squared);
}

// Over all four components.
inline float hcLength4(const cFxVector4& v)
{
    return hcSafeSqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
}

// Over x, y and z.
inline float hcLength3(const cFxVector4& v)
{
    return hcSafeSqrt(v.magnitude3Squared());
}

// A radius carried by m grows by m's largest row length (each over four
// elements) only when m scales; a matrix that only shrinks leaves it alone.
inline float hcRadiusScale(const cFxMatrix4x4& m)
{
    if (!m.hasScaling())
        return 1.0f;
    float largest = 0.0f;
    for (int row = 0; row < 3; ++row)
    {
        const float* r = &m.m[4 * row];
        largest = std::max(largest, hcSafeSqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]));
    }
    return largest;
}

// The context's transform of a node's TransformID; null for an id outside
// the context's transforms (a damaged model), which callers treat as "cannot
// cull".
inline const cFxMatrix4x4* hcVisitTransform(const cHcVisitorContext& context, int32_t id)
{
    if (id < 0 || context.mTransforms == nullptr || static_cast<uint32_t>(id) >= context.mTransformCount)
        return nullptr;
    return &context.mTransforms[id];
}
