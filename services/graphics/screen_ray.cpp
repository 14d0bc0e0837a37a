/*
 * Turns a pixel on the main view port into world points at the camera's near and far clip
 * distances. It scales normalised screen offsets by the projection's diagonal and maps the
 * view-space points through the camera's matrix.
 */
#include "services/graphics/screen_ray.h"

#include "entities/camera.h"
#include "services/graphics/viewport_size.h"

namespace Graphics
{

void createScreenRay(const cFxVector2& screen, const Entity::cCompCamera& camera, cFxVector4& nearPoint,
                     cFxVector4& farPoint)
{
    const cFxVector2 size = getViewportSize();
    const float nx = screen.x / size.x;
    const float ny = screen.y / size.y;
    cFxMatrix4x4 projection;
    camera.generateWorldToProjectionMatrix(projection);
    // Row-vector elements [0][0] and [1][1].
    const float dx = (2.0f * nx - 1.0f) / projection.m[0];
    // Screen y grows downwards, so the sign flips: the bottom row (ny = 1) gives dy = -1 / m[5].
    const float dy = -(2.0f * ny - 1.0f) / projection.m[5];
    const float nearClip = camera.getNearClip();
    const float farClip = camera.getFarClip();
    const cFxMatrix4x4& toWorld = camera.getMatrix();
    nearPoint = toWorld * cFxVector4(nearClip * dx, nearClip * dy, nearClip, 1.0f);
    farPoint = toWorld * cFxVector4(farClip * dx, farClip * dy, farClip, 1.0f);
}

} // namespace Graphics
