// The camera component: position, Euler rotation (pitch about x, yaw about
// y, roll about z), horizontal field of view and clip distances, with the
// camera matrix (camera space to world space) built from them or by lookAt.
// Its one effect on drawing is apply, which hands it to the main view port.
//
// Camera space is left-handed: x right, y up, z forward. Matrices are read
// as rows (p·M); rows 0 to 2 of the camera matrix are its right, up and
// forward axes in world space, row 3 its position.
#pragma once

#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"

namespace Entity
{

// The debug menu's manual multipliers, read by apply.
struct sCameraGlobals
{
    int mDebugFolder = -1;
    bool mUseManualMultipliers = false;
    float mFovMultiplier = 1.0f;
    float mTransZMultiplier = 1.0f;
};

// The one instance, made on first use.
sCameraGlobals& gCamera();

class cCompCamera
{
public:
    // Position and rotation zero, the identity matrix; the field of view and
    // clip distances are those of the main view port's defaults (60 degrees,
    // 0.25, 2000) until the owner sets them.
    cCompCamera();
    // The arguments go in the order field of view, near, far.
    cCompCamera(const cFxVector4& position, const cFxVector4& rotation, float fov, float nearClip,
                float farClip);
    virtual ~cCompCamera() = default;

    void setPosition(const cFxVector4& position);
    void setRotation(const cFxVector4& rotation);
    const cFxVector4& getPosition() const { return mPosition; }
    const cFxVector4& getRotation() const { return mRotation; }
    const cFxMatrix4x4& getMatrix() const { return mMatrix; }
    float getFov() const { return mFov; }
    float getNearClip() const { return mNearClip; }
    float getFarClip() const { return mFarClip; }
    void setFov(float fov) { mFov = fov; }
    void setNearClip(float nearClip) { mNearClip = nearClip; }
    void setFarClip(float farClip) { mFarClip = farClip; }

    // The 3×3 part RZ·RX·RY of the rotation, row 3 the position: a row vector
    // is rolled, then pitched, then yawed.
    void updateMatrix();
    // Looks from the position at the target; position and rotation stay. A
    // target at the position, or an up along the view, gives zero rows.
    void lookAt(const cFxVector4& target, const cFxVector4& up);
    // Makes this camera the main view port's and re-applies the view port
    // (forced) so that what is drawn next sees it. The first call of the run
    // adds the debug folder "FOV".
    void apply() const;
    // The projection of this camera for the main view port's size and
    // target aspect, without a view part. The script API's projection is
    // this same function.
    void generateWorldToProjectionMatrix(cFxMatrix4x4& out) const;

private:
    cFxVector4 mPosition;
    cFxVector4 mRotation;
    cFxMatrix4x4 mMatrix;
    float mNearClip;
    float mFarClip;
    float mFov;
};

} // namespace Entity
