/*
 * Exposes the animation interface's two methods to Lua directly on the Lua API. The open function
 * builds a methods table, makes it the __index of a registry metatable named after the type, and
 * stores it as Entity.cCompAnimsInterface. Pushed objects are full userdata that hold only a
 * pointer and are tagged with that metatable. Each method checks self and its argument types
 * before forwarding the call.
 */
#include "scriptapi/comp_anims_binding.h"

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "entities/anims/comp_anims.h"

namespace
{

constexpr const char* kTypeName = "Entity::cCompAnimsInterface";

// The object behind self, or null when self is not a value of the type.
Entity::cCompAnimsInterface* self(lua_State* state)
{
    // lua_getmetatable pushes only when the value has a metatable, so the early return leaves the
    // stack as it was; otherwise both metatables are popped below.
    if (lua_type(state, 1) != LUA_TUSERDATA || !lua_getmetatable(state, 1))
        return nullptr;
    luaL_getmetatable(state, kTypeName);
    const bool matches = lua_rawequal(state, -1, -2) != 0;
    lua_pop(state, 2);
    // The userdata holds only the pointer stored by pushCompAnimsInterface.
    return matches ? *static_cast<Entity::cCompAnimsInterface**>(lua_touserdata(state, 1)) : nullptr;
}

// True when the arguments after self are exactly of the types listed
// ('s' string, 'n' number).
bool argumentsAre(lua_State* state, const char* types)
{
    int index = 2;
    for (; *types != 0; ++types, ++index)
    {
        // Types are checked exactly with lua_type, so a numeric string fails 'n' and a number
        // fails 's'. Any letter other than 's' means number.
        const int expected = *types == 's' ? LUA_TSTRING : LUA_TNUMBER;
        if (lua_type(state, index) != expected)
            return false;
    }
    // Extra arguments also fail: for "sns" the checks cover indices 2 to 4, and the stack must
    // hold exactly 4 values.
    return lua_gettop(state) == index - 1;
}

int addEvent(lua_State* state)
{
    Entity::cCompAnimsInterface* object = self(state);
    if (object == nullptr || !argumentsAre(state, "sns"))
        return luaL_error(state, "#ferror in function 'addEvent'.");
    object->addEvent(cFxString<char16_t>(lua_tostring(state, 2)), static_cast<float>(lua_tonumber(state, 3)),
                     cFxString<char>(lua_tostring(state, 4)));
    return 0;
}

int registerAnimSound(lua_State* state)
{
    Entity::cCompAnimsInterface* object = self(state);
    if (object == nullptr || !argumentsAre(state, "ssssnnn"))
        return luaL_error(state, "#ferror in function 'registerAnimSound'.");
    object->registerAnimSound(cFxString<char>(lua_tostring(state, 2)), cFxString<char>(lua_tostring(state, 3)),
                              cFxString<char16_t>(lua_tostring(state, 4)), cFxString<char16_t>(lua_tostring(state, 5)),
                              static_cast<float>(lua_tonumber(state, 6)), static_cast<float>(lua_tonumber(state, 7)),
                              static_cast<float>(lua_tonumber(state, 8)));
    return 0;
}

} // namespace

int tolua_cCompAnimsInterface_open(lua_State* state)
{
    // The methods table, shared by the module entry and the type's __index.
    lua_newtable(state);
    lua_pushcfunction(state, addEvent);
    lua_setfield(state, -2, "addEvent");
    lua_pushcfunction(state, registerAnimSound);
    lua_setfield(state, -2, "registerAnimSound");

    // An existing metatable is reused, so opening again points __index at the new methods table.
    luaL_newmetatable(state, kTypeName);
    lua_pushvalue(state, -2);
    lua_setfield(state, -2, "__index");
    lua_pop(state, 1);

    lua_getglobal(state, "Entity");
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setglobal(state, "Entity");
    }
    // At this point the stack holds the methods table and then the Entity table, and both are
    // popped after the class entry is set.
    lua_pushvalue(state, -2);
    lua_setfield(state, -2, "cCompAnimsInterface");
    lua_pop(state, 2);
    return 0;
}

void pushCompAnimsInterface(lua_State* state, Entity::cCompAnimsInterface* object)
{
    auto** slot = static_cast<Entity::cCompAnimsInterface**>(lua_newuserdata(state, sizeof object));
    *slot = object;
    luaL_getmetatable(state, kTypeName);
    // Before the table is opened the registry entry is nil, so the value gets no metatable and its
    // methods cannot be reached.
    lua_setmetatable(state, -2);
}
