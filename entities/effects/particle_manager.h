// The one particle effects system of the run and its owner. The always-on
// state makes the manager once; it reads "@app:Scripts/Effects/quembraParticles.lua"
// (the two directory roots, the particle texture groups, the definition
// files), then every level's particle-manager entity advances and draws the
// system, and emitters start their effects through it.
//
// The library takes no lock: the manager and everything that touches the
// library run on the thread that built the manager (the main thread). Levels
// are built and torn down on the worker, so an emitter never touches the
// library from its constructor, and a kill or handle release that reaches
// the manager from another thread waits in a queue for the next update.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "foundation/text/string.h"
#include "particles/adapter/quembra_effect_system.h"

class CParticle;
class CValidatedFoR;
class cFxVector4;

namespace Entity
{
class iLevelContext;
}

namespace Effects
{

// The adapter with the two directory roots the settings script names.
class cDumaroQuembra : public cQuembraEffectSystem
{
public:
    cDumaroQuembra(int heapSize, cFxString<char> particleSetRoot, cFxString<char> meshRoot);
    // Shuts the library down before the adapter goes.
    ~cDumaroQuembra() override;

    // The root's characters; an empty C string for an empty root.
    const char* GetParticleSetDirectoryRoot() override;
    const char* GetMeshDirectoryRoot() override;

private:
    cFxString<char> mParticleSetDirectoryRoot;
    cFxString<char> mMeshDirectoryRoot;
};

class cParticleMngr_quembra
{
public:
    static constexpr int kHeapSize = 921600;
    static constexpr int kMaxDefinitionFiles = 20;

    // Reads the settings script, makes and starts the effect system, loads
    // the texture groups into Mem::quembra and the definition files, and
    // makes itself the emitters' manager.
    cParticleMngr_quembra();
    // Releases queued handles, shuts the system down and gives its block back
    // to the main heap.
    ~cParticleMngr_quembra();
    cParticleMngr_quembra(const cParticleMngr_quembra&) = delete;
    cParticleMngr_quembra& operator=(const cParticleMngr_quembra&) = delete;

    // Loads NAME.par once per name (names compare exactly). A 21st distinct
    // name is refused with a message.
    void loadDefinitionFile(cFxString<char> name);
    bool hasDefinitionFile(cFxString<char> name) const;
    int getDefinitionFileCount() const { return mDefinitionCount; }

    void setUseZBuffer(bool use) { mUseZBuffer = use; }
    bool getUseZBuffer() const { return mUseZBuffer; }

    // Carries out the queued kills, then advances the system by a fixed 1.0
    // when the time step is above 0, handing the real step on as the scale.
    void update(float timeStep) const;
    // Draws the system through the main view port's camera.
    void render() const;
    // Starts the effect name of namespace ns on the handle at the position,
    // oriented along the direction; the root particle, or null when nothing
    // started (the handle then stays empty). An effect that no loaded set
    // holds (its file refused, missing or without it) is reported once for
    // its namespace.
    CParticle* createParticleEmitter(cFxString<char> ns, cFxString<char> name, CValidatedFoR& handle,
                                     cFxVector4& position, cFxVector4& direction);

    // True on the thread that drives the library.
    bool isLibraryThread() const { return std::this_thread::get_id() == mLibraryThread; }
    // Takes a handle over: on the library's thread it is killed (when its
    // effect is alive and kill is set) and freed at once, on any other
    // thread at the next update.
    void releaseHandle(CValidatedFoR* handle, bool kill);

    cDumaroQuembra* getEffectSystem() const { return mEffectSystem; }

    // The effects in the system are those of the levels that steer it: the
    // level of a particle-manager entity that advances it or of an emitter
    // that starts an effect. Levels steering in every frame (one per layer)
    // share it. When a level steers that did not steer in the frame being
    // made or the last one drawn, the level on screen has changed, and every
    // effect left in the system goes at once, before that level advances,
    // starts or draws any: otherwise the effects of the level before would
    // go on in its frames, drawn by its particle-manager entity. Frames of a
    // level that draws no particles hand nothing over: when the level before
    // comes back, its effects carry on where they stood. Emitters that lose
    // their effects find them ended (a repeating one starts again). A null
    // level (an entity made without one) steers nothing.
    void steer(const Entity::iLevelContext* level);
    // The particles of a frame drawn: the levels that steered since the last
    // drawn frame are the last frame's from now on.
    void endSteeringFrame();
    // A level going away steers no more; the next level to steer takes the
    // system over, even one made later at the same address.
    void forgetLevel(const Entity::iLevelContext* level);

private:
    struct sQueuedHandle
    {
        CValidatedFoR* mHandle;
        bool mKill;
    };

    // Up to this many levels steer together (one per layer); a level beyond
    // them is not recorded, and takes the system over whenever it steers.
    static constexpr int kMaxSteeringLevels = 4;
    struct sSteeringLevels
    {
        const void* mLevels[kMaxSteeringLevels] = {};
        int mCount = 0;

        bool has(const void* level) const;
        void add(const void* level);
    };

    static void finishHandle(const sQueuedHandle& queued);
    void runQueuedHandles() const;
    // Every particle and frame of reference goes, every handle empties.
    void clearAllEffects() const;

    cDumaroQuembra* mEffectSystem = nullptr;
    cFxString<char> mDefinitionNames[kMaxDefinitionFiles];
    int mDefinitionCount = 0;
    bool mUseZBuffer = true;
    std::thread::id mLibraryThread;
    mutable std::mutex mQueueLock;
    mutable std::vector<sQueuedHandle> mQueuedHandles;
    // Levels are torn down on the worker: forgetLevel takes the lock too.
    std::mutex mSteeringLock;
    sSteeringLevels mSteeringNow;
    sSteeringLevels mSteeringLastDrawn;
    // The namespaces whose missing effect was reported (library thread).
    std::vector<cFxString<char>> mReportedNamespaces;
};

// Every level holds one: no state, nothing to do.
class cParticleMngr_fast
{
public:
    cParticleMngr_fast() = default;
    ~cParticleMngr_fast() = default;
};

} // namespace Effects
