// The module `Graphics`: the class cLuaGraphicsInterface, without
// constructor or collector (hosts make it on their stack).
#include "scriptapi/bindings/wrapper.h"
#include "services/graphics/lua_graphics_interface.h"
#include "scriptapi/script_api.h"

namespace
{

using namespace Bind;
using Graphics::cLuaGraphicsInterface;
using Gfx = Self<cLuaGraphicsInterface, "Graphics::cLuaGraphicsInterface">;
using N = Num<>;

using tTextureUV = void (cLuaGraphicsInterface::*)(const char*, float, float);
using tColour3 = void (cLuaGraphicsInterface::*)(float, float, float);
using tRect = void (cLuaGraphicsInterface::*)(const char*, float, float, float, float, float, float);
using tRectColour = void (cLuaGraphicsInterface::*)(const char*, float, float, float, float, float, float, float,
                                                     float, float, float);
using tRotated = void (cLuaGraphicsInterface::*)(const char*, float, float, float, float, float, float, float);
using tRotatedColour = void (cLuaGraphicsInterface::*)(const char*, float, float, float, float, float, float, float,
                                                        float, float, float, float);

// Each name's forms: the first registered is the fall-back of the second.
template <sName Name, tRect Short, tRectColour Long>
void rectForms(lua_State* L)
{
    // The ten-number form is registered last, so it replaces the six-number one in the class table
    // and hands any call its test rejects to first. drawRect(self, tex, six numbers) fails the
    // long form at slot 9, where a number is required, and runs the short form; ten numbers run
    // the long one; any other count raises the error named after the function.
    constexpr lua_CFunction first = wrap<Name, Short, nullptr, Gfx, Str, N, N, N, N, N, N>;
    tolua_function(L, Name.mText, first);
    tolua_function(L, Name.mText, wrap<Name, Long, first, Gfx, Str, N, N, N, N, N, N, N, N, N, N>);
}

template <sName Name, tRotated Short, tRotatedColour Long>
void rotatedForms(lua_State* L)
{
    // Same scheme with seven and eleven numbers after the texture name.
    constexpr lua_CFunction first = wrap<Name, Short, nullptr, Gfx, Str, N, N, N, N, N, N, N>;
    tolua_function(L, Name.mText, first);
    tolua_function(L, Name.mText, wrap<Name, Long, first, Gfx, Str, N, N, N, N, N, N, N, N, N, N, N>);
}

// The cast picks the overload taking a texture name and two numbers out of the drawFullScreenRect
// set; it is kept as a constant so it can be both registered and named as the colour form's
// fallback.
constexpr lua_CFunction kFullScreenTextured =
    wrap<"drawFullScreenRect", tTextureUV(&cLuaGraphicsInterface::drawFullScreenRect), nullptr, Gfx, Str, N, N>;

} // namespace

// Three nested modules (global, Graphics, the class) are opened here and closed in reverse order
// at the end.
int tolua_cLuaGraphicsInterface_open(lua_State* L)
{
    tolua_open(L);
    tolua_usertype(L, "Graphics::cLuaGraphicsInterface");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "Graphics", 0);
    tolua_beginmodule(L, "Graphics");
    tolua_cclass(L, "cLuaGraphicsInterface", "Graphics::cLuaGraphicsInterface", "", nullptr);
    tolua_beginmodule(L, "cLuaGraphicsInterface");
    tolua_function(L, "resetRenderStates",
                   wrap<"resetRenderStates", &cLuaGraphicsInterface::resetRenderStates, nullptr, Gfx>);
    tolua_function(L, "setAlphaWrite", wrap<"setAlphaWrite", &cLuaGraphicsInterface::setAlphaWrite, nullptr, Gfx, Bool<>>);
    tolua_function(L, "drawFullScreenRect", kFullScreenTextured);
    // Registered after the textured form, so three numbers pick the colour overload and a texture
    // name with two numbers falls through to kFullScreenTextured.
    tolua_function(L, "drawFullScreenRect",
                   wrap<"drawFullScreenRect", tColour3(&cLuaGraphicsInterface::drawFullScreenRect),
                        kFullScreenTextured, Gfx, N, N, N>);
    // Passing the same overloaded member twice works because the template parameter types tRect
    // and tRectColour each select one overload.
    rectForms<"drawRect", &cLuaGraphicsInterface::drawRect, &cLuaGraphicsInterface::drawRect>(L);
    rotatedForms<"drawRectRotated", &cLuaGraphicsInterface::drawRectRotated,
                 &cLuaGraphicsInterface::drawRectRotated>(L);
    tolua_function(L, "journal_drawFullScreenRect",
                   wrap<"journal_drawFullScreenRect", &cLuaGraphicsInterface::journal_drawFullScreenRect, nullptr,
                        Gfx, Str, N, N>);
    rectForms<"journal_drawRect", &cLuaGraphicsInterface::journal_drawRect,
              &cLuaGraphicsInterface::journal_drawRect>(L);
    rotatedForms<"journal_drawRectRotated", &cLuaGraphicsInterface::journal_drawRectRotated,
                 &cLuaGraphicsInterface::journal_drawRectRotated>(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
