/*
 * Runs one scripted gamestate. loadAssets, on the worker, builds its script and level owner, runs
 * the script file, keeps a registry reference to its "luaGamestate" table and calls onCreated;
 * unloadAssets calls onDestroyed and frees both. While current, update pushes that table, settles
 * the pause flag shared by all Lua gamestates, calls onUpdate with dt, hands the table's
 * neighbour, unload and preload name arrays to the manager, and asks it to switch to the returned
 * name. The manager schedules jobs from the load and unload request flags, each stamped with a
 * rising request number, and from the loading state.
 */
#include "game/gamestates/lua_gamestate.h"

#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "foundation/files/path.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/gamestates/lua_gamestate_manager.h"
#include "game/levels/new_level.h"
#include "game/levels/session_mngr.h"
#include "game/script/persistence.h"
#include "game/script/post_office.h"
#include "game/script/script.h"
#include "game/worker/async_work.h"
#include "lauxlib.h"
#include "lua.h"
#include "platform/os/report.h"
#include "scriptapi/script_api.h"
#include "services/debug/debug_menu.h"
#include "services/graphics/graphics_2d.h"
#include "services/input/input_manager.h"
#include "services/save/save_mngr.h"

namespace Gamestate
{

// Shared by all gamestates, so a smaller number marks an earlier request; the manager starts the
// oldest one first.
int cLuaGamestate::mNextRequestNum = 0;
bool cLuaGamestate::mIsPaused = false;
bool cLuaGamestate::mDebug_requestPause = false;
bool cLuaGamestate::mDebug_requestPausePrevious = false;
bool cLuaGamestate::mDebug_addedToDebugMenu = false;

namespace
{
// The global table the script must define: its methods are the callbacks, and it is the root of
// every field path read or written here.
const char* const kSelfTable = "luaGamestate";
} // namespace

cLuaGamestate::cLuaGamestate(cLuaGamestateMngr& manager, cFxString<char> name)
    : mName(name), mManager(manager)
{
    // As the manager's modifier: added by the first gamestate made once the
    // menu has its pages.
    Debug::cMenuLock lock;
    // A negative result leaves the flag false, so a later gamestate tries again.
    if (!mDebug_addedToDebugMenu)
        mDebug_addedToDebugMenu =
            Debug::menuAddModifier(Debug::getMiscPage(), u"Pause (no menus)", mDebug_requestPause, true) >= 0;
}

cLuaGamestate::~cLuaGamestate()
{
    // Null after unloadAssets, and delete on null does nothing; the script is not freed here.
    delete mSession;
    mSession = nullptr;
}

void cLuaGamestate::setLoadingRequested(bool requested)
{
    // Each new request takes the next number; clearing a request keeps the old number.
    if (requested)
        mRequestNum = mNextRequestNum++;
    mLoadRequested.store(requested);
}

void cLuaGamestate::setUnloadingRequested(bool requested)
{
    // An unload that arrives while the load is only requested cancels the load and marks the
    // object deleteReady, so the manager deletes it without running a job; mUnloadRequested is
    // still stored true below.
    if (requested && mLoadRequested.load())
    {
        // Not begun: dropped without ever being loaded.
        mLoadRequested.store(false);
        setDeleteReady();
    }
    else if (requested)
    {
        mRequestNum = mNextRequestNum++;
    }
    mUnloadRequested.store(requested);
}

void cLuaGamestate::loadAssets()
{
    mLoadingState.store(eLoading_loading, std::memory_order_release);
    // An unload requested after this job was scheduled but before it ran: nothing is built, the
    // request is cleared and the object goes straight to deleteReady.
    if (mUnloadRequested.load())
    {
        mUnloadRequested.store(false);
        setDeleteReady();
        return;
    }
    // For the name "title" this gives "@app:scripts/gamestates/title.lua".
    const cFxString<char> path = cFxString<char>::format("@app:scripts/gamestates/%s.lua", mName.getCStr());
    mScript = new Script::cScript(mName);
    // Built before the bindings, because the profile-save binding below takes its profile save.
    mSession = new Session::cSessionMngr(mManager.getGamestateMngr(), mScript);
    mScript->exposeCppFuncs(tolua_cLuaGlobalFunctions_open);
    mScript->exposeCppFuncs(tolua_LuaStructs_open);
    mScript->exposeCppFuncs(tolua_cLuaGraphicsInterface_open);
    mScript->exposeCppFuncs(tolua_cLuaMaths_open);
    mScript->exposeCppFuncs(Script::tolua_cPostOffice_open);
    mScript->exposeCppFuncs(Script::luaopen_persistence);
    Session::sProfileSave::lua_sProfileSave_open(mScript->getLuaState(), mSession->getProfileSave());

    AsyncWork::safePoint();
    mScriptLoaded = mScript->doFile(path);
    if (!mScriptLoaded)
    {
        // A script that failed to compile or run has been reported with
        // Lua's message; a missing one is reported here.
        cFxFile::sAttrs attributes;
        if (!cFxFile::getAttrs(cFxPath(path), attributes))
            FxReportError("Gamestate \"%s\": the disc has no script %s", mName.getCStr(), path.getCStr());
        cDebugStream::outputString(
            "cLuaGamestate %s: the script %s did not load or run; the gamestate is not "
            "switched to\n",
            mName.getCStr(), path.getCStr());
    }
    AsyncWork::safePoint();

    // Runs whether or not the file ran to its end; any table the run left behind still gets its
    // callbacks.
    cacheLuaSelf();
    if (mSelfRef == kNoRef && mScriptLoaded)
        FxReportWarning("Gamestate \"%s\": the script %s defines no table \"%s\"; the gamestate has no "
                        "callbacks",
                        mName.getCStr(), cFxFile::storedSpelling(path).getCStr(), kSelfTable);
    // Reset on each load; only a script that has the table can turn it on.
    mEntitiesActiveWhenPaused = false;
    if (mSelfRef != kNoRef)
        mScript->tryReadBool(kSelfTable, "entitiesActiveWhenPaused", mEntitiesActiveWhenPaused);

    // Only the first entry of luaGamestate.entityLists is loaded as the level.
    if (mScript->getChildCount("luaGamestate/entityLists") > 0)
        mSession->getLevel()->loadLevel(mScript->readString(kSelfTable, "entityLists/[0]"));
    AsyncWork::safePoint();

    if (mSelfRef != kNoRef)
    {
        lua_State* L = mScript->getLuaState();
        // tryStackCallMethod works on the table on top of the stack, so the self table is pushed
        // before it and popped after.
        lua_rawgeti(L, LUA_REGISTRYINDEX, mSelfRef);
        mScript->tryStackCallMethod("onCreated", "");
        lua_pop(L, 1);
    }
    // This release store pairs with getLoadingState's acquire load: once the main thread sees
    // loaded, the script, level and fields set above are visible to it.
    mLoadingState.store(eLoading_loaded, std::memory_order_release);
}

void cLuaGamestate::cacheLuaSelf()
{
    lua_State* L = mScript->getLuaState();
    const int top = lua_gettop(L);
    int depth = 0;
    mSelfRef = kNoRef;
    // A global that is missing or not a table leaves mSelfRef at kNoRef; luaL_ref pops the table
    // it takes, and settop restores the stack either way.
    if (mScript->jumpToTable(kSelfTable, "", false, depth) && lua_istable(L, -1))
        mSelfRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, top);
}

void cLuaGamestate::unloadAssets()
{
    mLoadingState.store(eLoading_unloading, std::memory_order_release);
    // Skipped when the load job returned early and built no script.
    if (mScript != nullptr)
        mScript->tryCallMethod(kSelfTable, "onDestroyed", "");
    mSelfRef = kNoRef;
    // The level owner goes before the script it was built with.
    delete mSession;
    mSession = nullptr;
    delete mScript;
    mScript = nullptr;
    mLoadingState.store(eLoading_unloaded, std::memory_order_release);
}

void cLuaGamestate::onActivated()
{
    // Its level mirrored the input when it last ran, long ago or never:
    // from its first frame the script reads the keys and pointers as they
    // stand (a menu lit under a pointer that has left, a dog missing).
    if (mScript != nullptr)
        cInputManager::syncLuaInputManager(*mScript, cInputManager::eMirror_heldOnly);
    // A gamestate without the table gets only the input sync.
    if (mSelfRef == kNoRef)
        return;
    lua_State* L = mScript->getLuaState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, mSelfRef);
    mScript->tryStackCallMethod("onActivated", "");
    lua_pop(L, 1);
}

void cLuaGamestate::checkPauseState()
{
    bool request = false;
    // The debug modifier acts only on its edges: switching it on pauses once and switching it off
    // unpauses once, so a script can still unpause while it stays on.
    const bool modifierOn = mDebug_requestPause && !mDebug_requestPausePrevious;
    const bool modifierOff = !mDebug_requestPause && mDebug_requestPausePrevious;
    // Reads and clears fields of the self table that update pushed, so each request is honoured
    // once; if both are set in one frame, unpause wins because it is checked second.
    if ((mScript->tryStackReadBool("requestPause", request) && request) || modifierOn)
    {
        mIsPaused = true;
        mScript->stackWriteBool("requestPause", false);
    }
    request = false;
    if ((mScript->tryStackReadBool("requestUnpause", request) && request) || modifierOff)
    {
        mIsPaused = false;
        mScript->stackWriteBool("requestUnpause", false);
    }
    mDebug_requestPausePrevious = mDebug_requestPause;
}

template <class tFn> void cLuaGamestate::forEachName(const char* field, tFn fn)
{
    lua_State* L = mScript->getLuaState();
    lua_getfield(L, -1, field);
    if (lua_istable(L, -1))
    {
        // Reads t[1], t[2] and so on up to the first entry that is neither a string nor a number:
        // {"a", "b", nil, "c"} yields only a and b.
        for (int i = 1;; ++i)
        {
            lua_rawgeti(L, -1, i);
            // A number counts as its text; anything else ends the array.
            if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER)
            {
                lua_pop(L, 1);
                break;
            }
            // Copied before the pop, so fn gets a string of its own and may use the stack freely.
            const cFxString<char> name(lua_tostring(L, -1));
            lua_pop(L, 1);
            fn(name);
        }
    }
    // Pops the field value, table or not, leaving the self table on top.
    lua_pop(L, 1);
}

void cLuaGamestate::update(float simTime, float dt)
{
    (void)simTime;
    bool answered = false;
    cFxString<char> answer;
    if (mSelfRef != kNoRef)
    {
        lua_State* L = mScript->getLuaState();
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, mSelfRef);
        checkPauseState();
        // The script sees the current pause state before its onUpdate runs.
        mScript->stackWriteBool("paused", mIsPaused);

        const char* result = nullptr;
        // dt goes in; a string result, if any, comes back through result, and null means no
        // answer.
        mScript->tryStackCallMethod("onUpdate", "f>s", double(dt), &result);
        if (result != nullptr)
        {
            // Copied before lua_settop below resets the stack.
            answer = result;
            answered = true;
        }

        // Neighbours must be listed every frame: each name listed is marked, then
        // flushOldNeighbours unloads the neighbours not marked. This field is left in place, while
        // the unload and preload lists are set to nil once read, so each of those requests is made
        // once.
        forEachName("neighbouringGamestates",
                    [this](const cFxString<char>& name) { mManager.requestNeighbourLoad(name); });
        mManager.flushOldNeighbours();
        forEachName("unloadGamestates",
                    [this](const cFxString<char>& name) { mManager.requestAsyncUnload(name); });
        mScript->stackWriteNil("unloadGamestates");
        forEachName("preloadGamestates",
                    [this](const cFxString<char>& name) { mManager.requestAsyncLoad(name); });
        mScript->stackWriteNil("preloadGamestates");
        lua_settop(L, top);
    }

    // While paused, the level and this gamestate's clock stop unless the script set
    // entitiesActiveWhenPaused; onUpdate above runs either way.
    if (!mIsPaused || mEntitiesActiveWhenPaused)
    {
        // The level runs on this gamestate's own clock, the dt summed while unpaused, not on
        // simTime.
        mClock += dt;
        if (mSession != nullptr)
            mSession->update(mClock, dt);
    }

    // Reported once per distinct answer: the same unknown name on later frames stays silent until
    // a different one comes.
    if (answered && !(answer == "continue") && mManager.getGamestate(answer) == nullptr &&
        !(answer == mUnknownAnswer))
    {
        // No switch, as for a name not loaded yet; but no gamestate of this
        // name is loaded or loading, so the script most likely misspelt it.
        mUnknownAnswer = answer;
        FxReportWarning("Gamestate \"%s\": onUpdate returned \"%s\", which names no gamestate loaded or "
                        "loading; staying in \"%s\"",
                        mName.getCStr(), OSHostQuoteControls(answer.getCStr()).c_str(), mName.getCStr());
    }
    // onDeactivated runs as the switch is accepted; the switch itself, with the new gamestate's
    // onActivated, happens in the manager's next main_update.
    if (answered && !(answer == "continue") && mManager.trySwitchToLuaGamestate(answer) && mSelfRef != kNoRef)
    {
        lua_State* L = mScript->getLuaState();
        lua_rawgeti(L, LUA_REGISTRYINDEX, mSelfRef);
        mScript->tryStackCallMethod("onDeactivated", "");
        lua_pop(L, 1);
    }
}

void cLuaGamestate::render(eRenderPass pass)
{
    Graphics::cLuaGraphicsInterface graphics(Graphics::getViewportSize());
    if (mSession != nullptr)
        mSession->render(pass);
    // The level renders in every pass; the script's onRender only in the Lua gamestates pass, with
    // a graphics interface sized to the viewport.
    if (pass == eRenderPass_luaGamestates && mScript != nullptr)
        mScript->tryCallMethod(kSelfTable, "onRender", "p", "Graphics::cLuaGraphicsInterface", &graphics);
}

void cLuaGamestate::requestSkipGame() const
{
    // Sets the field; the script acts on it in its own update.
    if (mScript != nullptr)
        mScript->writeBool(kSelfTable, "requestSkipGame", true);
}

} // namespace Gamestate
