/*
 * Turns a screen point into a world-space ray. The point is mapped to device coordinates and
 * divided by the projection's x and y scales, which gives a camera-space direction with z equal to
 * 1. That direction is scaled out to the near and far planes and carried into world space by the
 * camera matrix.
 */
#include "entities/camera/screen_ray.h"

#include "entities/camera/comp_camera.h"
#include "foundation/maths/matrix4x4.h"
#include "services/graphics/graphics_2d.h"

namespace Graphics
{

namespace
{
// The camera-space direction (x, y, 1, 1) through a screen point.
cFxVector4 cameraDirection(const cFxVector2& screen, const Entity::cCompCamera& camera)
{
    const cFxVector2 view = getViewportSize();
    const float nx = screen.x / view.x;
    const float ny = screen.y / view.y;
    cFxMatrix4x4 projection;
    camera.generateWorldToProjectionMatrix(projection);
    // For example, x 600 in an 800-wide view gives nx 0.75 and a device x of 0.5, so x becomes
    // 0.5/m[0]; y is negated because screen y grows downward, and the centre maps to (0, 0, 1).
    return cFxVector4((2.0f * nx - 1.0f) / projection.m[0], -(2.0f * ny - 1.0f) / projection.m[5], 1.0f,
                      1.0f);
}
} // namespace

void createScreenRay(const cFxVector2& screen, const Entity::cCompCamera& camera, cFxVector4& nearPoint,
                     cFxVector4& farPoint)
{
    const cFxVector4 d = cameraDirection(screen, camera);
    const float nearClip = camera.getNearClip();
    const float farClip = camera.getFarClip();
    const cFxMatrix4x4& toWorld = camera.getMatrix();
    // Because d.z is 1, scaling by a clip distance puts the point on that clip plane, and w 1 lets
    // the camera's position apply.
    nearPoint = toWorld * cFxVector4(nearClip * d.x, nearClip * d.y, nearClip, 1.0f);
    farPoint = toWorld * cFxVector4(farClip * d.x, farClip * d.y, farClip, 1.0f);
}

cFxVector4 getScreenRayDirection(const cFxVector2& screen, const Entity::cCompCamera& camera)
{
    cFxVector4 nearPoint;
    cFxVector4 farPoint;
    createScreenRay(screen, camera, nearPoint, farPoint);
    cFxVector4 direction = farPoint - nearPoint;
    direction.normalise3();
    return direction;
}

} // namespace Graphics
