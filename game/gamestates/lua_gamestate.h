// A Lua gamestate: one named, scripted screen of the game. Its script
// ("@app:scripts/gamestates/<name>.lua") defines the table "luaGamestate"
// with the callbacks and request fields; the object is loaded and unloaded on
// the worker and updated by its manager while current.
#pragma once

#include <atomic>

#include "foundation/text/string.h"
#include "game/gamestates/gamestate.h"

namespace Script
{
class cScript;
}
namespace Session
{
class cSessionMngr;
}

namespace Gamestate
{

class cLuaGamestateMngr;

class cLuaGamestate
{
public:
    enum eLoadingState : int
    {
        eLoading_created = 0,
        eLoading_loading = 1,
        eLoading_loaded = 2,
        eLoading_unloading = 3,
        eLoading_unloaded = 4,
        eLoading_deleteReady = 5,
    };

    cLuaGamestate(cLuaGamestateMngr& manager, cFxString<char> name);
    // The script goes with unloadAssets, which the manager runs first for a
    // loaded gamestate; the level owner goes here when still there.
    ~cLuaGamestate();
    cLuaGamestate(const cLuaGamestate&) = delete;
    cLuaGamestate& operator=(const cLuaGamestate&) = delete;

    void loadAssets();
    void unloadAssets();
    void update(float simTime, float dt);
    void render(eRenderPass pass);
    void onActivated();
    void requestSkipGame() const;

    const cFxString<char>& getGamestateName() const { return mName; }
    int getLoadingState() const { return mLoadingState.load(std::memory_order_acquire); }
    int getRequestNum() const { return mRequestNum; }
    bool getLoadingRequested() const { return mLoadRequested.load(); }
    void setLoadingRequested(bool requested);
    bool getUnloadingRequested() const { return mUnloadRequested.load(); }
    void setUnloadingRequested(bool requested);
    bool getLoadedAsNeighbour() const { return mLoadedAsNeighbour; }
    void setLoadedAsNeighbour(bool neighbour) { mLoadedAsNeighbour = neighbour; }
    bool getKeepNeighbourAlive() const { return mKeepNeighbourAlive; }
    void setKeepNeighbourAlive(bool keep) { mKeepNeighbourAlive = keep; }
    void setDeleteReady() { mLoadingState.store(eLoading_deleteReady, std::memory_order_release); }

    Script::cScript* getScript() const { return mScript; }
    Session::cSessionMngr* getSessionMngr() const { return mSession; }
    float getClock() const { return mClock; }
    // Whether the script file was found, compiled and ran to its end when
    // the gamestate loaded. The gamestate loads either way, but one whose
    // script did not is never switched to.
    bool getScriptLoaded() const { return mScriptLoaded; }
    bool hasLuaSelf() const { return mSelfRef != kNoRef; }

    // Shared by every Lua gamestate of every layer; main-thread data.
    static int mNextRequestNum;
    static bool mIsPaused;
    // The misc page's "Pause (no menus)": switched on it pauses the game,
    // switched off it resumes it.
    static bool mDebug_requestPause;
    static bool mDebug_requestPausePrevious;
    static bool mDebug_addedToDebugMenu;

private:
    static constexpr int kNoRef = -1;

    void checkPauseState();
    void cacheLuaSelf();
    // Calls fn(name) for each name of the array field of the pushed table.
    template <class tFn> void forEachName(const char* field, tFn fn);

    cFxString<char> mName;
    Script::cScript* mScript = nullptr;
    cLuaGamestateMngr& mManager;
    Session::cSessionMngr* mSession = nullptr;
    float mClock = 0.0f;
    int mSelfRef = kNoRef;
    // Written by the worker while the main thread reads them.
    std::atomic<int> mLoadingState{eLoading_created};
    std::atomic<bool> mLoadRequested{false};
    std::atomic<bool> mUnloadRequested{false};
    int mRequestNum = 0;
    bool mLoadedAsNeighbour = false;
    bool mKeepNeighbourAlive = false;
    bool mEntitiesActiveWhenPaused = false;
    bool mScriptLoaded = false;
    // The last answer of "onUpdate" that named no gamestate, reported once.
    cFxString<char> mUnknownAnswer;
};

} // namespace Gamestate
