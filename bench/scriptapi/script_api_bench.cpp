// Calls per second from a Lua loop: the bound Lua.dotProduct and
// Lua.getScreenWidth, beside plain lua_CFunctions doing the same work with
// the raw Lua API (their vectors full user data checked with
// luaL_checkudata), in the same run. The bound calls are meant to reach at
// least half the plain rate.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

#include "scriptapi/script_api.h"
#include "services/graphics/graphics_2d.h"

namespace
{

constexpr int kCallsPerLoop = 1000;
const char* const kPlainVector = "bench.plainVector";

void* allocate(void*, void* block, std::size_t, std::size_t size)
{
    if (size == 0)
    {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

int plainDot(lua_State* L)
{
    const auto* a = static_cast<const float*>(luaL_checkudata(L, 1, kPlainVector));
    const auto* b = static_cast<const float*>(luaL_checkudata(L, 2, kPlainVector));
    lua_pushnumber(L, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    return 1;
}

int plainScreenWidth(lua_State* L)
{
    lua_pushnumber(L, lua_Number(int(Graphics::getViewportSize().x)));
    return 1;
}

int plainVector(lua_State* L)
{
    auto* v = static_cast<float*>(lua_newuserdata(L, 3 * sizeof(float)));
    for (int i = 0; i < 3; ++i)
        v[i] = float(luaL_checknumber(L, i + 1));
    luaL_getmetatable(L, kPlainVector);
    lua_setmetatable(L, -2);
    return 1;
}

// A state with the bound tables and the plain functions, and the loop
// `run(n)` calling `call` n times.
struct sState
{
    explicit sState(const char* call)
    {
        L = lua_newstate(allocate, nullptr);
        luaL_openlibs(L);
        tolua_cLuaGlobalFunctions_open(L);
        tolua_cLuaMaths_open(L);
        tolua_LuaStructs_open(L);
        luaL_newmetatable(L, kPlainVector);
        lua_pop(L, 1);
        const luaL_Reg plain[] = {{"dot", plainDot}, {"getScreenWidth", plainScreenWidth}, {"vector", plainVector},
                                  {nullptr, nullptr}};
        luaL_register(L, "Plain", plain);
        lua_pop(L, 1);
        const std::string chunk = std::string("a = Script.sVector(1, 2, 3) b = Script.sVector(4, 5, 6)\n"
                                              "pa = Plain.vector(1, 2, 3) pb = Plain.vector(4, 5, 6)\n"
                                              "function run(n) local s = 0 for i = 1, n do s = s + ") +
                                  call + " end return s end";
        if (luaL_dostring(L, chunk.c_str()) != 0)
            std::abort();
    }
    ~sState() { lua_close(L); }

    void loop()
    {
        lua_getglobal(L, "run");
        lua_pushnumber(L, kCallsPerLoop);
        lua_call(L, 1, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }

    lua_State* L;
};

void runCalls(benchmark::State& state, const char* call)
{
    sState lua(call);
    for (auto _ : state)
        lua.loop();
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}

void BM_BoundDotProduct(benchmark::State& state)
{
    runCalls(state, "Lua.dotProduct(a, b)");
}
void BM_PlainDotProduct(benchmark::State& state)
{
    runCalls(state, "Plain.dot(pa, pb)");
}
void BM_BoundGetScreenWidth(benchmark::State& state)
{
    runCalls(state, "Lua.getScreenWidth()");
}
void BM_PlainGetScreenWidth(benchmark::State& state)
{
    runCalls(state, "Plain.getScreenWidth()");
}

BENCHMARK(BM_BoundDotProduct);
BENCHMARK(BM_PlainDotProduct);
BENCHMARK(BM_BoundGetScreenWidth);
BENCHMARK(BM_PlainGetScreenWidth);

} // namespace
