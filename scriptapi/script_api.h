// The script API's modules and global-function hooks. Stand-in until the
// script API lands: the modules open nothing and the hooks keep only what a
// level registers.
#pragma once

#include "foundation/maths/vector2.h"

struct lua_State;

namespace Level
{
class cNewLevel;
}
namespace Script
{
class cScript;
}

int tolua_cLuaGlobalFunctions_open(lua_State* state);
int tolua_LuaStructs_open(lua_State* state);
int tolua_cLuaGraphicsInterface_open(lua_State* state);
int tolua_cLuaMaths_open(lua_State* state);

namespace Lua
{

// Registers the level whose context the global functions of that script act on.
void luaGlobalFunctions_init2(Script::cScript& script, Level::cNewLevel& level);
// Per-frame hook of the global functions.
void luaGlobalFunctions_update(lua_State* state);

// The application's region is "US" (Language::getIsApplicationRegionUs).
bool isRegionUS();
// The current language's country initials (Language::getCountryInitials).
const char* getCountryInitials();

} // namespace Lua

namespace Graphics
{

// The 2D drawing object handed to a script's render callback.
class cLuaGraphicsInterface
{
public:
    explicit cLuaGraphicsInterface(const cFxVector2& size) : mSize(size) {}
    const cFxVector2& getSize() const { return mSize; }

private:
    cFxVector2 mSize;
};

} // namespace Graphics
