// The module `Lua` (the same table as the global functions): the five
// vector functions.
#include "scriptapi/bindings/wrapper.h"
#include "scriptapi/maths_functions.h"
#include "scriptapi/script_api.h"

namespace
{

using namespace Bind;
using Vector = Obj<Script::sVector, "Script::sVector">;
using ConstVector = Obj<Script::sVector, "const Script::sVector">;

// Unlike LUA_FUNCTION this macro has no __VA_OPT__, so it needs at least one parameter kind, which
// each of the five registrations gives.
#define MATHS_FUNCTION(name, ...) tolua_function(L, #name, wrap<#name, &Lua::name, nullptr, __VA_ARGS__>)

} // namespace

int tolua_cLuaMaths_open(lua_State* L)
{
    tolua_open(L);
    tolua_usertype(L, "Script::sVector");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "Lua", 0);
    tolua_beginmodule(L, "Lua");
    MATHS_FUNCTION(rotateAboutYAxis, Vector, Num<>);
    MATHS_FUNCTION(normaliseVector, Vector);
    // Obj rejects a released vector in its test, so with no fallback a null vector raises the call
    // error before the native runs.
    MATHS_FUNCTION(dotProduct, ConstVector, ConstVector);
    MATHS_FUNCTION(crossProduct, ConstVector, ConstVector, Vector);
    MATHS_FUNCTION(transformPoint, ConstVector, ConstVector, ConstVector, Vector);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
