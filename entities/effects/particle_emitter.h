// The particle emitter ("particleEmitter"): a frame entity that plays one
// named effect at its position, orientation and scale, starts and stops it
// as its table's "isActive" says, restarts it when "repeatEffect" is set, and
// writes "playedOnce" once the effect has ended or been stopped for the
// first time. It draws nothing: the particle-manager entity draws every
// particle.
//
// Emitters are built with their level on the worker, where the particle
// library must not be touched: an emitter created active starts its effect
// at its first update with a non-zero step (on the main thread), and then
// goes on as if it had started at creation. Its handle on the effect is made
// on the main thread too, and a kill or release from any other thread goes
// through the manager's queue.
#pragma once

#include "entities/frames/lua_frame.h"
#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"
#include "foundation/text/string.h"

class CValidatedFoR;

namespace Effects
{
class cParticleMngr_quembra;
}

namespace Entity
{

class iLevelContext;
struct sFactoryData;

class cLuaParticleEmitter : public cLuaFrame
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;
    static constexpr int kLuaChannels = 4;

    // Reads "quembraNamespace", "quembraEmitter", "repeatEffect", "offset"
    // and "isActive" and makes the emitter.
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);
    // The manager every emitter starts its effects through; null while there
    // is none (an emitter then starts nothing).
    static void setParticleMngr(Effects::cParticleMngr_quembra& manager) { mParticleManager = &manager; }
    static void setParticleMngr(Effects::cParticleMngr_quembra* manager) { mParticleManager = manager; }
    static Effects::cParticleMngr_quembra* getParticleMngr() { return mParticleManager; }

    // level: the level that starts its effects (steering the system for it,
    // cParticleMngr_quembra::steer); none for an emitter made without one.
    cLuaParticleEmitter(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script,
                        cFxString<char> ns, cFxString<char> emitterName, bool repeatEffect,
                        const cFxVector4& offset, bool isActive, iLevelContext* level = nullptr);

    bool update(float time, float timeStep) override;
    void render() override {}
    void unloadAssets() override;

    void startEmitter();
    void killEmitter();
    void setEmitterPosition(const cFxVector4& position);
    void setEmitterOrientation(const cFxMatrix4x4& m);

    bool isStarted() const { return mStarted; }
    bool isFinished() const { return mFinished; }
    bool getRestartGuard() const { return mRestartGuard; }
    bool hasReportedPlayedOnce() const { return mPlayedOnceReported; }
    // Null until the effect first starts on the main thread.
    CValidatedFoR* getHandle() const { return mHandle; }

protected:
    // Kills a started effect and gives the handle back.
    ~cLuaParticleEmitter() override;

private:
    // Makes the handle when there is none; false without a manager.
    bool ensureHandle();
    // Starts the effect through the manager, for the emitter's level.
    void createEffect(cFxVector4& spawn);
    // The start of the effect deferred from construction.
    void startDeferred();
    void readChannelData();

    inline static Effects::cParticleMngr_quembra* mParticleManager = nullptr;

    iLevelContext* mLevel = nullptr;
    bool mStarted = false;
    CValidatedFoR* mHandle = nullptr;
    cFxVector4 mOffset{0.0f, 0.0f, 0.0f, 0.0f};
    cFxVector4 mDirection{1.0f, 0.0f, 0.0f, 1.0f};
    cFxString<char> mNamespace;
    cFxString<char> mEmitterName;
    bool mRepeatEffect = false;
    bool mRestartGuard = false;
    bool mFinished = false;
    bool mPlayedOnceReported = false;
    bool mIsActive = false;
    // Set at construction when the effect is to start at the first update.
    bool mStartPending = false;
    cFxVector4 mSpawn{0.0f, 0.0f, 0.0f, 0.0f};
    // Rz·Ry·Rx of the orientation at construction, the effect's first.
    cFxMatrix4x4 mFirstOrientation;
};

} // namespace Entity
