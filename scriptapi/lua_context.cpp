/*
 * Keeps one context record per Lua state, and one process-wide pointer to the game's hooks. The
 * init functions allocate the record as a full userdatum, tag it with the kRecordType metatable
 * and store it in the registry under kRecordKey. getLuaGlobalFunction reads it back and checks
 * that tag. The hooks pointer is atomic, so a thread that loads it after setGameHooks sees the
 * table as written before the store, or the all-null kNoHooks.
 */
#include "scriptapi/lua_context.h"

#include <atomic>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "game/script/script.h"

namespace Lua
{

namespace
{
const char* const kRecordType = "zorv::Lua::sLuaGlobalFunction";
const char* const kRecordKey = "zorv::pLuaGlobalFunction";

std::atomic<const sGameHooks*> gHooks{nullptr};
// The fallback table with every hook null, so callers can test one member without first testing
// for an installed table.
const sGameHooks kNoHooks{};
} // namespace

void setGameHooks(const sGameHooks* hooks)
{
    gHooks.store(hooks, std::memory_order_release);
}

const sGameHooks& getGameHooks()
{
    const sGameHooks* hooks = gHooks.load(std::memory_order_acquire);
    return hooks != nullptr ? *hooks : kNoHooks;
}

void luaGlobalFunctions_init_base(Entity::iEntityOwner* owner, Script::cScript* script,
                                  Effects::cParticleMngr_quembra* particles, Gamestate::cAlwaysOn* alwaysOn,
                                  Gamestate::cExplore* explore, Session::cSessionMngr* session,
                                  Level::cNewLevel* level)
{
    lua_State* L = script->getLuaState();
    // The record lives in memory Lua allocates and collects, kept alive by the registry entry; it
    // holds only pointers and frees none of the objects it names.
    auto* record = static_cast<sLuaGlobalFunction*>(lua_newuserdata(L, sizeof(sLuaGlobalFunction)));
    *record = sLuaGlobalFunction{owner, script, particles, alwaysOn, explore, session, level};
    // If the name is already registered, luaL_newmetatable pushes the existing table, so repeated
    // inits tag every record with the same metatable.
    luaL_newmetatable(L, kRecordType);
    lua_setmetatable(L, -2);
    // The stack is now record, key, record copy; settable consumes key and copy, so a later init
    // replaces the earlier record under the same key.
    lua_pushstring(L, kRecordKey);
    lua_pushvalue(L, -2);
    lua_settable(L, LUA_REGISTRYINDEX);
    // Pops the record itself, leaving the stack as it was on entry.
    lua_pop(L, 1);
}

void luaGlobalFunctions_init2(Script::cScript& script, Effects::cParticleMngr_quembra& particles,
                              Gamestate::cAlwaysOn& alwaysOn, Gamestate::cExplore& explore,
                              Session::cSessionMngr& session, Level::cNewLevel& level)
{
    luaGlobalFunctions_init_base(nullptr, &script, &particles, &alwaysOn, &explore, &session, &level);
}

void luaGlobalFunctions_init3(Entity::iEntityOwner& owner, Script::cScript& script)
{
    luaGlobalFunctions_init_base(&owner, &script, nullptr, nullptr, nullptr, nullptr, nullptr);
}

sLuaGlobalFunction* getLuaGlobalFunction(lua_State* L)
{
    lua_pushstring(L, kRecordKey);
    lua_gettable(L, LUA_REGISTRYINDEX);
    // luaL_checkudata raises a Lua error when the entry is absent or lacks the kRecordType
    // metatable, so a returned pointer is never null.
    auto* record = static_cast<sLuaGlobalFunction*>(luaL_checkudata(L, -1, kRecordType));
    // Pops the fetched value; the pointer stays valid while the registry still holds the record.
    lua_settop(L, -2);
    return record;
}

void luaGlobalFunctions_update(lua_State* L)
{
    getLuaGlobalFunction(L);
}

Entity::iLevelContext* levelContextOf(const sLuaGlobalFunction& record)
{
    const sGameHooks& hooks = getGameHooks();
    if (record.mLevel == nullptr || hooks.mLevelContext == nullptr)
        return nullptr;
    return hooks.mLevelContext(*record.mLevel);
}

} // namespace Lua
