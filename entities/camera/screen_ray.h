// Rays from a screen point into the world through a camera, for picking.
// They belong with the 2D drawing services but read the camera component,
// which lives above the services: so they live beside it.
#pragma once

#include "foundation/maths/vector2.h"
#include "foundation/maths/vector4.h"

namespace Entity
{
class cCompCamera;
}

namespace Graphics
{

// The points where the ray through a screen point (main view port pixels)
// meets the camera's near and far planes, in world space.
void createScreenRay(const cFxVector2& screen, const Entity::cCompCamera& camera, cFxVector4& nearPoint,
                     cFxVector4& farPoint);
// The ray's direction: far point - near point with x, y and z normalised
// (zero for a degenerate ray).
cFxVector4 getScreenRayDirection(const cFxVector2& screen, const Entity::cCompCamera& camera);

} // namespace Graphics
