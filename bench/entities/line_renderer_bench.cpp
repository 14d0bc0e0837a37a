// The line renderer from its script: 500 addLine calls from a Lua loop and
// one render of the full buffer (reset first), beside the same loop calling
// 500 times an empty method bound the same way (six numbers, checked by the
// same wrapper), and the render alone. Target: the adds within 1.5 times the
// empty calls.

#include <benchmark/benchmark.h>

#include <string>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "bench/support/sample_disc_draw.h"
#include "entities/entity.h"
#include "entities/lua/line_renderer.h"
#include "game/script/script.h"
#include "scriptapi/bindings/wrapper.h"
#include "scriptapi/script_api.h"

namespace
{

constexpr int kLines = 500;

// A class bound as the line renderer is, whose method does nothing.
struct cEmpty
{
    void addLine(float, float, float, float, float, float) {}
};

int openEmpty(lua_State* L)
{
    using namespace Bind;
    using N = Num<>;
    tolua_open(L);
    tolua_usertype(L, "Bench::cEmpty");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_cclass(L, "cEmpty", "Bench::cEmpty", "", nullptr);
    tolua_beginmodule(L, "cEmpty");
    tolua_function(L, "addLine",
                   wrap<"addLine", &cEmpty::addLine, nullptr, Self<cEmpty, "Bench::cEmpty">, N, N, N, N, N, N>);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}

// The global function `name` of the state with the global `argument`.
void call(lua_State* L, const char* name, const char* argument)
{
    lua_getglobal(L, name);
    lua_getglobal(L, argument);
    if (lua_pcall(L, 1, 0, 0) != 0)
        lua_pop(L, 1);
}

enum class eWork
{
    addsAndRender,
    emptyCalls,
    renderOnly,
};

void run(benchmark::State& state, eWork work)
{
    benchSetUpSampleDiscDrawing();
    Entity::cLuaLineRenderer::mOpenBinding = tolua_cLuaLineRenderer_open;
    Entity::cEntityMngr manager;
    Script::cScript script("bench");
    script.exposeCppFuncs(openEmpty);
    lua_State* L = script.getLuaState();
    luaL_dostring(L, "dofile('@app:Scripts/Entity/Classes/game/class_linerenderer.lua')\n"
                     "g_level = { lines = LineRenderer:new() }\n"
                     "function addLines(r) r:reset() for i = 1, 500 do r:addLine(i, 0, 0, i, 1, 0) end end\n"
                     "function emptyCalls(r) for i = 1, 500 do r:addLine(i, 0, 0, i, 1, 0) end end");
    Entity::iEntityOwner owner(manager, 1, "g_level");
    auto* lines = static_cast<Entity::cLuaLineRenderer*>(
        Entity::cLuaLineRenderer::createFromLua(owner, script, "g_level/lines", nullptr));
    cEmpty empty;
    lua_getglobal(L, "g_level");
    lua_getfield(L, -1, "lines");
    lua_getfield(L, -1, "native");
    lua_setglobal(L, "g_native");
    lua_pop(L, 2);
    tolua_pushusertype(L, &empty, "Bench::cEmpty");
    lua_setglobal(L, "g_empty");
    call(L, "addLines", "g_native");
    for (auto _ : state)
    {
        if (work == eWork::emptyCalls)
        {
            call(L, "emptyCalls", "g_empty");
            continue;
        }
        if (work == eWork::addsAndRender)
            call(L, "addLines", "g_native");
        benchDrawDroppedFrame([&] { lines->render(); });
    }
    benchmark::DoNotOptimize(lines->getLineCount());
    lines->destroy();
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_500AddLinesFromLuaAndOneRender(benchmark::State& state)
{
    run(state, eWork::addsAndRender);
}
BENCHMARK(BM_500AddLinesFromLuaAndOneRender);

void BM_500EmptyBoundCallsFromLua(benchmark::State& state)
{
    run(state, eWork::emptyCalls);
}
BENCHMARK(BM_500EmptyBoundCallsFromLua);

// What the first figure spends drawing its 500 lines.
void BM_RenderOf500Lines(benchmark::State& state)
{
    run(state, eWork::renderOnly);
}
BENCHMARK(BM_RenderOf500Lines);

} // namespace
