// Lua value persistence over a table graph of about 1 MB of stream (nested
// tables of entities with strings, numbers, shared references and a cycle),
// persisted and unpersisted, each reported in MB/s of stream; beside them a
// plain memcpy of the same stream. The states use the C library's allocator,
// so the figures are the persistence's own and not the game heaps'.

#include <benchmark/benchmark.h>

#include <cstring>

#include <malloc.h>
#include <string>
#include <vector>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

#include "game/script/persistence.h"

namespace
{
const char* const kBuildGraph =
    "local n = ...\n"
    "local root = { kind = 'level' }\n"
    "root.self = root\n"
    "for i = 1, n do\n"
    "  root[i] = { id = i, name = 'entity_' .. i, hp = i * 0.5, parent = root,\n"
    "    pos = { x = i, y = i * 2, z = -i }, tags = { 'tag' .. (i % 7), 'unique_' .. i } }\n"
    "end\n"
    "return root";

constexpr size_t kTargetBytes = 1 << 20;

lua_State* newState()
{
    // Like the game's heaps, which are carved once: no block goes back to
    // the system between iterations, so no run pays for fresh pages.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    Script::luaopen_persistence(L);
    lua_settop(L, 0);
    return L;
}

// Builds the graph in L (left on the stack) and returns its stream.
std::string buildStream(lua_State* L)
{
    int entities = 1000;
    for (;;)
    {
        lua_settop(L, 0);
        luaL_loadstring(L, kBuildGraph);
        lua_pushinteger(L, entities);
        lua_call(L, 1, 1);
        lua_pushcfunction(L, Script::persist_l);
        lua_newtable(L);
        lua_pushvalue(L, 1);
        lua_call(L, 2, 1);
        size_t size = 0;
        const char* bytes = lua_tolstring(L, -1, &size);
        std::string stream(bytes, size);
        lua_pop(L, 1);
        if (size >= kTargetBytes)
            return stream;
        entities = int(double(entities) * double(kTargetBytes) / double(size)) + 1;
    }
}

void persistGraph(benchmark::State& state)
{
    lua_State* L = newState();
    const std::string stream = buildStream(L);
    for (auto _ : state)
    {
        lua_pushcfunction(L, Script::persist_l);
        lua_newtable(L);
        lua_pushvalue(L, 1);
        lua_call(L, 2, 1);
        benchmark::DoNotOptimize(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    lua_close(L);
}

void unpersistGraph(benchmark::State& state)
{
    lua_State* L = newState();
    const std::string stream = buildStream(L);
    lua_settop(L, 0);
    for (auto _ : state)
    {
        lua_pushcfunction(L, Script::unpersist_l);
        lua_newtable(L);
        lua_pushlstring(L, stream.data(), stream.size());
        lua_call(L, 2, 1);
        lua_pop(L, 1);
        state.PauseTiming();
        lua_gc(L, LUA_GCCOLLECT, 0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    lua_close(L);
}

void memcpyStream(benchmark::State& state)
{
    lua_State* L = newState();
    const std::string stream = buildStream(L);
    lua_close(L);
    std::vector<char> copy(stream.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), stream.data(), stream.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

BENCHMARK(persistGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(unpersistGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(memcpyStream)->Unit(benchmark::kMicrosecond);
} // namespace
