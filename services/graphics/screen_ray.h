// The ray through a screen point. Stand-in until the 2D drawing utilities
// land with it (same name and arguments).
#pragma once

#include "foundation/maths/vector2.h"
#include "foundation/maths/vector4.h"

namespace Entity
{
class cCompCamera;
}

namespace Graphics
{

// The world points at the camera's near and far clip distances that the
// screen point (pixels of the main view port) covers.
void createScreenRay(const cFxVector2& screen, const Entity::cCompCamera& camera, cFxVector4& nearPoint,
                     cFxVector4& farPoint);

} // namespace Graphics
