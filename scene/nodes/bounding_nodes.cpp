#include "scene/nodes/bounding_nodes.h"

#include <cmath>

void cHcSGBoundingBox::setBoxMax(const cFxVector4& corner)
{
    mBoxMax = corner;
    mBoxCentre = cFxVector4((mBoxMin.x + mBoxMax.x) * 0.5f, (mBoxMin.y + mBoxMax.y) * 0.5f,
                            (mBoxMin.z + mBoxMax.z) * 0.5f, (mBoxMin.w + mBoxMax.w) * 0.5f);
    const float dx = mBoxMax.x - mBoxCentre.x;
    const float dy = mBoxMax.y - mBoxCentre.y;
    const float dz = mBoxMax.z - mBoxCentre.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    // Slightly larger, so that rounding never culls a corner.
    mBoxRadius = (squared <= 1.24726e-37f ? 0.0f : std::sqrt(squared)) * 1.01f;
}
