// The binding tables that hosts open into their scripts' states (through
// Script::cScript::exposeCppFuncs). Each opens its module, its functions and
// its class, and returns 1.
#pragma once

#include "services/graphics/lua_graphics_interface.h"
#include "scriptapi/lua_context.h"
#include "scriptapi/lua_functions.h"

struct lua_State;

// The module `Lua`: the global functions.
int tolua_cLuaGlobalFunctions_open(lua_State* state);
// The module `Lua` (the same table): the five vector functions.
int tolua_cLuaMaths_open(lua_State* state);
// The module `Script`: the classes sVector and sPickResult.
int tolua_LuaStructs_open(lua_State* state);
// The module `Graphics`: the class cLuaGraphicsInterface.
int tolua_cLuaGraphicsInterface_open(lua_State* state);
// The module `Entity`: the class cLuaLineRenderer.
int tolua_cLuaLineRenderer_open(lua_State* state);
// The module `Entity`: the class cCompAnimsInterface, handed to the
// animation sound-event script.
int tolua_cCompAnimsInterface_open(lua_State* state);
