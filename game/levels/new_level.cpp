/*
 * Runs a level: it builds the entity lists its script describes, loads their assets, updates them
 * each frame in update-priority order and renders them in render-priority order, either into a
 * render-to-texture entity or to the screen. One sNewLevelGlobals holds a bucket per priority; it
 * is emptied and refilled before the update and before each render set, so its content holds only
 * for that pass. The constructor points the script API hooks, the global Lua functions and the
 * audio manager's reverb listener at this level. Update makes the level the audio manager's
 * current one, and the destructor clears that only while it still is.
 */
#include "game/levels/new_level.h"

#include "entities/audio/audio_entities.h"
#include "entities/factory.h"
#include "entities/lua/lua_entity.h"
#include "entities/models/basic_model_coll.h"
#include "entities/screen/render_to_texture.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "foundation/files/path.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/dormant_screens.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/heap_table.h"
#include "game/levels/session_mngr.h"
#include "game/script/script.h"
#include "game/script/script_value_debug_page.h"
#include "scriptapi/script_api.h"
#include "services/audio/audio_manager.h"
#include "services/debug/debug_menu.h"
#include "services/input/input_manager.h"
#include "services/refcount/ref_count.h"

namespace Level
{

namespace
{
// The four-remote controller set is selected again on the first level update
// of the run only.
bool gFirstUpdateDone = false;
// Prefix of the script tables that hold each list's flags; update and isListRendered append the
// list's name to it.
const cFxString<char> kListTables("g_entityLists/");

// What the script API's functions ask of a level, its always-on state and
// its session manager.
// The audio manager's notice of a newly applied reverb: the level's other
// global reverb entities step down.
void deactivateOtherReverbs(cNewLevel& level, const cFxString<char>& name)
{
    // A level with no audio list has no owner, and the notice is then ignored.
    if (const Entity::iEntityOwner* owner = level.getAudioEntityListOwner())
        Entity::deactivateOtherGlobalReverbs(*owner, name);
}

// The first two hooks give the level as the entities' level context and fill factory data as
// createCppEntities does; the others forward to the always-on state and the session manager.
const Lua::sGameHooks kScriptApiHooks{
    [](cNewLevel& level) -> Entity::iLevelContext* { return &level; },
    [](cNewLevel& level, Entity::sFactoryData& data) {
        // This reads the lighting entity the level holds now, whereas createCppEntities fills its
        // data just after clearing it, so there the entry is always null.
        data.mLightingMngr = level.getLightingMngr();
        data.mLightingMngrEnt = level.getLightingMngrEnt();
        data.mParticleMngr = level.getAlwaysOnGamestate().getParticleMngr();
        data.mAlwaysOn = &level.getAlwaysOnGamestate();
        data.mSessionMngr = &level.getSessionMngr();
        data.mAudioManager = Audio::cAudioManager::get();
        data.mLevel = &level;
    },
    [](Gamestate::cAlwaysOn& alwaysOn) { alwaysOn.lockHomeMenu(); },
    [](Gamestate::cAlwaysOn& alwaysOn) { alwaysOn.unlockHomeMenu(); },
    [](const Gamestate::cAlwaysOn& alwaysOn) { return alwaysOn.getUseCompiledLua(); },
    [](Session::cSessionMngr& session) { session.saveNow(); },
    [](Gamestate::cAlwaysOn& alwaysOn, int count) { alwaysOn.setAutoRunCount(count); },
    [](const Gamestate::cAlwaysOn& alwaysOn) { return alwaysOn.getAutoRunCount(); },
    [](Gamestate::cAlwaysOn& alwaysOn, int count) { alwaysOn.setAutoRunPlayerCount(count); },
    [](const Gamestate::cAlwaysOn& alwaysOn) { return alwaysOn.getAutoRunPlayerCount(); },
    [](Gamestate::cAlwaysOn& alwaysOn, float factor) { alwaysOn.setTimerMultiplier(factor); },
    [](const Gamestate::cAlwaysOn& alwaysOn) { return alwaysOn.getTimerMultiplier(); },
};
} // namespace

// Debug switches shared by every level; the menu modifier writes mDebug_isToOutputRenderOrder
// directly.
bool cNewLevel::mDebug_isToOutputRenderOrder = false;
bool cNewLevel::mDebug_isToOutputLuaUpdateOrder = false;
// Set once the folder exists, so later levels do not add it again; a negative folder index leaves
// it false, and the next level tries again.
bool cNewLevel::mDebug_addedToDebugMenu = false;
bool cNewLevel::mDebug_renderOrderThisFrame = false;

namespace
{
// Buckets come from the Undecided heap; host pointers make them twice the
// console's size.
constexpr int kBucketBytes = int(sizeof(Entity::iEntity*)) * sEntPriorityColl::kCapacity;
} // namespace

sEntPriorityColl::sEntPriorityColl()
{
    // Without the Undecided heap, the bucket comes from the global array new; the destructor
    // chooses how to release it by testing the same pointer.
    void* block =
        Mem::undecided != nullptr ? Mem::undecided->alloc(kBucketBytes) : ::operator new[](kBucketBytes);
    mEnts = static_cast<Entity::iEntity**>(block);
    // A bucket the heap could not give holds nothing rather than failing.
    mCapacity = mEnts != nullptr ? kCapacity : 0;
}

sEntPriorityColl::~sEntPriorityColl()
{
    if (mEnts == nullptr)
        return;
    if (Mem::undecided != nullptr)
        Mem::undecided->free(mEnts, kBucketBytes);
    else
        ::operator delete[](mEnts);
}

void sEntPriorityColl::addEnt(Entity::iEntity& entity)
{
    // A full bucket silently drops further entities, which are then neither updated nor rendered
    // in this pass.
    if (mCount < mCapacity)
        mEnts[mCount++] = &entity;
}

void sNewLevelGlobals::reset()
{
    // Only the counts are cleared; the blocks stay allocated for the next pass.
    for (sEntPriorityColl& bucket : mBuckets)
        bucket.mCount = 0;
}

void sNewLevelGlobals::add(Entity::iEntity& entity, int priority)
{
    // A priority outside 0 to kPriorities - 1 is dropped, so that entity is skipped by the pass.
    if (priority >= 0 && priority < kPriorities)
        mBuckets[priority].addEnt(entity);
}

// The level's own owner is made with kOwnCapacity on the session's entity manager; mGlobals is
// owned here and deleted by the destructor.
cNewLevel::cNewLevel(Session::cSessionMngr& session, Gamestate::cAlwaysOn& alwaysOn, Script::cScript* script)
    : Entity::iEntityOwner(*session.getEntityMngr(), kOwnCapacity, "newLevel"), mSession(session),
      mAlwaysOn(alwaysOn), mScript(script), mGlobals(new sNewLevelGlobals())
{
    debug_addEntsToDebugMenu();
    {
        // Levels are built on the worker while the main thread registers
        // its own items.
        Debug::cMenuLock lock;
        if (!mDebug_addedToDebugMenu)
        {
            const int folder = Debug::menuAddFolder(Debug::getLuaPage(), u"Cpp side", true);
            Debug::menuAddModifier(folder, u"output render order", mDebug_isToOutputRenderOrder, true);
            mDebug_addedToDebugMenu = folder >= 0;
        }
    }
    // Selected at every level creation; update selects the set once more on the run's first
    // update.
    cInputManager::changeInputController(kFourRemotes);
    // The hooks are a file-level constant, so the pointer stays valid after this level is gone.
    Lua::setGameHooks(&kScriptApiHooks);
    // The six objects of luaGlobalFunctions_init2; a program without the
    // explore state or the particle manager leaves those null.
    auto* explore = static_cast<Gamestate::cExplore*>(alwaysOn.getGameStateManager().getExplore());
    Lua::luaGlobalFunctions_init_base(nullptr, mScript, alwaysOn.getParticleMngr(), &alwaysOn, explore, &session,
                                      this);
    // A plain function with no level of its own: it acts on whatever level the notice hands it.
    Audio::cAudioManager::setReverbChangeListener(deactivateOtherReverbs);
    // The audio manager follows the level that updates (update below): a
    // level built on the worker next door must not hand it a script the
    // worker is still running.
}

cNewLevel::~cNewLevel()
{
    // A loaded level lets reference-counted resources unload again before its lists go, undoing
    // what loadLevel set after the load.
    if (mLevelPath.length() > 0)
    {
        RefCount::debug_setCanUnload(true);
        mLevelPath = "";
    }
    // The model contexts are released before the lists that hold the models are destroyed.
    Entity::cLuaBasicModelColl::deinitContexts(*this);
    destroyLists(mLists, mListCount);
    destroyLists(mR2tLists, mR2tCount);
    // Cleared only while this level is still the audio manager's current one, so destroying a
    // level that never updated leaves another level's setting alone.
    if (Audio::cAudioManager::getCurrentLevel() == this)
    {
        Audio::cAudioManager::setCurrentLevel(nullptr);
        Audio::cAudioManager::setScript(nullptr);
    }
    delete mGlobals;
}

// Each entity unloads its assets before it is destroyed; then the owner is deleted and its slot
// nulled, and count ends at zero so the array can be refilled.
void cNewLevel::destroyLists(Entity::iEntityOwner** owners, int& count)
{
    for (int i = 0; i < count; ++i)
    {
        Entity::iEntityOwner* owner = owners[i];
        // Destroying the entity under the cursor only nulls its entry.
        Entity::cIterator it(*owner);
        while (it.next())
        {
            (*it)->unloadAssets();
            (*it)->destroy();
        }
        delete owner;
        owners[i] = nullptr;
    }
    count = 0;
}

void cNewLevel::loadLevel(cFxString<char> path)
{
    // A second load first undoes the previous one as the destructor does, except for the lists,
    // which createCppEntities replaces.
    if (mLevelPath.length() > 0)
    {
        RefCount::debug_setCanUnload(true);
        mLevelPath = "";
        Entity::cLuaBasicModelColl::deinitContexts(*this);
    }
    cFxFile::sAttrs attributes;
    // The attributes are checked only when doFile failed, and the error is reported only when the
    // file is also not found; either way the lists are still built from whatever tables the script
    // holds.
    if (!mScript->doFile(path) && !cFxFile::getAttrs(cFxPath(path), attributes))
    {
        // The script host leaves a missing file to its caller; one that did
        // not compile or run has been reported with Lua's message.
        FxReportError("Level script \"%s\" cannot be opened (not on the disc)", path.getCStr());
    }
    createCppEntities();
    // Only the main set loads assets here; the render-to-texture lists are not walked.
    for (int i = 0; i < mListCount; ++i)
    {
        Entity::cIterator it(*mLists[i]);
        while (it.next())
        {
            // Every factory row names a heap; one the heap table could not
            // make is null, and the load goes to the main heap instead.
            cFxMemoryHeap* heap = (*it)->getAssetHeap();
            (*it)->loadAssets(heap != nullptr ? *heap : *static_cast<cFxMemoryHeap*>(gHcMainMemory));
        }
    }
    // Kept only after the load, so a non-empty path marks a loaded level for the next load and for
    // the destructor.
    mLevelPath = path;
    // A full collection once the entities exist; then the model contexts are built and unloading
    // is forbidden until the level is unloaded.
    mScript->debug_luaFullGarbageCollect();
    Entity::cLuaBasicModelColl::initContexts(*this);
    RefCount::debug_setCanUnload(false);
}

void cNewLevel::createCppEntities()
{
    destroyLists(mLists, mListCount);
    destroyLists(mR2tLists, mR2tCount);
    // -1 means there is no list of that name; createListOfEntLists sets them when it meets g_level
    // and g_audio.
    mLevelList = -1;
    mAudioList = -1;
    // The lighting entity went with the lists.
    mLightingMngrEnt = nullptr;
    Entity::sFactoryData data;
    data.mLightingMngr = mLightingMngr;
    data.mLightingMngrEnt = mLightingMngrEnt;
    data.mParticleMngr = mAlwaysOn.getParticleMngr();
    data.mAlwaysOn = &mAlwaysOn;
    data.mSessionMngr = &mSession;
    data.mAudioManager = Audio::cAudioManager::get();
    data.mLevel = this;
    // Only the main set records the indices of g_level and g_audio; the render-to-texture set does
    // not.
    createListOfEntLists("g_entityListsCreationOrder", mListCount, mLists, mRenderTargets, true, data);
    createListOfEntLists("g_r2tEntityListsCreationOrder", mR2tCount, mR2tLists, mR2tRenderTargets, false,
                         data);
}

void cNewLevel::createListOfEntLists(const char* table, int& count, Entity::iEntityOwner** owners,
                                     cFxString<char>* targets, bool isMainSet, Entity::sFactoryData& data)
{
    // The count is zero when the table is missing and rises as each owner is made, so destroyLists
    // frees only owners that exist.
    count = 0;
    if (!mScript->isExistingTable(table))
        return;
    int wanted = mScript->getChildCount(table);
    // Entries past kMaxLists are ignored, which keeps the fixed arrays in range.
    if (wanted > kMaxLists)
        wanted = kMaxLists;
    for (int i = 0; i < wanted; ++i)
    {
        // Entries are addressed as table/[i], for example g_entityListsCreationOrder/[0] for the
        // first.
        const cFxString<char> entry = cFxString<char>::format("%s/[%d]", table, i);
        const cFxString<char> listName = mScript->readString(entry, "name");
        const int capacity = mScript->readInt(entry, "maxEntities");
        cFxString<char> target;
        // A list without rt2Target gets an empty target, and render draws it to the screen.
        if (!mScript->tryReadString(entry, "rt2Target", target))
            target = "";
        targets[i] = target;
        owners[i] = new Entity::iEntityOwner(*mSession.getEntityMngr(), capacity, listName);
        count = i + 1;
        Entity::luaFactory_createAllEntitiesInTable(*owners[i], *mScript, listName, &data);
        // When two lists share a name, the later one wins.
        if (isMainSet && listName == "g_level")
            mLevelList = i;
        if (isMainSet && listName == "g_audio")
            mAudioList = i;
    }
}

Entity::iEntityOwner* cNewLevel::getEntityOwner(int i) const
{
    // An out-of-range index gives null.
    return (i >= 0 && i < mListCount) ? mLists[i] : nullptr;
}

Entity::iEntityOwner* cNewLevel::getEntityOwner(cFxString<char> name) const
{
    // A linear search that returns the first list with that name, or null.
    for (int i = 0; i < mListCount; ++i)
    {
        if (mLists[i]->getName() == name)
            return mLists[i];
    }
    return nullptr;
}

Entity::iEntityOwner* cNewLevel::getR2tEntityOwner(int i) const
{
    return (i >= 0 && i < mR2tCount) ? mR2tLists[i] : nullptr;
}

void cNewLevel::update(float simTime, float dt)
{
    // The level that updates becomes the audio manager's current level and hands over its script.
    if (Audio::cAudioManager::getCurrentLevel() != this)
    {
        Audio::cAudioManager::setCurrentLevel(this);
        Audio::cAudioManager::setScript(mScript);
    }
    // The Lua side runs first: the global functions update, then the script's updateEntities with
    // dt, then a small incremental collection step.
    Lua::luaGlobalFunctions_update(mScript->getLuaState());
    mScript->callFunction("updateEntities", "fb", double(dt), 0);
    mScript->debug_luaIncrementalGarbageCollect(1, 50);

    mGlobals->reset();
    for (int i = 0; i < mListCount; ++i)
    {
        // active starts at true, the default for a list whose isActive flag tryReadBool does not
        // read.
        bool active = true;
        mScript->tryReadBool(kListTables + mLists[i]->getName(), "isActive", active);
        if (!active)
            continue;
        Entity::cIterator it(*mLists[i]);
        while (it.next())
            mGlobals->add(**it, (*it)->getUpdatePriority());
    }
    // Buckets run from priority 0 upward; within a bucket, entities run in list order and then in
    // iteration order.
    for (const sEntPriorityColl& bucket : mGlobals->mBuckets)
    {
        for (int e = 0; e < bucket.mCount; ++e)
            bucket.mEnts[e]->update(simTime, dt);
    }

    if (!gFirstUpdateDone)
    {
        gFirstUpdateDone = true;
        cInputManager::changeInputController(kFourRemotes);
    }
    // The script's view of the input is synced after the entities have updated.
    cInputManager::syncLuaInputManager(*mScript);
    Entity::debug_markLastEntity();
}

bool cNewLevel::isListRendered(const Entity::iEntityOwner& list) const
{
    const cFxString<char> table = kListTables + list.getName();
    bool rendered = true;
    // isRendered decides when it is present; otherwise the list's isActive decides, and the
    // default of true stands when neither is read.
    if (!mScript->tryReadBool(table, "isRendered", rendered))
        mScript->tryReadBool(table, "isActive", rendered);
    return rendered;
}

void cNewLevel::render(Gamestate::eRenderPass pass)
{
    // Each list with a target is rendered alone into the entity of that name in its own list;
    // dynamic_cast gives null when that entity is not a render-to-texture entity, and the list is
    // then drawn with no begin or end.
    for (int i = 0; i < mListCount; ++i)
    {
        if (mRenderTargets[i].length() == 0)
            continue;
        auto* target =
            dynamic_cast<Entity::cRenderToTextureEntity*>(mLists[i]->contains(mRenderTargets[i].getCStr()));
        renderEntList(pass, &mLists[i], 1, target);
    }
    // The remaining lists are rendered together, so their priorities interleave; there can be no
    // more than kMaxLists of them, as mListCount is capped there.
    Entity::iEntityOwner* screenLists[kMaxLists];
    int screenCount = 0;
    for (int i = 0; i < mListCount; ++i)
    {
        if (mRenderTargets[i].length() == 0)
            screenLists[screenCount++] = mLists[i];
    }
    renderEntList(pass, screenLists, screenCount, nullptr);
}

void cNewLevel::renderEntList(Gamestate::eRenderPass pass, Entity::iEntityOwner** lists, int count,
                              Entity::cRenderToTextureEntity* target)
{
    // Only the Lua gamestates pass draws; every other pass returns before the buckets are touched.
    if (pass != Gamestate::eRenderPass_luaGamestates)
        return;
    // Reuses the buckets from the update, refilled here by render priority.
    mGlobals->reset();
    for (int i = 0; i < count; ++i)
    {
        if (!isListRendered(*lists[i]))
            continue;
        Entity::cIterator it(*lists[i]);
        while (it.next())
            mGlobals->add(**it, (*it)->getRenderPriority());
    }
    if (target != nullptr)
        target->begin();
    for (int priority = 0; priority < sNewLevelGlobals::kPriorities; ++priority)
    {
        const sEntPriorityColl& bucket = mGlobals->mBuckets[priority];
        // Per-bucket timing: the first kMaxTimes entities keep their own ticks, and the sum covers
        // every entity, with zero for those that are not drawn.
        mGlobals->mTimeSum = 0;
        for (int e = 0; e < bucket.mCount; ++e)
        {
            OSTick ticks = 0;
            if (bucket.mEnts[e]->getIsToBeRendered())
            {
                const OSTick start = OSGetTick();
                bucket.mEnts[e]->render();
                ticks = OSGetTick() - start;
            }
            if (e < sNewLevelGlobals::kMaxTimes)
                mGlobals->mTimes[e] = ticks;
            mGlobals->mTimeSum += ticks;
        }
        // Printed inside the loop, while this bucket's times are still held.
        if (mDebug_renderOrderThisFrame)
            debug_outputRenderOrder(priority);
    }
    if (target != nullptr)
        target->end();
}

void cNewLevel::debug_outputRenderOrder(int priority) const
{
    const sEntPriorityColl& bucket = mGlobals->mBuckets[priority];
    cDebugStream::outputString("cNewLevel::render - renderPriority %d\n", priority);
    for (int e = 0; e < bucket.mCount; ++e)
    {
        const Entity::iEntity& entity = *bucket.mEnts[e];
        const cFxString<char> type = mScript->readString(entity.getFullName(), "type");
        cDebugStream::outputString("    %d, %15s, %15s, %s", priority, type.getCStr(),
                                   entity.debug_getLuaCppType().getCStr(), entity.getFullName().getCStr());
        const OSTick ticks = e < sNewLevelGlobals::kMaxTimes ? mGlobals->mTimes[e] : 0;
        // The entity's share of its bucket's time, for example 25 of 100 ticks gives 25.00%; a
        // zero sum gives 0.
        const float share = mGlobals->mTimeSum > 0 ? 100.0f * float(ticks) / float(mGlobals->mTimeSum) : 0.0f;
        cDebugStream::outputString(", %d, %3.2f%%\n", int(ticks), double(share));
    }
}

void cNewLevel::debug_postAllNewLevelUpdates()
{
    // Cleared after the updates, the request still reaches this frame's
    // renders, and only theirs: one setting gives one dump.
    mDebug_renderOrderThisFrame = mDebug_isToOutputRenderOrder;
    mDebug_isToOutputRenderOrder = false;
    // Any Lua update order request is cleared here as well.
    mDebug_isToOutputLuaUpdateOrder = false;
}

} // namespace Level
