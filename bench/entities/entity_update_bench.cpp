// One frame of 200 plain Lua entities that never re-read their tables
// (write-to-native frequency 0): each update pushes its table from the Lua
// registry, tests its frequency and pops. Beside it, the reference: 200
// registry look-ups and pops by hand. Target: within 1.5 times the
// reference.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "bench/support/lua_heap.h"
#include "entities/entity.h"
#include "entities/lua/lua_entity.h"
#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "game/script/script.h"

namespace
{

// With i % 15, update priorities run 0 to 14. For example, e17 gets 2.
constexpr int kEntities = 200;

std::string tables()
{
    std::string chunk = "g_level = {}\n";
    for (int i = 0; i < kEntities; ++i)
        chunk += "g_level.e" + std::to_string(i) + " = { updatePriority = " + std::to_string(i % 15) + " }\n";
    return chunk;
}

void BM_PlainLuaEntitiesUpdate(benchmark::State& state)
{
    // The Lua heap must be in place before cScript creates its state.
    benchGiveLuaHeap();
    Entity::cEntityMngr manager;
    Script::cScript script("bench");
    // The g_level table must exist before createFromLua reads each g_level/eN path.
    luaL_dostring(script.getLuaState(), tables().c_str());
    {
        // The inner block destroys the entities and releases the owner before the script and
        // manager go out of scope.
        Entity::iEntityOwner owner(manager, kEntities, "g_level");
        std::vector<Entity::iEntity*> entities;
        for (int i = 0; i < kEntities; ++i)
            entities.push_back(
                Entity::cLuaEntity::createFromLua(owner, script, cFxString<char>::format("g_level/e%d", i)));
        for (auto _ : state)
        {
            for (Entity::iEntity* entity : entities)
                benchmark::DoNotOptimize(entity->update(1.0f, 0.016f));
        }
        // Entities are destroyed through their own method, still inside the owner's block.
        for (Entity::iEntity* entity : entities)
            entity->destroy();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_PlainLuaEntitiesUpdate);

void BM_RegistryLookupsAndPops(benchmark::State& state)
{
    benchGiveLuaHeap();
    Script::cScript script("bench");
    lua_State* L = script.getLuaState();
    luaL_dostring(L, tables().c_str());
    std::vector<int> references;
    for (int i = 0; i < kEntities; ++i)
    {
        // lua_getglobal and lua_getfield push two values. luaL_ref pops eN into the registry, and
        // lua_pop removes g_level, so the stack ends where it started.
        lua_getglobal(L, "g_level");
        lua_getfield(L, -1, ("e" + std::to_string(i)).c_str());
        references.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
        lua_pop(L, 1);
    }
    for (auto _ : state)
    {
        for (int reference : references)
        {
            // Each look-up pushes the table and reads its type. The pop leaves the stack balanced,
            // as an entity's update does.
            lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
            benchmark::DoNotOptimize(lua_type(L, -1));
            lua_pop(L, 1);
        }
    }
    // The references are released so the registry does not keep the tables alive.
    for (int reference : references)
        luaL_unref(L, LUA_REGISTRYINDEX, reference);
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_RegistryLookupsAndPops);

} // namespace
