// The module `Entity`: the class cLuaLineRenderer (base cLuaEntity), without
// collector: the entity hands itself to its script.
#include "entities/lua/line_renderer.h"
#include "scriptapi/bindings/wrapper.h"
#include "scriptapi/script_api.h"

namespace
{

using namespace Bind;
using Entity::cLuaLineRenderer;
using Renderer = Self<cLuaLineRenderer, "Entity::cLuaLineRenderer">;
using N = Num<>;
// The script's form of addLine: six numbers, green to red.
using tAddLine = void (cLuaLineRenderer::*)(float, float, float, float, float, float);

#define RENDERER_METHOD(name, ...) \
    tolua_function(L, #name, wrap<#name, &cLuaLineRenderer::name, nullptr, Renderer __VA_OPT__(, ) __VA_ARGS__>)

} // namespace

int tolua_cLuaLineRenderer_open(lua_State* L)
{
    tolua_open(L);
    tolua_usertype(L, "Entity::cLuaLineRenderer");
    tolua_usertype(L, "cLuaEntity");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "Entity", 0);
    tolua_beginmodule(L, "Entity");
    tolua_cclass(L, "cLuaLineRenderer", "Entity::cLuaLineRenderer", "cLuaEntity", nullptr);
    tolua_beginmodule(L, "cLuaLineRenderer");
    RENDERER_METHOD(reset);
    RENDERER_METHOD(tidyup);
    RENDERER_METHOD(addSphere, N, N, N, N);
    tolua_function(L, "addLine",
                   wrap<"addLine", tAddLine(&cLuaLineRenderer::addLine), nullptr, Renderer, N, N, N, N, N, N>);
    RENDERER_METHOD(addMarker, N, N, N, N);
    RENDERER_METHOD(addCircle, N, N, N, N, N, N, N);
    tolua_endmodule(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
