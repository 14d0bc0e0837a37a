// Cameras. Stand-in until the camera component and the camera entities land:
// a camera matrix, the field of view and the clip distances, as far as
// picking and screen projection read them.
#pragma once

#include <cmath>

#include "entities/entity.h"
#include "foundation/maths/matrix4x4.h"

namespace Entity
{

class cCompCamera
{
public:
    cCompCamera() { mMatrix.setIdentity(); }

    // Camera space to world space; the camera looks along its +z row.
    const cFxMatrix4x4& getMatrix() const { return mMatrix; }
    void setMatrix(const cFxMatrix4x4& matrix) { mMatrix = matrix; }
    float getFov() const { return mFov; }
    float getNearClip() const { return mNearClip; }
    float getFarClip() const { return mFarClip; }
    void setFov(float fov) { mFov = fov; }
    void setNearClip(float nearClip) { mNearClip = nearClip; }
    void setFarClip(float farClip) { mFarClip = farClip; }

    // The projection alone (rows: x/t, y/t, the depth terms, w = z); the
    // stand-in leaves out the view's aspect correction of the y row.
    void generateWorldToProjectionMatrix(cFxMatrix4x4& out) const
    {
        const float t = std::tan(0.5f * mFov);
        const float q = mFarClip / (mFarClip - mNearClip);
        const float d = (mFarClip + mNearClip) * q;
        for (float& element : out.m)
            element = 0.0f;
        out.m[0] = 1.0f / t;
        out.m[5] = 1.0f / t;
        out.m[10] = d + mNearClip;
        out.m[11] = 1.0f;
        out.m[14] = -d * mNearClip;
    }

private:
    cFxMatrix4x4 mMatrix;
    float mFov = 1.0f;
    float mNearClip = 1.0f;
    float mFarClip = 1000.0f;
};

class cCamera : public iEntity
{
public:
    static int mDummyType;
    static constexpr const void* Type = &mDummyType;

    using iEntity::iEntity;
    bool update(float, float) override { return true; }
    void render() override {}
    const void* getType() const override { return Type; }

    const cFxMatrix4x4& getMatrix() const { return mComponent.getMatrix(); }
    cCompCamera& getCompCamera() { return mComponent; }
    const cCompCamera& getCompCamera() const { return mComponent; }
    float getNearClip() const { return mComponent.getNearClip(); }
    float getFarClip() const { return mComponent.getFarClip(); }

private:
    cCompCamera mComponent;
};

inline int cCamera::mDummyType = 0;

} // namespace Entity
