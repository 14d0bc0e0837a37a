/*
 * Turns a camera component's position and rotation into its matrix, holds the shared FOV debug
 * multipliers and hands a component to the main view port. The position and rotation setters
 * rebuild the matrix through updateMatrix. lookAt instead writes the rows directly and leaves the
 * stored rotation unchanged, so a later setter discards the look-at frame. apply adds the FOV
 * debug folder on first use, then copies the matrix, field of view and clips to the view port.
 */
#include "entities/camera/comp_camera.h"

#include <cmath>
#include <mutex>

#include "render/viewports/view_port.h"
#include "services/debug/debug_menu.h"
#include "services/graphics/graphics_2d.h"

namespace Entity
{

namespace
{
// The default field of view is pi/3, that is, 60 degrees.
constexpr float kDefaultFov = static_cast<float>(M_PI / 3.0);
constexpr float kDefaultNearClip = 0.25f;
constexpr float kDefaultFarClip = 2000.0f;
constexpr float kMultiplierStep = 0.005f;

// Row i receives v's xyz and the given w; rows 0–2 hold the axes and row 3 the translation.
void setRow(cFxMatrix4x4& m, int i, const cFxVector4& v, float w)
{
    m.m[4 * i] = v.x;
    m.m[4 * i + 1] = v.y;
    m.m[4 * i + 2] = v.z;
    m.m[4 * i + 3] = w;
}

void addFovFolder()
{
    // Runs once per program, on the first apply.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       sCameraGlobals& globals = gCamera();
                       const int folder =
                           Debug::menuAddFolder(Debug::getRenderingPage(), cFxString<char16_t>(u"FOV"), true);
                       globals.mDebugFolder = folder;
                       Debug::menuAddModifier(folder, cFxString<char16_t>(u"Use manual multip."),
                                              globals.mUseManualMultipliers, true);
                       Debug::menuAddModifier(folder, cFxString<char16_t>(u"Manual FOV multip."),
                                              globals.mFovMultiplier, kMultiplierStep, true);
                       Debug::menuAddModifier(folder, cFxString<char16_t>(u"Manual TransZ multip."),
                                              globals.mTransZMultiplier, kMultiplierStep, true);
                   });
}
} // namespace

sCameraGlobals& gCamera()
{
    // Built on the first call and shared by every component.
    static sCameraGlobals globals;
    return globals;
}

cCompCamera::cCompCamera() : mNearClip(kDefaultNearClip), mFarClip(kDefaultFarClip), mFov(kDefaultFov)
{
    mMatrix.setIdentity();
}

cCompCamera::cCompCamera(const cFxVector4& position, const cFxVector4& rotation, float fov, float nearClip,
                         float farClip)
    : mPosition(position), mRotation(rotation), mNearClip(nearClip), mFarClip(farClip), mFov(fov)
{
    updateMatrix();
}

void cCompCamera::setPosition(const cFxVector4& position)
{
    mPosition = position;
    updateMatrix();
}

void cCompCamera::setRotation(const cFxVector4& rotation)
{
    mRotation = rotation;
    updateMatrix();
}

void cCompCamera::updateMatrix()
{
    // Rebuilt from identity each time: rotation y, then x, then z, then the translation.
    mMatrix.setIdentity();
    mMatrix.rotateY(mRotation.y);
    mMatrix.rotateX(mRotation.x);
    mMatrix.rotateZ(mRotation.z);
    mMatrix.setTranslation(mPosition);
}

void cCompCamera::lookAt(const cFxVector4& target, const cFxVector4& up)
{
    cFxVector4 forward = target - mPosition;
    forward.normalise3();
    // right = up × forward, then newUp = forward × right, completing an orthonormal frame whose
    // third row is the forward direction.
    cFxVector4 right = up.cross3NoSetW(forward);
    right.normalise3();
    cFxVector4 newUp = forward.cross3NoSetW(right);
    newUp.normalise3();
    setRow(mMatrix, 0, right, 0.0f);
    setRow(mMatrix, 1, newUp, 0.0f);
    setRow(mMatrix, 2, forward, 0.0f);
    setRow(mMatrix, 3, mPosition, 1.0f);
}

void cCompCamera::apply() const
{
    // The folder is added even when no view port exists yet.
    addFovFolder();
    cHcViewPort* view = gHcMainViewPort;
    if (view == nullptr)
        return;
    const sCameraGlobals& globals = gCamera();
    view->mCameraMatrix = mMatrix;
    float fov = mFov;
    if (globals.mUseManualMultipliers)
    {
        // Manual mode scales only the translation's z element m[14] and the field of view, on the
        // view port's copy; the component is unchanged.
        view->mCameraMatrix.m[14] = mMatrix.m[14] * globals.mTransZMultiplier;
        fov *= globals.mFovMultiplier;
    }
    view->mFieldOfView = fov;
    view->mNearClip = mNearClip;
    view->mFarClip = mFarClip;
    view->apply(Graphics::getDrawInterface(), true);
}

void cCompCamera::generateWorldToProjectionMatrix(cFxMatrix4x4& out) const
{
    const cFxVector2 size = Graphics::getViewportSize();
    const float aspect = Graphics::getTargetAspect();
    // At the default pi/3, t ≈ 0.577, so the x scale 1/t ≈ 1.732.
    const float t = std::tan(0.5f * mFov);
    const float q = mFarClip / (mFarClip - mNearClip);
    const float d = (mFarClip + mNearClip) * q;
    for (float& element : out.m)
        element = 0.0f;
    out.m[0] = 1.0f / t;
    // The y scale is additionally multiplied by the target aspect and by the viewport's
    // width/height.
    out.m[5] = (1.0f / t) * aspect * (size.x / size.y);
    out.m[10] = d + mNearClip;
    // This copies z into w for the perspective divide.
    out.m[11] = 1.0f;
    out.m[14] = -d * mNearClip;
}

} // namespace Entity
