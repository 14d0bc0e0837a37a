// The roll of a remote from its horizon vector (rx, ry): atan2(rx, ry),
// moved into [0, 2pi), then turned back by pi/2; so the result lies in
// [-pi/2, 3pi/2) and a level remote, (1, 0), reads 0.
#pragma once

#include <cmath>

#include "foundation/maths/vector2.h"

inline float rollAngle(const cFxVector2& horizon)
{
    constexpr float kPi = 3.14159265358979f;
    float angle = std::atan2(horizon.x, horizon.y);
    if (angle < 0.0f)
        angle += 2.0f * kPi;
    return angle - 0.5f * kPi;
}
