// The particle-manager entity ("particleManager_quembra"): a Lua entity of a
// level that steers the one particle manager. Its update advances the whole
// particle system by one step ("useZBuffer" chooses the depth test of the
// next draw); its render draws every particle, through the camera of
// "g_cameras" named by "cameraToUse" when set, applying the one named by
// "normalCamera" afterwards.
#pragma once

#include "entities/lua/lua_entity.h"
#include "foundation/text/string.h"

namespace Effects
{
class cParticleMngr_quembra;
}

namespace Entity
{

class iLevelContext;
struct sFactoryData;

class cParticleMngr_Lua : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // Needs the particle manager and the level of the factory data: without
    // them nothing is made, with a debug message.
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    cParticleMngr_Lua(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script,
                      Effects::cParticleMngr_quembra& manager, iLevelContext* level);

    // Steers the system for its level (cParticleMngr_quembra::steer) before
    // it advances it.
    bool update(float time, float timeStep) override;
    void render() override;
    void renderReflected() override { render(); }

    const cFxString<char>& getCameraToUse() const { return mCameraToUse; }
    const cFxString<char>& getNormalCamera() const { return mNormalCamera; }

protected:
    // Its level steers the system no more.
    ~cParticleMngr_Lua() override;

private:
    // Applies the camera entity of that short name in the level's
    // "g_cameras"; nothing when the list or the camera is missing.
    void applyCamera(const cFxString<char>& name) const;

    Effects::cParticleMngr_quembra& mParticleMngr;
    iLevelContext* mLevel;
    cFxString<char> mCameraToUse;
    cFxString<char> mNormalCamera;
};

} // namespace Entity
