/*
 * Reads fog settings from the entity's Lua table at construction and whenever reads are due, and
 * hands them to the draw interface on every normal or reflected render.
 */
#include "entities/effects/effect_fog.h"

#include "game/script/script.h"
#include "render/draw/colour.h"
#include "render/draw/draw_interface.h"
#include "services/graphics/graphics_2d.h"

namespace Entity
{

iEntity* cEffectFog::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                   sFactoryData*)
{
    return create<cEffectFog>(nullptr, owner, Type, path, script);
}

cEffectFog::cEffectFog(const iEntityOwner& owner, const void* type, cFxString<char> path, Script::cScript& script)
    : cLuaEntity(owner, type, cFxString<char16_t>(path), script)
{
    doLuaInteraction(true, true);
}

void cEffectFog::doLuaInteraction(bool read, bool)
{
    if (!read)
        return;
    Script::cScript& script = getScript();
    pushLuaSelf();
    // A missing or mistyped switch is off rather than whatever came before.
    bool active = false;
    mIsActive = script.tryStackReadBool("isActive", active) && active;
    // While the fog is off, the distances and colour are not read, so they keep their last values
    // for when it comes back on.
    if (mIsActive)
    {
        script.tryStackReadFloat("startDistance", mStartDistance);
        script.tryStackReadFloat("endDistance", mEndDistance);
        script.tryStackReadRgba("colour", mColour);
    }
    popLuaSelf();
}

bool cEffectFog::update(float, float)
{
    takeWriteNowRequest();
    // Only the read flag matters: both arguments are the same check, and doLuaInteraction ignores
    // the second.
    doLuaInteraction(shouldReadFromLua(), shouldReadFromLua());
    return true;
}

void cEffectFog::render()
{
    Graphics::getDrawInterface().setFog(mIsActive, mStartDistance, mEndDistance, 0.0f, 1.0f,
                                        cHcColour(mColour.x, mColour.y, mColour.z, mColour.w));
}

} // namespace Entity
