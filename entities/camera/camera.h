// The camera entities and the points of interest.
//
// "camera" (cCamera): a camera whose position, orientation or look-at point,
// field of view and clip distances come from its table; rendering it makes it
// the camera of everything the level draws after it. "cameraAuto"
// (cCameraAuto): frames the level's points of interest by itself, aiming at
// their priority-weighted centre from a fixed distance beyond the most
// important one, with damped motion, and writes where it is into its table.
// Both carry cCamera's class tag, so a walk filtered by it finds both.
// "pointOfInterest" (cPointOfInterest): a model with a priority, drawn only
// with the debug switch "Render Points of Interest".
#pragma once

#include "entities/camera/comp_camera.h"
#include "entities/lua/lua_entity.h"
#include "entities/models/basic_model.h"
#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"

namespace Entity
{

class iLevelContext;
struct sFactoryData;

class cCamera : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // Reads "position" and "orientation" (zero when absent), "fov",
    // "nearClip" and "farClip" (the main view port's defaults when absent).
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // The component from the five values; then "isActive" and, when present,
    // "lookAtPoint".
    cCamera(const iEntityOwner& owner, const cFxVector4& position, const cFxVector4& orientation, float fov,
            float nearClip, float farClip, const void* type, cFxString<char16_t> fullName, Script::cScript& script);
    // A default component; reads "isActive" only.
    cCamera(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script);

    // On full reads, while active: position (the origin when absent), the
    // look-at point or else the orientation, field of view and clips. A
    // camera that was once given a look-at point keeps aiming at the last
    // one. Always true.
    bool update(float time, float timeStep) override;
    // While active, applies the component.
    void render() override;
    void renderReflected() override { render(); }

    // Stores the point; from then on the camera looks at a point.
    void setLookAt(const cFxVector4& point);

    // Camera space to world space.
    const cFxMatrix4x4& getMatrix() const { return mCamera.getMatrix(); }
    cCompCamera& getCompCamera() { return mCamera; }
    const cCompCamera& getCompCamera() const { return mCamera; }
    float getNearClip() const { return mCamera.getNearClip(); }
    float getFarClip() const { return mCamera.getFarClip(); }
    bool getIsActive() const { return mIsActive; }
    bool getHasLookAtPoint() const { return mHasLookAtPoint; }
    const cFxVector4& getLookAtPoint() const { return mLookAtPoint; }

protected:
    ~cCamera() override = default;

    // Step 1 and 2 of update, without the Lua entity's own update.
    void readCameraTable();

    cCompCamera mCamera;

private:
    cFxVector4 mLookAtPoint{0.0f, 0.0f, 0.0f, 1.0f};
    bool mIsActive = true;
    bool mHasLookAtPoint = false;
};

class cPointOfInterest;

class cCameraAuto : public cCamera
{
public:
    static constexpr float kDefaultDamping = 100.0f;

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // Reads "cameraDistance". The damping items of the debug menu's folder
    // "Camera Damping" are bound to the first automatic camera alive.
    cCameraAuto(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script,
                iLevelContext* level);

    // Aims at the centroid of the points of interest from the camera
    // distance beyond the most interesting one, damped per update, and writes
    // "position", "orientation" and "forward". Without a point of positive
    // priority it keeps its place and rotation. Always true.
    bool update(float time, float timeStep) override;

    // The priority-weighted centre of the level's main list's points of
    // interest, and the first of highest positive priority (null when none).
    void computePoiCentroid(cFxVector4& centroid, cPointOfInterest*& mostInteresting) const;
    // Turns the camera's forward axis to the target, keeping the roll.
    void snapRotationToFace(const cFxVector4& target);

    const cFxVector4& getTarget() const { return mTarget; }
    float getCameraDistance() const { return mCameraDistance; }
    float& cameraPositionDamping() { return mCameraPositionDamping; }
    float& targetDamping() { return mTargetDamping; }

    // The debug folder's id, -1 while no automatic camera holds it.
    static int mDebug_menu;

protected:
    // Gives the debug items up when this camera holds them.
    ~cCameraAuto() override;

private:
    iLevelContext* mLevel;
    bool mFirstUpdate = true;
    cFxVector4 mTarget{0.0f, 0.0f, 0.0f, 0.0f};
    float mCameraPositionDamping = kDefaultDamping;
    float mTargetDamping = kDefaultDamping;
    float mCameraDistance = 0.0f;
};

class cPointOfInterest : public cLuaBasicModel
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // Without level or lighting entity.
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // Reads "priority". The first one adds "Render Points of Interest" to the
    // debug menu.
    cPointOfInterest(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                     Script::cScript& script);

    // The basic model's, then "priority" whatever the frequencies.
    bool update(float time, float timeStep) override;
    // Only with the debug switch on.
    void render() override;
    void renderReflected() override {}

    float getPriority() const { return mPriority; }

    static bool mDebug_render;
    static bool mDebug_added;

protected:
    ~cPointOfInterest() override = default;

private:
    float mPriority = 0.0f;
};

} // namespace Entity
