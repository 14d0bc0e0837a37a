/*
 * Builds and keeps the three lighting rigs of a level from its Lua entity table. Construction
 * reads "maxLights", fills the white ambient-only rig and the HUD rig from "hudLighting", reads
 * the HUD render priority and sets "lightingRigDirty", so the first update builds the main rig,
 * which holds no lights until then. Each update re-reads "maxLights" and rebuilds the main rig
 * from "lights" only while that flag is true, then clears it. Stack reads and writes always sit
 * between pushLuaSelf and popLuaSelf.
 */
#include "entities/lights/lighting_info.h"

extern "C"
{
#include "lua.h"
}

#include "game/script/script.h"

namespace Entity
{

namespace
{
// Components map in order x, y, z, w to the four colour channels, so a script RGBA value carries
// straight across.
cHcColour toColour(const cFxVector4& v)
{
    return cHcColour(v.x, v.y, v.z, v.w);
}
} // namespace

iEntity* cLightingInfo::createFromLua(const iEntityOwner& owner, Script::cScript& script,
                                      cFxString<char> path, sFactoryData*)
{
    // The factory data is not used; the full name is the table path widened to char16_t.
    return create<cLightingInfo>(nullptr, owner, cFxString<char16_t>(path), script);
}

cLightingInfo::cLightingInfo(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script)
    : cLuaEntity(owner, Type, fullName, script)
{
    // "maxLights" is read first, so getMaxLights holds the script's value from construction on.
    updateVarsFromScript();
    mAmbientOnlyRig.mAmbient = cHcColour(1.0f, 1.0f, 1.0f, 1.0f);
    mAmbientOnlyRig.setLights(0, nullptr);
    setUpHudRig();
    pushLuaSelf();
    script.tryStackReadInt("hudRenderPriority", mHudRenderPriority);
    // Marks the main rig for the first update to build; until then it holds no lights, as set
    // below.
    script.stackWriteBool("lightingRigDirty", true);
    popLuaSelf();
    mMainRig.setLights(0, nullptr);
}

void cLightingInfo::setUpHudRig()
{
    Script::cScript& script = getScript();
    const cFxString<char> path = getFullName() + "/hudLighting";
    const int children = script.getChildCount(path);
    // Without a "hudLighting" table, or with an empty one, the HUD rig is fully transparent black
    // with no light.
    if (children == 0)
    {
        mHudRig.mAmbient = cHcColour(0.0f, 0.0f, 0.0f, 0.0f);
        mHudRig.setLights(0, nullptr);
        return;
    }
    mHudLight.setType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL);
    // Specular stays off unless a "specular" child reads successfully below; children with any
    // other name are ignored.
    mHudLight.setSpecularEnabled(false);
    for (int i = 0; i < children; ++i)
    {
        const cFxString<char> child = script.getChildName(path, i);
        cFxVector4 value;
        if (child == "ambient")
        {
            if (script.tryReadRgba(path, child, value))
                mHudRig.mAmbient = toColour(value);
        }
        else if (child == "direction")
        {
            // Used as the script gives it, not normalised.
            script.tryReadXyz(path, child, mHudLight.mDirection);
        }
        else if (child == "diffuse")
        {
            script.tryReadRgba(path, child, mHudLight.mColour);
        }
        else if (child == "specular")
        {
            if (script.tryReadRgba(path, child, mHudLight.mSpecularColour))
                mHudLight.setSpecularEnabled(true);
        }
    }
    // The HUD light is added even when no "direction" or "diffuse" child was read.
    mHudRig.setLights(1, &mHudLight);
}

bool cLightingInfo::update(float time, float timeStep)
{
    // The base update runs first, then "maxLights" is re-read, so a changed limit applies to the
    // next rebuild.
    cLuaEntity::update(time, timeStep);
    updateVarsFromScript();
    bool dirty = false;
    if (tryReadBool("lightingRigDirty", dirty) && dirty)
    {
        // The flag is cleared only after a rebuild; a flag that is not a boolean triggers nothing.
        updateLightingRig();
        pushLuaSelf();
        getScript().stackWriteBool("lightingRigDirty", false);
        popLuaSelf();
    }
    return true;
}

void cLightingInfo::updateVarsFromScript()
{
    pushLuaSelf();
    getScript().tryStackReadInt("maxLights", mMaxLights);
    popLuaSelf();
}

void cLightingInfo::updateLightingRig()
{
    Script::cScript& script = getScript();
    lua_State* L = script.getLuaState();
    // Stays opaque black unless an enabled "lightAmbient" record with a colour comes; with
    // several, the last in traversal order wins.
    mMainRig.mAmbient = cHcColour(0.0f, 0.0f, 0.0f, 1.0f);
    // The slots end at 8 whatever "maxLights" asks for.
    const int limit = mMaxLights < kMaxLights ? mMaxLights : kMaxLights;
    // Example: "maxLights" 12 gives a limit of 8; 0 or a negative value gives a limit of no slots,
    // so the loop stops before its first lua_next.
    int count = 0;
    pushLuaSelf();
    // If "lights" cannot be had as a table, self is popped and the main rig ends with no lights.
    if (!script.stackEnsureTable("lights", false))
    {
        popLuaSelf();
        mMainRig.setLights(0, nullptr);
        return;
    }
    if (lua_istable(L, -1))
    {
        lua_checkstack(L, 3);
        // A nil key starts lua_next at the first entry; records come in Lua's traversal order, not
        // array order.
        lua_pushnil(L);
        for (;;)
        {
            // Later records, of any type, are not looked at: the key goes.
            if (count >= limit)
            {
                // Pops the pending key, leaving the table on top just as a lua_next that returns 0
                // does.
                lua_pop(L, 1);
                break;
            }
            if (lua_next(L, -2) == 0)
                break;
            bool enabled = false;
            if (!lua_istable(L, -1) || !script.tryStackReadBool("enabled", enabled) || !enabled)
            {
                // Pops only the value; the key stays for the next lua_next.
                lua_pop(L, 1);
                continue;
            }
            cFxString<char> type;
            script.tryStackReadString("type", type);
            // Defaults to 1 and scales every colour of the record.
            float intensity = 1.0f;
            script.tryStackReadFloat("intensity", intensity);
            cFxVector4 value;
            if (type == "lightAmbient")
            {
                // Ambient records take no slot, so they never count towards the limit.
                if (script.tryStackReadRgba("colour", value))
                    mMainRig.mAmbient = toColour(value * intensity);
                lua_pop(L, 1);
                continue;
            }
            cHcLightSource& light = mLights[count];
            // The slot is reused from the last rebuild: a type other than directional or point
            // keeps the slot's old type, and unread fields keep their old values.
            light.mFlags |= cHcLightSource::kActive;
            if (type == "lightDirectional")
            {
                light.setType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL);
                // "direction" is tried before "forward"; only a vector that was read gets
                // normalised.
                if (script.tryStackReadXyz("direction", light.mDirection) ||
                    script.tryStackReadXyz("forward", light.mDirection))
                    light.mDirection.normalise3();
            }
            else if (type == "lightPoint")
            {
                light.setType(cHcLightSource::LIGHT_TYPE_POINT);
                script.tryStackReadXyz("position", light.mPosition);
            }
            if (script.tryStackReadRgba("diffuse", value))
                light.mColour = value * intensity;
            if (script.tryStackReadRgba("specular", value))
            {
                light.mSpecularColour = value * intensity;
                light.setSpecularEnabled(true);
            }
            else
                light.setSpecularEnabled(false);
            ++count;
            lua_pop(L, 1);
        }
    }
    // Pops the "lights" value, whether or not it was a table.
    lua_pop(L, 1);
    popLuaSelf();
    // Only the first count slots take part in the rig.
    mMainRig.setLights(static_cast<unsigned int>(count), mLights);
}

} // namespace Entity
