// g_save: the profile as one Lua object. Each method takes its arguments by
// position from the top of the stack, self just below them, as scripts call
// them with the colon syntax.

#include <cmath>
#include <cstring>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "foundation/debug/debug_stream.h"
#include "game/script/persistence.h"
#include "services/save/profile_save.h"

namespace Session
{

namespace
{

// Accepts a string, or a number that luaL_checkstring converts to a string in place. Any other
// value raises a Lua error, which unwinds out of the calling method before the profile is touched.
const char* nameArgument(lua_State* state, int index)
{
    return luaL_checkstring(state, index);
}

// Float numbers to int without the undefined conversion of NaN or values
// beyond 32 bits.
int toInt(lua_Number value)
{
    // NaN is the only value that is not equal to itself, so it maps to 0.
    if (!(value == value))
        return 0;
    // Out-of-range values are clamped. For example, 3e9 gives 2147483647 and -3e9 gives the lowest
    // int, which is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    // The cast truncates toward zero, so 2.9 gives 2 and -2.9 gives -2.
    return int(value);
}

// The persisted stream of the value on top of the stack, with an empty
// permanents table; the string is left on the stack in place of the value.
const char* persistTop(lua_State* state, std::size_t& length)
{
    // The value's absolute index is taken before anything is pushed, so it still names the same
    // slot after the pushes below.
    const int value = lua_gettop(state);
    lua_pushcfunction(state, Script::persist_l);
    lua_newtable(state);
    lua_pushvalue(state, value);
    // The call is unprotected, so an error from persist_l propagates to the script. lua_replace
    // puts the resulting string into the value's slot, which leaves the stack height unchanged and
    // keeps the string on the stack while the caller copies its bytes.
    lua_call(state, 2, 1);
    lua_replace(state, value);
    return lua_tolstring(state, value, &length);
}

// Rebuilds a stored table; stored bytes are outside data, so only literal
// values are accepted, and a stream that does not rebuild reads as nil.
int pushStoredTable(lua_State* state, const char* name, const char* bytes, int length)
{
    // The getters return null both for an absent name and for a stored length out of range; either
    // case reads as nil.
    if (bytes == nullptr)
    {
        lua_pushnil(state);
        return 1;
    }
    lua_pushcfunction(state, Script::unpersistProfile_l);
    lua_newtable(state);
    lua_pushlstring(state, bytes, std::size_t(length));
    // A bad stream raises inside the protected call. Its message is popped and nil pushed instead,
    // so every path leaves exactly one result.
    if (lua_pcall(state, 2, 1, 0) != 0)
    {
        FxReportWarning("g_save: the stored table \"%s\" does not rebuild (%s); read as nil", name,
                        lua_isstring(state, -1) ? lua_tostring(state, -1) : "?");
        lua_pop(state, 1);
        lua_pushnil(state);
    }
    return 1;
}

struct sMethod
{
    const char* mName;
    lua_CFunction mFunction;
};

// Each name in this table becomes a method field on the g_save metatable.
const sMethod kMethods[] = {
    {"getBool", sProfileSave::luaGetBool},         {"getBoolMustExist", sProfileSave::luaGetBoolMustExist},
    {"setBool", sProfileSave::luaSetBool},         {"getInt", sProfileSave::luaGetInt},
    {"setInt", sProfileSave::luaSetInt},           {"getFloat", sProfileSave::luaGetFloat},
    {"setFloat", sProfileSave::luaSetFloat},       {"getString", sProfileSave::luaGetString},
    {"setString", sProfileSave::luaSetString},     {"getTable", sProfileSave::luaGetTable},
    {"setTable", sProfileSave::luaSetTable},       {"getBigTable", sProfileSave::luaGetBigTable},
    {"setBigTable", sProfileSave::luaSetBigTable}, {"getPlayerName", sProfileSave::luaGetPlayerName},
    {"setPlayerName", sProfileSave::luaSetPlayerName},
};
// Catches an entry added to or dropped from the table without the count being updated.
static_assert(sizeof kMethods / sizeof kMethods[0] == 15);

} // namespace

void sProfileSave::registerLuaMetatable(lua_State* state)
{
    // luaL_newmetatable returns 0 when the type is already registered, so the fields are filled
    // only once. In both cases the metatable is left on top. Pointing __index at the metatable
    // itself makes g_save:getInt find the functions stored in it.
    if (luaL_newmetatable(state, kLuaTypeName) != 0)
    {
        lua_pushvalue(state, -1);
        lua_setfield(state, -2, "__index");
        for (const sMethod& method : kMethods)
        {
            lua_pushcfunction(state, method.mFunction);
            lua_setfield(state, -2, method.mName);
        }
    }
}

void sProfileSave::lua_sProfileSave_open(lua_State* state, sProfileSave* profile)
{
    // The userdata holds only a pointer. The profile itself is not copied or owned, and a null
    // pointer is caught later by getSelfFromLuaStack.
    auto** self = static_cast<sProfileSave**>(lua_newuserdata(state, sizeof(sProfileSave*)));
    *self = profile;
    registerLuaMetatable(state);
    // This pops the metatable and leaves the userdata on top for lua_setglobal, which replaces any
    // earlier g_save.
    lua_setmetatable(state, -2);
    lua_setglobal(state, "g_save");
}

sProfileSave* sProfileSave::getSelfFromLuaStack(lua_State* state, int arguments)
{
    // self must sit exactly `arguments` slots below the top. For example, g_save:setInt("x", 3)
    // leaves 3 values, so with 2 arguments self is index 1. An extra argument moves the index onto
    // a non-userdata, and luaL_checkudata rejects it.
    const int self = lua_gettop(state) - arguments;
    if (self < 1)
        luaL_error(state, "g_save: this method takes %d argument%s after self", arguments,
                   arguments == 1 ? "" : "s");
    auto** profile = static_cast<sProfileSave**>(luaL_checkudata(state, self, kLuaTypeName));
    if (*profile == nullptr)
        luaL_error(state, "g_save: no profile has been loaded");
    return *profile;
}

int sProfileSave::luaGetBool(lua_State* state)
{
    sProfileSave* self = getSelfFromLuaStack(state, 1);
    lua_pushboolean(state, self->getBool(nameArgument(state, -1)));
    return 1;
}

int sProfileSave::luaGetBoolMustExist(lua_State* state)
{
    sProfileSave* self = getSelfFromLuaStack(state, 1);
    bool found = false;
    lua_pushboolean(state, self->getBool(nameArgument(state, -1), found));
    return 1;
}

int sProfileSave::luaSetBool(lua_State* state)
{
    sProfileSave* self = getSelfFromLuaStack(state, 2);
    // lua_toboolean makes only nil and false false, so a script passing 0 stores true.
    self->setBool(nameArgument(state, -2), lua_toboolean(state, -1) != 0);
    return 0;
}

int sProfileSave::luaGetInt(lua_State* state)
{
    sProfileSave* self = getSelfFromLuaStack(state, 1);
    lua_pushnumber(state, lua_Number(self->getInt(nameArgument(state, -1))));
    return 1;
}

int sProfileSave::luaSetInt(lua_State* state)
{
    sProfileSave* self = getSelfFromLuaStack(state, 2);
    const char* name = nameArgument(state, -2);
    // The value is the top slot, just after the name. toInt clamps it instead of converting it
    // undefined.
    self->setInt(name, toInt(luaL_checknumber(state, lua_gettop(state))));
    return 0;
}

int sProfileSave::luaGetFloat(lua_State* state)
{
    sProfileSave* self = getSelfFromLuaStack(state, 1);
    lua_pushnumber(state, lua_Number(self->getFloat(nameArgument(state, -1))));
    return 1;
}

int sProfileSave::luaSetFloat(lua_State* state)
{
    sProfileSave* self = getSelfFromLuaStack(state, 2);
    const char* name = nameArgument(state, -2);
    // The double is narrowed to float, so digits past about seven significant ones are lost.
    self->setFloat(name, float(luaL_checknumber(state, lua_gettop(state))));
    return 0;
}

int sProfileSave::luaGetString(lua_State* state)
{
    sProfileSave* self = getSelfFromLuaStack(state, 1);
    const cFxString<char> text = self->getString(nameArgument(state, -1));
    // getCStr is not read when the text is empty; the empty literal is pushed in its place.
    lua_pushlstring(state, text.length() ? text.getCStr() : "", std::size_t(text.length()));
    return 1;
}

int sProfileSave::luaSetString(lua_State* state)
{
    sProfileSave* self = getSelfFromLuaStack(state, 2);
    const char* name = nameArgument(state, -2);
    self->setString(name, luaL_checkstring(state, lua_gettop(state)));
    return 0;
}

// getTable and getBigTable share this function; the member pointer chooses which region of the
// image is read.
int sProfileSave::getTableEntry(lua_State* state, const char* (sProfileSave::*get)(const char*, int&) const)
{
    sProfileSave* self = getSelfFromLuaStack(state, 1);
    const char* name = nameArgument(state, -1);
    int length = 0;
    const char* bytes = (self->*get)(name, length);
    return pushStoredTable(state, name, bytes, length);
}

int sProfileSave::setTableEntry(lua_State* state, void (sProfileSave::*set)(const char*, const char*, int))
{
    sProfileSave* self = getSelfFromLuaStack(state, 2);
    const char* name = nameArgument(state, -2);
    std::size_t length = 0;
    const char* bytes = persistTop(state, length);
    (self->*set)(name, bytes, length > 0x7FFFFFFF ? -1 : int(length));
    return 0;
}

int sProfileSave::luaGetTable(lua_State* state)
{
    return getTableEntry(state, &sProfileSave::getTable);
}

int sProfileSave::luaSetTable(lua_State* state)
{
    return setTableEntry(state, &sProfileSave::setTable);
}

int sProfileSave::luaGetBigTable(lua_State* state)
{
    return getTableEntry(state, &sProfileSave::getBigTable);
}

int sProfileSave::luaSetBigTable(lua_State* state)
{
    return setTableEntry(state, &sProfileSave::setBigTable);
}

int sProfileSave::luaGetPlayerName(lua_State* state)
{
    // There are no arguments, so self must be the top slot.
    sProfileSave* self = getSelfFromLuaStack(state, 0);
    const cFxString<char> name = self->getPlayerName();
    lua_pushlstring(state, name.length() ? name.getCStr() : "", std::size_t(name.length()));
    return 1;
}

int sProfileSave::luaSetPlayerName(lua_State* state)
{
    sProfileSave* self = getSelfFromLuaStack(state, 1);
    self->setPlayerName(luaL_checkstring(state, lua_gettop(state)));
    return 0;
}

} // namespace Session
