// A level's lights, from the Lua table of its "lightingInfo" entity: the main
// rig (an ambient colour and up to 8 lights from "lights", rebuilt whenever
// the script sets "lightingRigDirty"), the HUD rig (one directional light and
// an ambient colour from "hudLighting", fixed at construction) and the
// ambient-only rig (white ambient, no lights). Models light only through
// these three rigs; the HUD render priority divides them between the main
// and the HUD rig.
#pragma once

#include "entities/lua/lua_entity.h"
#include "render/lighting/light_source.h"
#include "render/lighting/lighting_rig.h"

namespace Entity
{

struct sFactoryData;

class cLightingInfo : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;
    static constexpr int kMaxLights = 8;
    static constexpr int kDefaultHudRenderPriority = 10;

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    cLightingInfo(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script);

    // Re-reads "maxLights"; rebuilds the main rig once when the script set
    // "lightingRigDirty", which then reads false. Always true.
    bool update(float time, float timeStep) override;

    void updateVarsFromScript();
    // The main rig from "lights", in the table's traversal order: an ambient
    // record sets the ambient colour; every other enabled record takes the
    // next light slot until "maxLights" (at most 8) are taken. Slots keep the
    // fields a record does not set from the rebuild before. A record without
    // a boolean "enabled" is skipped like a disabled one.
    void updateLightingRig();

    cHcLightingRigPredetermined& getLightingRig() { return mMainRig; }
    cHcLightingRigPredetermined& getHUDLightingRig() { return mHudRig; }
    cHcLightingRigPredetermined& getAmbientOnlyLightingRig() { return mAmbientOnlyRig; }
    int getHUDRenderPriority() const { return mHudRenderPriority; }
    int getMaxLights() const { return mMaxLights; }
    const cHcLightSource& getLight(int slot) const { return mLights[slot]; }
    const cHcLightSource& getHUDLight() const { return mHudLight; }

private:
    void setUpHudRig();

    cHcLightSource mLights[kMaxLights];
    cHcLightSource mHudLight;
    cHcLightingRigPredetermined mMainRig;
    cHcLightingRigPredetermined mHudRig;
    cHcLightingRigPredetermined mAmbientOnlyRig;
    int mMaxLights = 0;
    int mHudRenderPriority = kDefaultHudRenderPriority;
};

} // namespace Entity
