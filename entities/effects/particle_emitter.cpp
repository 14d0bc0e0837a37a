/*
 * Drives one library particle effect from a Lua frame entity. The constructor fixes the first
 * spawn point and orientation and, when active, queues the start for the first update with a
 * non-zero step. Each update checks for a key particle, follows the script's isActive, moves and
 * turns the emitter with the frame, reads channel values and starts or kills the effect. Off the
 * library thread, killEmitter hands the handle to the manager instead of killing it directly.
 */
#include "entities/effects/particle_emitter.h"

extern "C"
{
#include "lua.h"
}

#include "entities/effects/particle_manager.h"
#include "entities/factory.h"
#include "game/script/script.h"
#include "particles/runtime/frame_of_reference.h"

namespace Entity
{

iEntity* cLuaParticleEmitter::createFromLua(const iEntityOwner& owner, Script::cScript& script,
                                            cFxString<char> path, sFactoryData* data)
{
    cFxString<char> ns("");
    cFxString<char> emitterName("");
    bool repeatEffect = false;
    cFxVector4 offset(0.0f, 0.0f, 0.0f, 0.0f);
    bool isActive = true;
    script.tryReadString(path, "quembraNamespace", ns);
    script.tryReadString(path, "quembraEmitter", emitterName);
    script.tryReadBool(path, "repeatEffect", repeatEffect);
    script.tryReadXyz(path, "offset", offset);
    // Only x, y and z are offsets; the sum keeps the frame's w.
    offset.w = 0.0f;
    script.tryReadBool(path, "isActive", isActive);
    return create<cLuaParticleEmitter>(nullptr, owner, cFxString<char16_t>(path), script, ns, emitterName,
                                       repeatEffect, offset, isActive,
                                       data != nullptr ? data->mLevel : nullptr);
}

cLuaParticleEmitter::cLuaParticleEmitter(const iEntityOwner& owner, cFxString<char16_t> fullName,
                                         Script::cScript& script, cFxString<char> ns,
                                         cFxString<char> emitterName, bool repeatEffect,
                                         const cFxVector4& offset, bool isActive, iLevelContext* level)
    : cLuaFrame(owner, Type, fullName, script), mLevel(level), mOffset(offset), mNamespace(ns),
      mEmitterName(emitterName), mRepeatEffect(repeatEffect), mIsActive(isActive)
{
    const cFxVector4& position = getPosition();
    // For example, position (1, 2, 3, 1) with offset (0, 1, 0, 0) spawns at (1, 3, 3, 1).
    mSpawn = cFxVector4(position.x + mOffset.x, position.y + mOffset.y, position.z + mOffset.z,
                        position.w + mOffset.w);
    // Started from here on; the library sees the start at the first update.
    if (mIsActive)
    {
        mStarted = true;
        mStartPending = true;
    }
    // A non-repeating emitter cannot restart until an update has seen isActive false at least
    // once.
    mRestartGuard = true;
    const cFxVector4& angles = getRotation();
    mFirstOrientation.setIdentity();
    mFirstOrientation.rotateX(angles.x);
    mFirstOrientation.rotateY(angles.y);
    mFirstOrientation.rotateZ(angles.z);
}

cLuaParticleEmitter::~cLuaParticleEmitter()
{
    killEmitter();
    if (mHandle != nullptr && mParticleManager != nullptr)
        mParticleManager->releaseHandle(mHandle, false);
    mHandle = nullptr;
    if (mParticleManager != nullptr)
        mParticleManager->forgetLevel(mLevel);
}

bool cLuaParticleEmitter::ensureHandle()
{
    // A handle is made only when a manager is attached; false means no effect can be created.
    if (mHandle == nullptr && mParticleManager != nullptr)
        mHandle = new CValidatedFoR;
    return mHandle != nullptr;
}

void cLuaParticleEmitter::createEffect(cFxVector4& spawn)
{
    mParticleManager->steer(mLevel);
    mParticleManager->createParticleEmitter(mNamespace, mEmitterName, *mHandle, spawn, mDirection);
}

void cLuaParticleEmitter::startDeferred()
{
    // The flag is cleared first, so a start without a handle is not retried here; mStarted stays
    // set until the next liveness check kills it.
    mStartPending = false;
    if (!ensureHandle())
        return;
    createEffect(mSpawn);
    setEmitterPosition(mSpawn);
    setEmitterOrientation(mFirstOrientation);
    mHandle->SetChannel(0, 1.0f);
}

bool cLuaParticleEmitter::update(float time, float timeStep)
{
    cLuaFrame::update(time, timeStep);
    // A zero step skips the start, the liveness check and every script read and write.
    if (timeStep == 0.0f)
        return true;
    if (mStartPending)
        startDeferred();

    bool alive = false;
    if (mStarted)
    {
        // A finished non-repeating effect returns here; playedOnce is then written at the next
        // update, which passes this block because mStarted is false.
        alive = mHandle != nullptr && mHandle->GetKeyParticle() != nullptr;
        if (!alive)
        {
            killEmitter();
            if (!mRepeatEffect)
                return true;
        }
    }

    Script::cScript& script = getScript();
    pushLuaSelf();
    bool becameActive = false;
    if (shouldReadFromLua())
        script.tryStackReadBool("isActive", mIsActive);
    if (!mIsActive)
        mRestartGuard = false;
    if (mIsActive != alive)
    {
        if (mIsActive)
            becameActive = true;
        else
            killEmitter();
    }
    if (mIsActive)
    {
        cFxMatrix4x4 rotation;
        calculateMatrixRotationOnly(rotation);
        setEmitterPosition(getPosition());
        setEmitterOrientation(rotation);
        if (shouldReadFromLua())
            readChannelData();
    }
    // For example, when a non-repeating effect ends while isActive stays true, the guard is still
    // set, so it restarts only after the script sets isActive false and then true.
    if ((mRepeatEffect || !mRestartGuard) && !alive && becameActive)
        startEmitter();
    // killEmitter sets mFinished on every path, including a cancelled pending start, and this
    // write happens at most once.
    if (!mPlayedOnceReported && shouldWriteToLua() && mFinished)
    {
        script.stackWriteBool("playedOnce", true);
        mPlayedOnceReported = true;
    }
    popLuaSelf();
    return true;
}

void cLuaParticleEmitter::readChannelData()
{
    if (mHandle == nullptr)
        return;
    lua_State* L = getScript().getLuaState();
    // This needs the self table at -1, pushed by update; whatever lua_getfield pushes here is
    // popped at the end.
    lua_getfield(L, -1, "channelData");
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        // lua_next needs its key on top after each pass, so the body pops the value and keeps the
        // key.
        while (lua_next(L, -2) != 0)
        {
            if (lua_istable(L, -1))
            {
                lua_getfield(L, -1, "channel");
                lua_getfield(L, -2, "value");
                // An entry without a numeric channel and value, or whose
                // channel is not one of the four scripts may set, is ignored.
                if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TNUMBER)
                {
                    const lua_Number channel = lua_tonumber(L, -2);
                    // A fractional channel is truncated, so 1.7 sets channel 1.
                    if (channel >= 0 && channel < kLuaChannels)
                        mHandle->SetChannel(static_cast<int>(channel), static_cast<float>(lua_tonumber(L, -1)));
                }
                lua_pop(L, 2);
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

void cLuaParticleEmitter::unloadAssets()
{
    killEmitter();
}

void cLuaParticleEmitter::startEmitter()
{
    if (mStarted || !ensureHandle())
        return;
    mStarted = true;
    mRestartGuard = true;
    mHandle->Reset();
    const cFxVector4& position = getPosition();
    // Unlike the first start, this spawn point follows the frame's current position.
    cFxVector4 spawn(position.x + mOffset.x, position.y + mOffset.y, position.z + mOffset.z,
                     position.w + mOffset.w);
    createEffect(spawn);
}

void cLuaParticleEmitter::killEmitter()
{
    if (!mStarted)
        return;
    // A start that is still pending never reached the library, so it is only cancelled.
    if (mStartPending)
        mStartPending = false;
    else if (mHandle != nullptr && mParticleManager != nullptr)
    {
        if (mParticleManager->isLibraryThread())
        {
            if (mHandle->GetKeyParticle() != nullptr)
                mHandle->Kill(eFoRDeathImmediate);
        }
        else
        {
            // The manager kills it at its next update; a later start makes a
            // new handle.
            mParticleManager->releaseHandle(mHandle, true);
            mHandle = nullptr;
        }
    }
    mStarted = false;
    mFinished = true;
}

void cLuaParticleEmitter::setEmitterPosition(const cFxVector4& position)
{
    if (mHandle == nullptr)
        return;
    SPSBaseVector v(position.x, position.y, position.z, 0.0f);
    mHandle->SetPos(v);
}

void cLuaParticleEmitter::setEmitterOrientation(const cFxMatrix4x4& m)
{
    if (mHandle == nullptr)
        return;
    const cFxVector4& scale = getScale();
    SPSBaseMatrix rows;
    for (int i = 0; i < 3; ++i)
    {
        // Row i of the library matrix takes column i of m (read as rows of four), each element
        // scaled by its column's x, y or z scale, and ends with element i of m's row 3.
        rows.m[i][0] = m.m[i] * scale.x;
        rows.m[i][1] = m.m[4 + i] * scale.y;
        rows.m[i][2] = m.m[8 + i] * scale.z;
        rows.m[i][3] = m.m[12 + i];
    }
    mHandle->SetOrientation(rows);
}

} // namespace Entity
