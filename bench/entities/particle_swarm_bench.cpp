// One frame of a particle swarm of 500 joints whose "sprites" and
// "particleJoints" tables the entity reads from Lua every frame: the update
// alone, and the update with the batch's draw (500 small sprites through
// the graphics stand-in). Beside them, the reference: a plain lua_next walk
// of the same two tables reading the same numbers. Target: the update within
// 2 times the walk.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "entities/entity.h"
#include "entities/screen/particle_swarm.h"
#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "platform/gx/gx_host.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"

namespace
{

constexpr int kJoints = 500;

void start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    hcBaseInit(0, nullptr, false, false);
    auto* heap = new cFxMemoryHeapPassThru();
    heap->init("BenchLua", 1 << 28);
    if (Mem::luaSmallAllocs == nullptr)
        Mem::luaSmallAllocs = Mem::luaLargeAllocs = heap;
    VIHostReset();
    VIHostSetClock(eVIHostClock::deterministic);
    GXHostReset();
    SCHostSetSettings(sSCHostSettings());
    cHcDisplayManager::mSingleInstance.init(nullptr, 640, 448, "bench", false, cHcDisplayManager::eAntialias_None,
                                            nullptr);
    cHcDrawInterface::mSingleInstance.init();
    cHcDrawInterface::mSingleInstance.mWii.setPrimitiveProjection(0.0f, -1.0f);
}

const char* const kTables = R"(
g_level = { swarm = { texture = "spark", writeToCppFrequency = 1, sprites = {}, particleJoints = {},
    playArea = { centre = { x = 320, y = 224 }, radius = 200 },
    cursorRepulsor = { centre = { x = 330, y = 230 }, radius = 60 } } }
for k = 1, 500 do
    g_level.swarm.sprites[k] = { size = 4, colour = { r = 1, g = 0.8, b = 0.3, a = 1 } }
    g_level.swarm.particleJoints[k] = { theta = k * 0.37, distance = 20 + (k % 150) }
end
)";

// Frames of the swarm made from the tables above, drawn too when asked.
void runSwarm(benchmark::State& state, bool draw)
{
    start();
    Entity::cEntityMngr manager;
    Script::cScript script("bench");
    luaL_dostring(script.getLuaState(), kTables);
    Entity::iEntityOwner owner(manager, 1, "g_level");
    Entity::iEntity* swarm =
        Entity::cFortuneTellerParticleSwarm::createFromLua(owner, script, "g_level/swarm", nullptr);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(swarm->update(1.0f, 0.016f));
        if (draw)
            swarm->render();
    }
    swarm->destroy();
    state.SetItemsProcessed(state.iterations() * kJoints);
}

void BM_SwarmUpdate(benchmark::State& state)
{
    runSwarm(state, false);
}
BENCHMARK(BM_SwarmUpdate);

void BM_SwarmUpdateAndRender(benchmark::State& state)
{
    runSwarm(state, true);
}
BENCHMARK(BM_SwarmUpdateAndRender);

float fieldNumber(lua_State* L, const char* name)
{
    lua_getfield(L, -1, name);
    const float value = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return value;
}

// The reference: both lists walked with lua_next, each entry's numbers read
// (a sprite's size and colour, a joint's angle and distance) and the joint
// turned into its offset.
void BM_LuaNextWalk(benchmark::State& state)
{
    start();
    Script::cScript script("bench");
    lua_State* L = script.getLuaState();
    luaL_dostring(L, kTables);
    lua_getglobal(L, "g_level");
    lua_getfield(L, -1, "swarm");
    for (auto _ : state)
    {
        float sum = 0.0f;
        lua_getfield(L, -1, "sprites");
        lua_pushnil(L);
        while (lua_next(L, -2) != 0)
        {
            sum += fieldNumber(L, "size");
            lua_getfield(L, -1, "colour");
            sum += fieldNumber(L, "r") + fieldNumber(L, "g") + fieldNumber(L, "b") + fieldNumber(L, "a");
            lua_pop(L, 2);
        }
        lua_pop(L, 1);
        lua_getfield(L, -1, "particleJoints");
        lua_pushnil(L);
        while (lua_next(L, -2) != 0)
        {
            const double theta = fieldNumber(L, "theta");
            const double distance = fieldNumber(L, "distance");
            sum += static_cast<float>(distance * std::cos(theta) + distance * std::sin(theta));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        benchmark::DoNotOptimize(sum);
    }
    lua_pop(L, 2);
    state.SetItemsProcessed(state.iterations() * kJoints);
}
BENCHMARK(BM_LuaNextWalk);

} // namespace
