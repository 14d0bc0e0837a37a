// The camera entity. Stand-in until the camera entities land: the class tag
// and the camera component, as far as picking and screen projection read
// them; nothing is read from the entity's table and it applies nothing when
// rendered.
#pragma once

#include "entities/camera/comp_camera.h"
#include "entities/lua/lua_entity.h"
#include "foundation/maths/matrix4x4.h"

namespace Entity
{

class cCamera : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    cCamera(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName, Script::cScript& script)
        : cLuaEntity(owner, type, fullName, script)
    {
    }

    // Camera space to world space.
    const cFxMatrix4x4& getMatrix() const { return mCamera.getMatrix(); }
    cCompCamera& getCompCamera() { return mCamera; }
    const cCompCamera& getCompCamera() const { return mCamera; }
    float getNearClip() const { return mCamera.getNearClip(); }
    float getFarClip() const { return mCamera.getFarClip(); }

private:
    cCompCamera mCamera;
};

} // namespace Entity
