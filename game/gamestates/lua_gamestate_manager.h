// The gamestate of a scripted layer: keeps up to 20 named Lua gamestates,
// forwards the frame to the current one, and loads and unloads the others on
// the worker, one job at a time, as the current one requests.
#pragma once

#include <atomic>

#include "foundation/text/string.h"
#include "game/gamestates/gamestate.h"

namespace Gamestate
{

class cLuaGamestate;

class cLuaGamestateMngr : public iGamestate
{
public:
    static constexpr int kRenderPasses = 0x210;
    static constexpr int kMaxGamestates = 20;
    static constexpr int kWaitMs = 10;

    // type: eGamestate_luaGamestate (main layer), eGamestate_hostGamestate
    // (host layer) or eGamestate_pausedGamestate (paused layer); the layer
    // and the level configuration script follow from it.
    cLuaGamestateMngr(cGamestateMngr& manager, eGamestate type);
    cLuaGamestateMngr(cGamestateMngr& manager, eGamestate type, eLayer layer, cFxString<char> configPath);
    ~cLuaGamestateMngr() override;

    void main_begin() override {}
    eGamestate main_update(float simTime, float dt) override;
    void main_render(eRenderPass pass) override;
    void main_end() override {}

    // The initial gamestate named by the configuration script; empty when none.
    cFxString<char> getFirstGamestate() const;
    // The boot's sequence: loads the first gamestate on the worker, waiting
    // for it, and makes it current. False when there is none to load.
    bool loadFirstGamestate();

    cLuaGamestate* createNewGamestate(cFxString<char> name);
    void setCurrentGamestate(cFxString<char> name);
    // Makes the switch pending when the named gamestate is loaded and its
    // script loaded; false (the current one stays) otherwise.
    bool trySwitchToLuaGamestate(cFxString<char> name);
    void requestNeighbourLoad(cFxString<char> name);
    void flushOldNeighbours();
    void requestAsyncLoad(cFxString<char> name);
    void requestAsyncUnload(cFxString<char> name);
    void deleteUnloadedGamestates();
    void checkAsyncTasks();
    void waitForJobBegun() const;

    static void async_loadLuaGamestate(void* gamestate);
    static void async_unloadLuaGamestate(void* gamestate);

    cLuaGamestate* getGamestate(const cFxString<char>& name) const;
    cLuaGamestate* getLoadedGamestate(const cFxString<char>& name) const;
    cLuaGamestate* getLoadingGamestate(const cFxString<char>& name) const;
    cLuaGamestate* getSlot(int i) const { return mSlots[i]; }
    cGamestateMngr& getGamestateMngr() const { return getGameStateManager(); }
    cLuaGamestate* getCurrentGamestate() const { return mCurrent; }
    const cFxString<char>& getConfigPath() const { return mConfigPath; }
    static int getAsyncLoadingCount() { return mAsyncLoadingCount.load(); }
    // Runs that repeat exactly (headless, or replaying input): a load or
    // unload is waited for as soon as it has begun, however long it takes, so
    // that it ends in the same frame on every run (and with it the loading
    // icon and the music's pause around loads) and never runs beside the
    // frame's own work.
    static void setWaitForJobs(bool wait) { mWaitForJobs = wait; }

    // Asks the current Lua gamestate to skip the running game.
    void requestSkipGame();
    int getSkipRequests() const { return mSkipRequests; }

    // Read by the audio manager on the worker too.
    static std::atomic<int> mAsyncLoadingCount;
    static bool mWaitForJobs;
    // The misc page's "Gamestate Debug Render?": draws the slots' status.
    static bool mDebug_renderGamestateStatus;
    static bool mDebug_addedToDebugMenu;

private:
    void setLoading(bool loading) const;
    // The first usable gamestate of that name (no unload requested, not
    // unloading or gone).
    cLuaGamestate* getUsableGamestate(const cFxString<char>& name) const;
    bool isCurrent(const cLuaGamestate* gamestate) const { return gamestate == mCurrent; }

    int mWaitMs = kWaitMs;
    cFxString<char> mConfigPath;
    cLuaGamestate* mSlots[kMaxGamestates] = {};
    cLuaGamestate* mCurrent = nullptr;
    bool mLoadJobRunning = false;
    bool mUnloadJobRunning = false;
    bool mSwitchPending = false;
    cFxString<char> mPendingName;
    int mSkipRequests = 0;
};

} // namespace Gamestate
