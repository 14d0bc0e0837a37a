/*
 * Holds the Lua gamestates of one layer in a fixed array of slots and drives them. Each frame
 * main_update first applies a switch that a gamestate asked for during the previous frame. It then
 * deletes objects marked deleteReady, starts at most one load or unload job on the worker, and
 * updates the current gamestate once it is loaded. Gamestates file requests through the request
 * methods; checkAsyncTasks starts the oldest unload before any load and counts running jobs in
 * mAsyncLoadingCount, which all managers share. The type picks the layer and config file, and the
 * config's initialGamestate is loaded synchronously at start.
 */
#include "game/gamestates/lua_gamestate_manager.h"

#include "game/gamestates/always_on.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/gamestates/lua_gamestate.h"
#include "game/script/script.h"
#include "game/worker/async_work.h"
#include "platform/os/os.h"
#include "services/audio/audio_manager.h"
#include "services/debug/debug_menu.h"

namespace Gamestate
{

std::atomic<int> cLuaGamestateMngr::mAsyncLoadingCount{0};
bool cLuaGamestateMngr::mWaitForJobs = false;

bool cLuaGamestateMngr::mDebug_renderGamestateStatus = false;
bool cLuaGamestateMngr::mDebug_addedToDebugMenu = false;

namespace
{

// The first load blocks start-up; the wait ends as soon as the job does, the
// bound only keeps a check of the job's state now and then.
constexpr int kFirstLoadWaitMs = 100;

// Host and paused types get their own layers; every other type runs on the main layer, and
// configOf below makes the same choice of config file.
eLayer layerOf(eGamestate type)
{
    return type == eGamestate_hostGamestate     ? eLayer_host
           : type == eGamestate_pausedGamestate ? eLayer_paused
                                                : eLayer_main;
}

const char* configOf(eGamestate type)
{
    return type == eGamestate_hostGamestate     ? "@app:Scripts/hostLevelConfig.lua"
           : type == eGamestate_pausedGamestate ? "@app:Scripts/pausedLevelConfig.lua"
                                                : "@app:Scripts/levelConfig.lua";
}

const char* layerName(eLayer layer)
{
    switch (layer)
    {
    case eLayer_alwaysOn:
        return "ALWAYON";
    case eLayer_host:
        return "HOST";
    case eLayer_main:
        return "MAIN";
    case eLayer_paused:
        return "PAUSED";
    default:
        return "UNKNOWN";
    }
}

// Picks the status letter by loading-state index, 0 to 5 in eLoading_created to
// eLoading_deleteReady order; any other value shows '?'.
char loadingLetter(int state)
{
    static const char kLetters[] = "nlRuUd";
    return (state >= 0 && state < 6) ? kLetters[state] : '?';
}

// True from unloading onwards: such an object is not reused, unloaded again or counted as a
// neighbour.
bool isGoneOrGoing(int state)
{
    return state == cLuaGamestate::eLoading_unloading || state == cLuaGamestate::eLoading_unloaded ||
           state == cLuaGamestate::eLoading_deleteReady;
}

} // namespace

cLuaGamestateMngr::cLuaGamestateMngr(cGamestateMngr& manager, eGamestate type)
    : cLuaGamestateMngr(manager, type, layerOf(type), configOf(type))
{
}

cLuaGamestateMngr::cLuaGamestateMngr(cGamestateMngr& manager, eGamestate type, eLayer layer,
                                     cFxString<char> configPath)
    : iGamestate(manager, type, layer, kRenderPasses), mConfigPath(configPath)
{
    // Managers made before the menu has its pages (a run that skips the
    // boot) add nothing, and a later one adds the modifier.
    Debug::cMenuLock lock;
    if (!mDebug_addedToDebugMenu)
        mDebug_addedToDebugMenu = Debug::menuAddModifier(Debug::getMiscPage(), u"Gamestate Debug Render?",
                                                         mDebug_renderGamestateStatus, true) >= 0;
}

cLuaGamestateMngr::~cLuaGamestateMngr()
{
    // Only a loaded gamestate is unloaded, on the calling thread, before its deletion; objects in
    // any other state are deleted as they are.
    for (cLuaGamestate*& slot : mSlots)
    {
        if (slot == nullptr)
            continue;
        if (slot->getLoadingState() == cLuaGamestate::eLoading_loaded)
        {
            // Marked first as a job would find it; on a loaded object this only takes a new
            // request number.
            slot->setUnloadingRequested(true);
            slot->unloadAssets();
            slot->setDeleteReady();
        }
        delete slot;
        slot = nullptr;
    }
    mCurrent = nullptr;
}

cFxString<char> cLuaGamestateMngr::getFirstGamestate() const
{
    // Reads levelConfig.initialGamestate from this layer's config file; a missing field gives an
    // empty name, and loadFirstGamestate then returns false.
    Script::cScript config("level config", mConfigPath);
    cFxString<char> name;
    if (!config.tryReadString("levelConfig", "initialGamestate", name))
        return cFxString<char>();
    return name;
}

bool cLuaGamestateMngr::loadFirstGamestate()
{
    const cFxString<char> name = getFirstGamestate();
    if (name.length() == 0)
        return false;
    // Fails when every slot is taken or the worker refuses the job.
    cLuaGamestate* gamestate = createNewGamestate(name);
    if (gamestate == nullptr || !AsyncWork::begin(async_loadLuaGamestate, gamestate))
        return false;
    // Blocks until the job finishes, checking at least every kFirstLoadWaitMs. This job bypasses
    // checkAsyncTasks, so mAsyncLoadingCount and the loading display are left alone.
    while (AsyncWork::getState(async_loadLuaGamestate) != AsyncWork::eState_finished)
        AsyncWork::waitForJob(kFirstLoadWaitMs);
    // Unlike trySwitchToLuaGamestate, this takes the gamestate even when its script did not load.
    setCurrentGamestate(name);
    if (mCurrent != nullptr)
        mCurrent->onActivated();
    return mCurrent != nullptr;
}

cLuaGamestate* cLuaGamestateMngr::createNewGamestate(cFxString<char> name)
{
    // Takes the first empty slot without checking names; requestNeighbourLoad looks for an
    // existing one first, requestAsyncLoad does not.
    for (cLuaGamestate*& slot : mSlots)
    {
        if (slot == nullptr)
        {
            slot = new cLuaGamestate(*this, name);
            return slot;
        }
    }
    return nullptr;
}

cLuaGamestate* cLuaGamestateMngr::getGamestate(const cFxString<char>& name) const
{
    for (cLuaGamestate* slot : mSlots)
    {
        if (slot != nullptr && slot->getGamestateName() == name)
            return slot;
    }
    return nullptr;
}

cLuaGamestate* cLuaGamestateMngr::getLoadedGamestate(const cFxString<char>& name) const
{
    for (cLuaGamestate* slot : mSlots)
    {
        // Loaded and not marked to unload: the only kind a pending switch may go to.
        if (slot != nullptr && slot->getGamestateName() == name &&
            slot->getLoadingState() == cLuaGamestate::eLoading_loaded && !slot->getUnloadingRequested())
            return slot;
    }
    return nullptr;
}

cLuaGamestate* cLuaGamestateMngr::getLoadingGamestate(const cFxString<char>& name) const
{
    for (cLuaGamestate* slot : mSlots)
    {
        // Created, loading or loaded, and not marked to unload.
        if (slot != nullptr && slot->getGamestateName() == name &&
            slot->getLoadingState() <= cLuaGamestate::eLoading_loaded && !slot->getUnloadingRequested())
            return slot;
    }
    return nullptr;
}

cLuaGamestate* cLuaGamestateMngr::getUsableGamestate(const cFxString<char>& name) const
{
    for (cLuaGamestate* slot : mSlots)
    {
        if (slot != nullptr && slot->getGamestateName() == name && !slot->getUnloadingRequested() &&
            !isGoneOrGoing(slot->getLoadingState()))
            return slot;
    }
    return nullptr;
}

void cLuaGamestateMngr::setCurrentGamestate(cFxString<char> name)
{
    mCurrent = getGamestate(name);
}

// Only records the switch; main_update applies it next frame, if the gamestate is then still
// loaded and not marked to unload. A later call in the same frame replaces the pending name.
bool cLuaGamestateMngr::trySwitchToLuaGamestate(cFxString<char> name)
{
    cLuaGamestate* gamestate = getLoadingGamestate(name);
    if (gamestate == nullptr || gamestate->getLoadingState() != cLuaGamestate::eLoading_loaded)
        return false;
    // A gamestate whose script did not load has no screen to show and no
    // way out (its failure was reported as it loaded): the current one,
    // which still works, stays. It stays loaded for its neighbour or preload
    // request, so that it is not loaded, and reported, again every frame.
    if (!gamestate->getScriptLoaded())
        return false;
    mSwitchPending = true;
    mPendingName = gamestate->getGamestateName();
    return true;
}

void cLuaGamestateMngr::requestNeighbourLoad(cFxString<char> name)
{
    // Already present and usable: only its keep mark is set for this frame. A gamestate first made
    // by a preload keeps mLoadedAsNeighbour false, so flushOldNeighbours never unloads it.
    if (cLuaGamestate* gamestate = getUsableGamestate(name))
    {
        gamestate->setKeepNeighbourAlive(true);
        return;
    }
    // Otherwise a new object is made, even while an older one of the same name is unloading; with
    // every slot taken the request is dropped.
    if (cLuaGamestate* gamestate = createNewGamestate(name))
    {
        gamestate->setLoadingRequested(true);
        gamestate->setLoadedAsNeighbour(true);
        gamestate->setKeepNeighbourAlive(true);
    }
}

// Run right after the current gamestate lists its neighbours: neighbours not listed this frame get
// an unload request, then all keep marks are cleared for the next frame. Listing A and B, then
// only B, gives A its unload request on the frame that lists only B.
void cLuaGamestateMngr::flushOldNeighbours()
{
    for (cLuaGamestate* slot : mSlots)
    {
        // The running gamestate is never unloaded under itself.
        if (slot == nullptr || isCurrent(slot))
            continue;
        if (slot->getLoadedAsNeighbour() && !slot->getKeepNeighbourAlive() &&
            !slot->getUnloadingRequested() && !isGoneOrGoing(slot->getLoadingState()))
            slot->setUnloadingRequested(true);
    }
    for (cLuaGamestate* slot : mSlots)
    {
        if (slot != nullptr)
            slot->setKeepNeighbourAlive(false);
    }
}

void cLuaGamestateMngr::requestAsyncLoad(cFxString<char> name)
{
    if (cLuaGamestate* gamestate = createNewGamestate(name))
        gamestate->setLoadingRequested(true);
}

void cLuaGamestateMngr::requestAsyncUnload(cFxString<char> name)
{
    cLuaGamestate* gamestate = getUsableGamestate(name);
    // A name with no usable gamestate is ignored.
    if (gamestate != nullptr && !isCurrent(gamestate))
        gamestate->setUnloadingRequested(true);
}

void cLuaGamestateMngr::deleteUnloadedGamestates()
{
    for (cLuaGamestate*& slot : mSlots)
    {
        // Freed on the main thread; a deleteReady gamestate that is still current is kept.
        if (slot != nullptr && slot->getLoadingState() == cLuaGamestate::eLoading_deleteReady &&
            !isCurrent(slot))
        {
            delete slot;
            slot = nullptr;
        }
    }
}

void cLuaGamestateMngr::setLoading(bool loading) const
{
    // A dynamic_cast on an empty slot or another type gives null, and then nothing is shown.
    if (auto* alwaysOn = dynamic_cast<cAlwaysOn*>(getGameStateManager().getAlwaysOn()))
        alwaysOn->setLoading(loading);
}

void cLuaGamestateMngr::waitForJobBegun() const
{
    // The job then shares no part of the frame with the main thread (the
    // heaps, the random numbers, the entity and particle managers): it is
    // seen finished by the next frame's check in every run.
    if (mWaitForJobs)
        AsyncWork::waitForJobToEnd();
}

void cLuaGamestateMngr::checkAsyncTasks()
{
    // With mWaitForJobs set, the main thread blocks here until the running job ends.
    if (mWaitForJobs && (mLoadJobRunning || mUnloadJobRunning))
        AsyncWork::waitForJobToEnd();
    // A finished job is retired and the call returns, so the next job starts on a later call.
    if (mLoadJobRunning && AsyncWork::getState(async_loadLuaGamestate) == AsyncWork::eState_finished)
    {
        mLoadJobRunning = false;
        --mAsyncLoadingCount;
        setLoading(false);
        return;
    }
    if (mUnloadJobRunning && AsyncWork::getState(async_unloadLuaGamestate) == AsyncWork::eState_finished)
    {
        mUnloadJobRunning = false;
        --mAsyncLoadingCount;
        setLoading(false);
        return;
    }
    if (!mLoadJobRunning && !mUnloadJobRunning)
    {
        cLuaGamestate* unload = nullptr;
        cLuaGamestate* load = nullptr;
        for (cLuaGamestate* slot : mSlots)
        {
            if (slot == nullptr)
                continue;
            // Chooses the lowest request number among unload requests, leaving out the current
            // gamestate, and among load requests; any unload goes before any load. A load numbered
            // 4 and an unload numbered 7: the unload starts first.
            if (slot->getUnloadingRequested() && !isCurrent(slot) &&
                (unload == nullptr || slot->getRequestNum() < unload->getRequestNum()))
                unload = slot;
            if (slot->getLoadingRequested() &&
                (load == nullptr || slot->getRequestNum() < load->getRequestNum()))
                load = slot;
        }
        if (unload != nullptr)
        {
            // If refused, the request stays set and is tried again on the next call.
            if (AsyncWork::tryBegin(async_unloadLuaGamestate, unload))
            {
                mUnloadJobRunning = true;
                ++mAsyncLoadingCount;
                setLoading(true);
                waitForJobBegun();
            }
        }
        else if (load != nullptr)
        {
            // Cleared before the job can start, so an unload requested from now on takes the path
            // loadAssets checks instead of marking the object deleteReady under a running job;
            // restored if the worker refuses.
            load->setLoadingRequested(false);
            if (AsyncWork::tryBegin(async_loadLuaGamestate, load))
            {
                mLoadJobRunning = true;
                ++mAsyncLoadingCount;
                setLoading(true);
                waitForJobBegun();
            }
            else
            {
                load->setLoadingRequested(true);
            }
        }
        return;
    }
    // The worker gets the processor while the main thread waits.
    OSSleepTicks(OSMillisecondsToTicks(mWaitMs));
}

void cLuaGamestateMngr::async_loadLuaGamestate(void* gamestate)
{
    auto* self = static_cast<cLuaGamestate*>(gamestate);
    Audio::cAudioManager::update(0.0f);
    self->setLoadingRequested(false);
    self->loadAssets();
}

void cLuaGamestateMngr::async_unloadLuaGamestate(void* gamestate)
{
    auto* self = static_cast<cLuaGamestate*>(gamestate);
    Audio::cAudioManager::update(0.0f);
    // Unloaded, then the request is cleared, then deleteReady is set; the main thread frees the
    // object on its next main_update.
    self->unloadAssets();
    self->setUnloadingRequested(false);
    self->setDeleteReady();
}

eGamestate cLuaGamestateMngr::main_update(float simTime, float dt)
{
    // Applied before anything else, so the new gamestate gets onActivated and its first update in
    // the same frame; if it has meanwhile gone or been marked to unload, the old one stays.
    if (mSwitchPending)
    {
        mSwitchPending = false;
        if (cLuaGamestate* next = getLoadedGamestate(mPendingName))
        {
            mCurrent = next;
            mCurrent->onActivated();
        }
    }
    // Deletes, then schedules, then updates: requests made during this update are scheduled next
    // frame.
    deleteUnloadedGamestates();
    checkAsyncTasks();
    if (mCurrent != nullptr && mCurrent->getLoadingState() == cLuaGamestate::eLoading_loaded)
        mCurrent->update(simTime, dt);
    // Always returns its own type; this manager never names another gamestate to switch to.
    return getType();
}

void cLuaGamestateMngr::main_render(eRenderPass pass)
{
    if (pass == eRenderPass_debug)
    {
        if (!mDebug_renderGamestateStatus)
            return;
        // Each layer's column starts 230 units right of the previous one, at x 10 for layer 1:
        // layer 3 draws at x 470.
        const float x = 10.0f + 230.0f * float(getLayer() - 1);
        float y = -25.0f;
        Debug::renderText(cFxString<char16_t>(layerName(getLayer())), cFxVector2(x, y));
        for (const cLuaGamestate* slot : mSlots)
        {
            y += 16.0f;
            if (slot == nullptr)
            {
                // An empty slot shows as "0", so each row stays at its slot's position.
                Debug::renderText(cFxString<char16_t>("0"), cFxVector2(x, y));
                continue;
            }
            // Row: name, loading letter, load and unload request flags as T or f, then the request
            // number.
            const cFxString<char> line = cFxString<char>::format(
                "%s (%c%c%c) %d", slot->getGamestateName().getCStr(), loadingLetter(slot->getLoadingState()),
                slot->getLoadingRequested() ? 'T' : 'f', slot->getUnloadingRequested() ? 'T' : 'f',
                slot->getRequestNum());
            Debug::renderText(cFxString<char16_t>(line), cFxVector2(x, y));
        }
        return;
    }
    if (mCurrent != nullptr && mCurrent->getLoadingState() == cLuaGamestate::eLoading_loaded)
        mCurrent->render(pass);
}

void cLuaGamestateMngr::requestSkipGame()
{
    // Counted even when no loaded gamestate is there to pass it to.
    ++mSkipRequests;
    if (mCurrent != nullptr && mCurrent->getLoadingState() == cLuaGamestate::eLoading_loaded)
        mCurrent->requestSkipGame();
}

} // namespace Gamestate
