// Lua value persistence, persisted and unpersisted, each reported in MB/s of
// stream beside a plain memcpy of the same stream: a table graph of about
// 1 MB of stream (nested tables of entities with strings, numbers, shared
// references and a cycle), and a table of 100,000 mixed values (numbers,
// strings, booleans, small tables, string keys). The states use the C
// library's allocator with its default thresholds, so the figures are the
// persistence's own and not the game heaps'.

#include <benchmark/benchmark.h>

#include <cstring>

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

const char* const kMixedTable =
    "local n = ...\n"
    "local t = {}\n"
    "for i = 1, n do\n"
    "  local k = i % 5\n"
    "  if k == 0 then t[i] = i * 0.25\n"
    "  elseif k == 1 then t[i] = 'value_' .. i\n"
    "  elseif k == 2 then t[i] = (i % 3 == 0)\n"
    "  elseif k == 3 then t[i] = { i, 'v' .. (i % 100) }\n"
    "  else t['key_' .. i] = -i end\n"
    "end\n"
    "return t";

constexpr size_t kTargetBytes = 1 << 20;
constexpr int kMixedValues = 100000;

lua_State* newState()
{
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

// Builds the mixed table in L (left on the stack) and returns its stream.
std::string buildMixedStream(lua_State* L)
{
    lua_settop(L, 0);
    luaL_loadstring(L, kMixedTable);
    lua_pushinteger(L, kMixedValues);
    lua_call(L, 1, 1);
    lua_pushcfunction(L, Script::persist_l);
    lua_newtable(L);
    lua_pushvalue(L, 1);
    lua_call(L, 2, 1);
    size_t size = 0;
    const char* bytes = lua_tolstring(L, -1, &size);
    std::string stream(bytes, size);
    lua_pop(L, 1);
    return stream;
}

std::string buildStreamOf(lua_State* L, bool mixed)
{
    return mixed ? buildMixedStream(L) : buildStream(L);
}

void persistValues(benchmark::State& state, bool mixed)
{
    lua_State* L = newState();
    const std::string stream = buildStreamOf(L, mixed);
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

void unpersistValues(benchmark::State& state, bool mixed)
{
    lua_State* L = newState();
    const std::string stream = buildStreamOf(L, mixed);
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

void memcpyValues(benchmark::State& state, bool mixed)
{
    lua_State* L = newState();
    const std::string stream = buildStreamOf(L, mixed);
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

void persistGraph(benchmark::State& state)
{
    persistValues(state, false);
}

void unpersistGraph(benchmark::State& state)
{
    unpersistValues(state, false);
}

void memcpyStream(benchmark::State& state)
{
    memcpyValues(state, false);
}

void persistMixedTable(benchmark::State& state)
{
    persistValues(state, true);
}

void unpersistMixedTable(benchmark::State& state)
{
    unpersistValues(state, true);
}

void memcpyMixedTable(benchmark::State& state)
{
    memcpyValues(state, true);
}

BENCHMARK(persistGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(unpersistGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(memcpyStream)->Unit(benchmark::kMicrosecond);
BENCHMARK(persistMixedTable)->Unit(benchmark::kMillisecond);
BENCHMARK(unpersistMixedTable)->Unit(benchmark::kMillisecond);
BENCHMARK(memcpyMixedTable)->Unit(benchmark::kMicrosecond);
} // namespace
