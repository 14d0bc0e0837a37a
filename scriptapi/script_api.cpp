/*
 * The four open functions push nothing and return 0, and the init and update hooks do nothing.
 * Only the two region queries do work, forwarding to the language service.
 */
#include "scriptapi/script_api.h"

#include "services/text/language.h"

int tolua_cLuaGlobalFunctions_open(lua_State*)
{
    return 0;
}

int tolua_LuaStructs_open(lua_State*)
{
    return 0;
}

int tolua_cLuaGraphicsInterface_open(lua_State*)
{
    return 0;
}

int tolua_cLuaMaths_open(lua_State*)
{
    return 0;
}

namespace Lua
{

void luaGlobalFunctions_init2(Script::cScript&, Level::cNewLevel&) {}

void luaGlobalFunctions_update(lua_State*) {}

bool isRegionUS()
{
    return Language::getIsApplicationRegionUs();
}

const char* getCountryInitials()
{
    return Language::getCountryInitials();
}

} // namespace Lua
