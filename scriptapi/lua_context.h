// The context record of a Lua state: which level, script, always-on state
// and session manager the script that calls a global function belongs to.
// It is a full user datum in the state's registry under
// "zorv::pLuaGlobalFunction"; it owns nothing. The game flow above this
// library fills it and installs the hooks through which the functions reach
// the game flow's objects.
#pragma once

struct lua_State;

namespace Effects
{
class cParticleMngr_quembra;
}
namespace Entity
{
class iEntityOwner;
class iLevelContext;
struct sFactoryData;
} // namespace Entity
namespace Gamestate
{
class cAlwaysOn;
class cExplore;
} // namespace Gamestate
namespace Level
{
class cNewLevel;
}
namespace Script
{
class cScript;
}
namespace Session
{
class cSessionMngr;
}

namespace Lua
{

struct sLuaGlobalFunction
{
    Entity::iEntityOwner* mEntityOwner;
    Script::cScript* mScript;
    Effects::cParticleMngr_quembra* mParticleMngr;
    Gamestate::cAlwaysOn* mAlwaysOn;
    Gamestate::cExplore* mExplore;
    Session::cSessionMngr* mSessionMngr;
    Level::cNewLevel* mLevel;
};

// What the functions ask of the game flow's objects, which live above this
// library. The game installs its hooks before it fills a record that names
// them; every hook is given a non-null object.
struct sGameHooks
{
    // The level as the entities see it: its lists and its script.
    Entity::iLevelContext* (*mLevelContext)(Level::cNewLevel& level) = nullptr;
    // The level's managers for an entity made at run time.
    void (*mFillFactoryData)(Level::cNewLevel& level, Entity::sFactoryData& data) = nullptr;
    void (*mLockHomeMenu)(Gamestate::cAlwaysOn& alwaysOn) = nullptr;
    void (*mUnlockHomeMenu)(Gamestate::cAlwaysOn& alwaysOn) = nullptr;
    bool (*mGetUseCompiledLua)(const Gamestate::cAlwaysOn& alwaysOn) = nullptr;
    void (*mSaveNow)(Session::cSessionMngr& session) = nullptr;
    // The always-on state's debug switches.
    void (*mSetAutoRunCount)(Gamestate::cAlwaysOn& alwaysOn, int count) = nullptr;
    int (*mGetAutoRunCount)(const Gamestate::cAlwaysOn& alwaysOn) = nullptr;
    void (*mSetAutoRunPlayerCount)(Gamestate::cAlwaysOn& alwaysOn, int count) = nullptr;
    int (*mGetAutoRunPlayerCount)(const Gamestate::cAlwaysOn& alwaysOn) = nullptr;
    void (*mSetTimerMultiplier)(Gamestate::cAlwaysOn& alwaysOn, float factor) = nullptr;
    float (*mGetTimerMultiplier)(const Gamestate::cAlwaysOn& alwaysOn) = nullptr;
};

// Installed once by the game (atomically: a level may be built on the
// worker while the main thread runs scripts); null removes them.
void setGameHooks(const sGameHooks* hooks);
// The installed hooks, or hooks that are all null.
const sGameHooks& getGameHooks();

void luaGlobalFunctions_init_base(Entity::iEntityOwner* owner, Script::cScript* script,
                                  Effects::cParticleMngr_quembra* particles, Gamestate::cAlwaysOn* alwaysOn,
                                  Gamestate::cExplore* explore, Session::cSessionMngr* session,
                                  Level::cNewLevel* level);
void luaGlobalFunctions_init2(Script::cScript& script, Effects::cParticleMngr_quembra& particles,
                              Gamestate::cAlwaysOn& alwaysOn, Gamestate::cExplore& explore,
                              Session::cSessionMngr& session, Level::cNewLevel& level);
void luaGlobalFunctions_init3(Entity::iEntityOwner& owner, Script::cScript& script);

// The record of the state; a state without one raises Lua's argument error
// naming "zorv::Lua::sLuaGlobalFunction" (does not return).
sLuaGlobalFunction* getLuaGlobalFunction(lua_State* L);
// Fetches the record each frame, so a level whose state lost it stops there.
void luaGlobalFunctions_update(lua_State* L);

// The level of the record as the entities see it; null without a level or
// hooks.
Entity::iLevelContext* levelContextOf(const sLuaGlobalFunction& record);

} // namespace Lua
