/*
 * Owns the one effect system of the run: the constructor builds it from the settings script,
 * update and render drive it, and emitters start effects through createParticleEmitter. Everything
 * that touches the library runs on the thread that built the manager; releaseHandle from another
 * thread queues the handle, and runQueuedHandles finishes it at the next update, clear or
 * teardown. steer, endSteeringFrame and forgetLevel keep two lock-guarded records of levels (this
 * frame's and the last drawn), and a level found in neither clears every effect. The destructor
 * withdraws the manager from emitters before it finishes the queue and frees the system.
 */
#include "entities/effects/particle_manager.h"

#include <algorithm>
#include <new>

extern "C"
{
#include "lua.h"
}

#include "entities/effects/particle_emitter.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"
#include "foundation/memory/memory_config.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"
#include "platform/os/report.h"
#include "render/viewports/view_port.h"
#include "services/graphics/graphics_2d.h"

namespace Effects
{

namespace
{
const char kSettingsScript[] = "@app:Scripts/Effects/quembraParticles.lua";
// Stands in the steering record for a level that has gone: no level is it.
const char kGoneLevel = 0;

// Each "filename" string of the entries of the global table `list`, keyed by
// name or by position (a path of the script host would take a position for
// a string key and miss it).
template <class tEach> void forEachFilename(Script::cScript& script, const char* list, tEach each)
{
    // Whatever the entries hold, the stack is put back to this height at the end.
    lua_State* L = script.getLuaState();
    const int top = lua_gettop(L);
    lua_getglobal(L, list);
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        // Only the value is popped each pass; the key is left untouched for lua_next, so it is
        // never converted by lua_tostring.
        while (lua_next(L, -2) != 0)
        {
            cFxString<char> name;
            if (lua_istable(L, -1))
            {
                lua_getfield(L, -1, "filename");
                // Only a real string counts: a number filename is skipped rather than converted,
                // and entries that are not tables or have an empty name are skipped too.
                if (lua_type(L, -1) == LUA_TSTRING)
                    name = lua_tostring(L, -1);
                lua_pop(L, 1);
                if (name.length() > 0)
                    each(name);
            }
            lua_pop(L, 1);
        }
    }
    lua_settop(L, top);
}
} // namespace

cDumaroQuembra::cDumaroQuembra(int heapSize, cFxString<char> particleSetRoot, cFxString<char> meshRoot)
    : cQuembraEffectSystem(heapSize, true), mParticleSetDirectoryRoot(particleSetRoot),
      mMeshDirectoryRoot(meshRoot)
{
}

cDumaroQuembra::~cDumaroQuembra()
{
    CParticleInterface::Shutdown();
}

const char* cDumaroQuembra::GetParticleSetDirectoryRoot()
{
    return mParticleSetDirectoryRoot.length() > 0 ? mParticleSetDirectoryRoot.getCStr() : "";
}

const char* cDumaroQuembra::GetMeshDirectoryRoot()
{
    return mMeshDirectoryRoot.length() > 0 ? mMeshDirectoryRoot.getCStr() : "";
}

// The building thread becomes the library thread that isLibraryThread and releaseHandle test
// against.
cParticleMngr_quembra::cParticleMngr_quembra() : mLibraryThread(std::this_thread::get_id())
{
    Script::cScript script("quembra particles", kSettingsScript);
    const cFxString<char> setRoot = script.readString("quembraSettings", "particleSetDirectoryRoot");
    const cFxString<char> meshRoot = script.readString("quembraSettings", "meshDirectoryRoot");

    // The system lives in a 16-aligned block of the main heap made with placement new, so the
    // destructor must call the destructor by hand and free the block with the same size.
    void* block = gHcMainMemory->allocAligned(static_cast<int>(sizeof(cDumaroQuembra)), 16);
    if (block == nullptr)
        cDebugStream::stopMsg("Effects::cParticleMngr_quembra: no memory for the effect system");
    mEffectSystem = new (block) cDumaroQuembra(kHeapSize, setRoot, meshRoot);
    if (!mEffectSystem->create() || !mEffectSystem->Init(nullptr))
        cDebugStream::stopMsg("Effects::cParticleMngr_quembra: no memory to start the particle system");
    mEffectSystem->mbSortedRendering = false;

    // Texture groups go to Mem::quembra when that heap exists, else to the main heap.
    cFxMemoryHeap* heap = Mem::quembra != nullptr ? Mem::quembra : static_cast<cFxMemoryHeap*>(gHcMainMemory);
    forEachFilename(script, "textureMap", [heap](const cFxString<char>& name) {
        // The manager keeps its groups for the whole run.
        Graphics::loadTexGroup(name, *heap);
    });
    forEachFilename(script, "parFiles", [this](const cFxString<char>& name) { loadDefinitionFile(name); });

    // Registered last, so emitters only see a manager whose system and definition files are
    // loaded.
    Entity::cLuaParticleEmitter::setParticleMngr(this);
}

cParticleMngr_quembra::~cParticleMngr_quembra()
{
    // Withdrawn first so no emitter starts an effect while the system is being torn down.
    Entity::cLuaParticleEmitter::setParticleMngr(nullptr);
    // Queued handles are finished while the system they belong to still exists.
    runQueuedHandles();
    mEffectSystem->~cDumaroQuembra();
    gHcMainMemory->freeAligned(mEffectSystem, static_cast<int>(sizeof(cDumaroQuembra)));
    mEffectSystem = nullptr;
    // The handles still registered lived in the system's heap, which is gone.
    CValidatedFoR::mFirst = nullptr;
}

bool cParticleMngr_quembra::hasDefinitionFile(cFxString<char> name) const
{
    for (int i = 0; i < mDefinitionCount; ++i)
    {
        if (mDefinitionNames[i] == name)
            return true;
    }
    return false;
}

void cParticleMngr_quembra::loadDefinitionFile(cFxString<char> name)
{
    if (hasDefinitionFile(name))
        return;
    if (mDefinitionCount == kMaxDefinitionFiles)
    {
        FxReportError("particle definition file \"%s.par\" not loaded: the particle manager holds %d files",
                      name.getCStr(), kMaxDefinitionFiles);
        return;
    }
    // The name is recorded before LoadAll and its result is not checked, so a file that fails to
    // load still takes one of the 20 places and is never tried again; "sparks" loads "sparks.par".
    mDefinitionNames[mDefinitionCount++] = name;
    const cFxString<char> file = name + ".par";
    mEffectSystem->LoadAll(file.getCStr(), true);
}

void cParticleMngr_quembra::update(float timeStep) const
{
    runQueuedHandles();
    // A zero or negative step advances nothing, yet queued handles are still finished.
    if (timeStep > 0.0f)
        mEffectSystem->Process(1.0f, timeStep);
}

void cParticleMngr_quembra::render() const
{
    if (gHcMainViewPort != nullptr)
    {
        const cFxMatrix4x4& camera = gHcMainViewPort->mCameraMatrix;
        // The camera's position is its translation, elements 12 to 14, as a point with w 1.
        const cFxVector4 position(camera.m[12], camera.m[13], camera.m[14], 1.0f);
        mEffectSystem->setCameraOrientationAndPosition(camera, position);
    }
    mEffectSystem->DoInterpolation();
    mEffectSystem->setZTestType(mUseZBuffer ? HC_ZTEST_DEFAULT : HC_ZTEST_ALWAYS);
    mEffectSystem->Render();
}

CParticle* cParticleMngr_quembra::createParticleEmitter(cFxString<char> ns, cFxString<char> name,
                                                        CValidatedFoR& handle, cFxVector4& position,
                                                        cFxVector4& direction)
{
    CParticleDescriptor* descriptor = mEffectSystem->GetPD(ns.getCStr(), name.getCStr());
    // The warning fires once per namespace: a second missing effect in an already reported
    // namespace says nothing.
    if (descriptor == nullptr &&
        std::find(mReportedNamespaces.begin(), mReportedNamespaces.end(), ns) == mReportedNamespaces.end())
    {
        mReportedNamespaces.push_back(ns);
        FxReportWarning("Effect \"%s::%s\" shows nothing: no particle set loaded holds it",
                        OSHostQuoteControls(ns.getCStr()).c_str(),
                        OSHostQuoteControls(name.getCStr()).c_str());
    }
    CParticle* root = mEffectSystem->AddParticle(descriptor, &handle, SPSBaseVector::ZERO_PSVECTOR, false, false,
                                                 nullptr);
    mEffectSystem->setFoRDirection(handle, direction);
    mEffectSystem->setFoRPos(&handle, &position);
    return root;
}

bool cParticleMngr_quembra::sSteeringLevels::has(const void* level) const
{
    for (int i = 0; i < mCount; ++i)
    {
        if (mLevels[i] == level)
            return true;
    }
    return false;
}

void cParticleMngr_quembra::sSteeringLevels::add(const void* level)
{
    // A level already recorded is not added twice, and a fifth distinct level is dropped, so it is
    // never found by has and takes the system over each time it steers.
    if (!has(level) && mCount < kMaxSteeringLevels)
        mLevels[mCount++] = level;
}

void cParticleMngr_quembra::steer(const Entity::iLevelContext* level)
{
    if (level == nullptr)
        return;
    bool takeOver = false;
    {
        const std::lock_guard<std::mutex> hold(mSteeringLock);
        // Take-over needs a non-empty record that lacks this level. Example: A steered the last
        // drawn frame and B steers now, so the last-drawn record is emptied, B joins this frame's,
        // and every effect is cleared. The very first steer, with both records empty, clears
        // nothing.
        takeOver = (mSteeringNow.mCount > 0 || mSteeringLastDrawn.mCount > 0) && !mSteeringNow.has(level) &&
                   !mSteeringLastDrawn.has(level);
        if (takeOver)
            mSteeringLastDrawn = sSteeringLevels();
        mSteeringNow.add(level);
    }
    // Cleared outside the lock, since clearing runs queued handles and the library.
    if (takeOver)
        clearAllEffects();
}

void cParticleMngr_quembra::endSteeringFrame()
{
    const std::lock_guard<std::mutex> hold(mSteeringLock);
    // A frame drawn while no level steered (a paused game) keeps the record.
    if (mSteeringNow.mCount == 0)
        return;
    // This frame's levels become the last drawn, and a fresh record starts for the next frame.
    mSteeringLastDrawn = mSteeringNow;
    mSteeringNow = sSteeringLevels();
}

void cParticleMngr_quembra::forgetLevel(const Entity::iLevelContext* level)
{
    const std::lock_guard<std::mutex> hold(mSteeringLock);
    for (sSteeringLevels* record : {&mSteeringNow, &mSteeringLastDrawn})
    {
        for (int i = 0; i < record->mCount; ++i)
        {
            if (record->mLevels[i] == level)
                record->mLevels[i] = &kGoneLevel;
        }
    }
}

void cParticleMngr_quembra::clearAllEffects() const
{
    // Queued handles are finished before every particle goes.
    runQueuedHandles();
    PARTICLE_MANAGER.ClearAllParticles();
}

void cParticleMngr_quembra::releaseHandle(CValidatedFoR* handle, bool kill)
{
    if (handle == nullptr)
        return;
    // On the library thread the handle is finished at once and never waits in the queue.
    if (isLibraryThread())
    {
        finishHandle({handle, kill});
        return;
    }
    const std::lock_guard<std::mutex> hold(mQueueLock);
    mQueuedHandles.push_back({handle, kill});
}

void cParticleMngr_quembra::finishHandle(const sQueuedHandle& queued)
{
    // The kill happens only when asked and the effect still has a key particle; the handle is
    // deleted either way.
    if (queued.mKill && queued.mHandle->GetKeyParticle() != nullptr)
        queued.mHandle->Kill(eFoRDeathImmediate);
    delete queued.mHandle;
}

void cParticleMngr_quembra::runQueuedHandles() const
{
    std::vector<sQueuedHandle> queued;
    {
        const std::lock_guard<std::mutex> hold(mQueueLock);
        // The queue is swapped out under the lock and worked outside it, so other threads can keep
        // queueing; handles queued meanwhile wait for the next run.
        queued.swap(mQueuedHandles);
    }
    for (const sQueuedHandle& entry : queued)
        finishHandle(entry);
}

} // namespace Effects
