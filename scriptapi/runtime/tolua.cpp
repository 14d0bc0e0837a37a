/*
 * Implements the binding runtime on Lua 5.1. Each bound type gets a named metatable in the
 * registry, its class table, which holds its name in ".type", the set of names it answers to in
 * ".isa", getter and setter tables in ".get" and ".set", and a link to its base in ".base". The
 * __index and __newindex handlers walk from the object's class up through ".base". Objects are
 * full user data holding an sBox, and __gc calls the collector stored under the type name in the
 * registry, but only for boxes that own their object. Declarations act on the table at the top of
 * the stack, which tolua_beginmodule enters and tolua_endmodule leaves.
 */
#include "scriptapi/runtime/tolua.h"

#include <cstdlib>
#include <cstring>

extern "C"
{
#include "lauxlib.h"
}

namespace
{

// What a user datum of a bound class holds.
struct sBox
{
    // The native pointer. It becomes null after tolua_release or collection, and tolua_tousertype
    // then gives null.
    void* mObject;
    // Nonzero only when the value was pushed with ownership and was not null. It is cleared before
    // the collector runs.
    int mOwned;
};

// Registry key of the flag that tolua_open has already run.
const char* const kOpened = "tolua_opened";
// Registry key of the metatable shared by every class table. Its __call is classCallEvent.
const char* const kClassCall = "tolua_classcall";
// Kept out of the class tables, where a script could call a collector on an
// object that its user datum still owns.
const char* const kCollectors = "tolua_collectors";

// Each field name starts with '.', so isInternalKey keeps scripts from reading any of them through
// an object.
const char* const kTypeField = ".type";
const char* const kIsaField = ".isa";
const char* const kGetField = ".get";
const char* const kSetField = ".set";
const char* const kBaseField = ".base";
const char* const kCallField = ".call";

// `lo` may be a positive index or a negative index counted from the top; both compare by
// magnitude. With two values on the stack, 3 and -3 are absent, while 2 and -1 are present.
bool isAbsent(lua_State* L, int lo)
{
    return lua_gettop(L) < std::abs(lo);
}

const char* withoutConst(const char* type)
{
    // "const T" skips its six-character prefix and gives "T". Any other name is returned
    // unchanged.
    return std::strncmp(type, "const ", 6) == 0 ? type + 6 : type;
}

// Keys that name the class's own machinery are never served to scripts.
bool isInternalKey(lua_State* L, int index)
{
    // Numbers and other non-string keys are never internal.
    if (lua_type(L, index) != LUA_TSTRING)
        return false;
    const char* key = lua_tostring(L, index);
    // A leading '.' matches ".get" and the other fields; a leading "__" matches "__gc" and the
    // other handlers. A one-character key "_" stops at its terminator.
    return key[0] == '.' || (key[0] == '_' && key[1] == '_');
}

// The name of the value's type as the error texts show it.
const char* typeNameAt(lua_State* L, int index)
{
    if (isAbsent(L, index))
        return "no value";
    // A user datum with a ".type" string shows its class name. Anything else, including light user
    // data, shows its Lua type name.
    if (lua_type(L, index) == LUA_TUSERDATA && lua_getmetatable(L, index))
    {
        lua_getfield(L, -1, kTypeField);
        // The name stays alive in the metatable after the pop.
        const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        // Pops the field and the metatable.
        lua_pop(L, 2);
        if (name != nullptr)
            return name;
    }
    return lua_typename(L, lua_type(L, index));
}

// __index of objects, with the object at 1 and the key at 2. For each class from the object's own
// up its bases, a getter in ".get" is called with the object and gives its one result. Failing
// that, a raw entry of the class table itself, such as a method from tolua_function, is returned.
// If no class has the key, or the key is internal, nothing is returned and the script reads nil.
int indexEvent(lua_State* L)
{
    if (isInternalKey(L, 2) || !lua_getmetatable(L, 1))
        return 0;
    // Stack: object, key, class; the class walks up the bases.
    for (;;)
    {
        lua_getfield(L, -1, kGetField);
        if (lua_istable(L, -1))
        {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (lua_isfunction(L, -1))
            {
                lua_pushvalue(L, 1);
                lua_call(L, 1, 1);
                return 1;
            }
            // Pops a non-function entry of ".get".
            lua_pop(L, 1);
        }
        // Pops ".get", or whatever non-table value stood under that name.
        lua_pop(L, 1);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 1);
        lua_getfield(L, -1, kBaseField);
        if (!lua_istable(L, -1))
            return 0;
        // Replaces the current class with its base, so the stack stays object, key, class for the
        // next round.
        lua_remove(L, -2);
    }
}

// __newindex of objects, with the object, key and value at 1 to 3. Only a setter in ".set"
// somewhere up the class chain accepts the value. A field without a setter, as made by
// tolua_variable with a null `set`, and any new key both raise the error.
int newindexEvent(lua_State* L)
{
    if (lua_getmetatable(L, 1))
    {
        for (;;)
        {
            lua_getfield(L, -1, kSetField);
            if (lua_istable(L, -1))
            {
                lua_pushvalue(L, 2);
                lua_rawget(L, -2);
                if (lua_isfunction(L, -1))
                {
                    lua_pushvalue(L, 1);
                    lua_pushvalue(L, 3);
                    lua_call(L, 2, 0);
                    return 0;
                }
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
            lua_getfield(L, -1, kBaseField);
            if (!lua_istable(L, -1))
                break;
            lua_remove(L, -2);
        }
    }
    // Drops the value and the class tables left by the walk, keeping only the object and the key
    // for the message.
    lua_settop(L, 2);
    // A key that is neither a string nor a number is shown as "?".
    return luaL_error(L, "no field '%s' to set in '%s'", lua_isstring(L, 2) ? lua_tostring(L, 2) : "?",
                      typeNameAt(L, 1));
}

// __gc of objects, which frees the object only when its box owns it.
int gcEvent(lua_State* L)
{
    sBox* box = static_cast<sBox*>(lua_touserdata(L, 1));
    // Boxes that are not owned, were released, or were already collected are skipped.
    if (box == nullptr || lua_type(L, 1) != LUA_TUSERDATA || !box->mOwned || box->mObject == nullptr)
        return 0;
    // Ownership is cleared before the collector is called, so any later call for this box returns
    // early.
    box->mOwned = 0;
    lua_getfield(L, LUA_REGISTRYINDEX, kCollectors);
    if (lua_getmetatable(L, 1))
    {
        lua_getfield(L, -1, kTypeField);
        // The stack holds the collectors, the metatable and the type name, so this reads
        // collectors[type name]. Only the object's own type's collector is used; a base class's
        // collector is not tried.
        lua_rawget(L, -3);
        if (lua_isfunction(L, -1))
        {
            lua_pushvalue(L, 1);
            lua_call(L, 1, 0);
        }
    }
    box->mObject = nullptr;
    return 0;
}

// Calling a class table calls its ".call" entry with the class first.
int classCallEvent(lua_State* L)
{
    // Stack: the class table, then the call's arguments. ".call" must be a raw entry of the class,
    // because the class's metatable has only __call.
    lua_getfield(L, 1, kCallField);
    if (!lua_isfunction(L, -1))
        return luaL_error(L, "attempt to call the class '%s'", typeNameAt(L, 1));
    // Moves the function below the class, so the class becomes its first argument. The call then
    // passes every argument and gives back all results.
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void newTableField(lua_State* L, const char* name)
{
    // Adds an empty table under `name` to the table on top, leaving that table on top.
    lua_newtable(L);
    lua_setfield(L, -2, name);
}

// Pushes the metatable (the class table) of the type, made on first use.
void pushType(lua_State* L, const char* type)
{
    // The registry's class-call metatable must exist before it is set below. Without it,
    // setmetatable would be given nil.
    tolua_open(L);
    // For a type that is already declared, luaL_newmetatable pushes the existing table and returns
    // 0, so it is returned as it is.
    if (!luaL_newmetatable(L, type))
        return;
    lua_pushstring(L, type);
    lua_setfield(L, -2, kTypeField);
    lua_newtable(L);
    // The ".isa" set starts with the type's own name mapped to true.
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, type);
    lua_setfield(L, -2, kIsaField);
    newTableField(L, kGetField);
    newTableField(L, kSetField);
    lua_pushcfunction(L, indexEvent);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, newindexEvent);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, gcEvent);
    lua_setfield(L, -2, "__gc");
    lua_getfield(L, LUA_REGISTRYINDEX, kClassCall);
    lua_setmetatable(L, -2);
}

// Each push makes a new user datum, so two pushes of one pointer give two distinct Lua values. A
// null value is never owned.
void pushBox(lua_State* L, void* value, const char* type, int owned)
{
    sBox* box = static_cast<sBox*>(lua_newuserdata(L, sizeof(sBox)));
    box->mObject = value;
    box->mOwned = owned && value != nullptr;
    pushType(L, type);
    // pushType left box then class on the stack; this pops the class into the box's metatable.
    lua_setmetatable(L, -2);
}

int fail(tolua_Error* err, int lo, const char* type)
{
    // The record is optional. The return of 0 lets the tests end with `return fail(...)`.
    if (err != nullptr)
    {
        err->index = lo;
        err->array = 0;
        err->type = type;
    }
    return 0;
}

} // namespace

// Later calls find the flag and return. The first call makes the class-call metatable and the
// empty collectors table.
void tolua_open(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kOpened);
    const bool opened = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    if (opened)
        return;
    lua_pushboolean(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, kOpened);
    lua_newtable(L);
    lua_pushcfunction(L, classCallEvent);
    lua_setfield(L, -2, "__call");
    lua_setfield(L, LUA_REGISTRYINDEX, kClassCall);
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kCollectors);
}

void tolua_usertype(lua_State* L, const char* type)
{
    // Declares the type and pops its class table, leaving the stack as it was.
    pushType(L, withoutConst(type));
    lua_pop(L, 1);
}

// Acts on the table on top of the stack. An existing table under `name` is kept. Any other value
// under that name is replaced by a new empty table.
void tolua_module(lua_State* L, const char* name, int)
{
    if (name == nullptr)
        return;
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    const bool exists = lua_istable(L, -1);
    lua_pop(L, 1);
    if (exists)
        return;
    lua_pushstring(L, name);
    lua_newtable(L);
    lua_rawset(L, -3);
}

void tolua_beginmodule(lua_State* L, const char* name)
{
    if (name == nullptr)
    {
        // The null name enters the globals table.
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        return;
    }
    lua_pushstring(L, name);
    // Pushes whatever is stored under `name` in the current scope, so the module or class must be
    // declared there first.
    lua_rawget(L, -2);
}

void tolua_endmodule(lua_State* L)
{
    // Pops the entered scope; each tolua_beginmodule needs one of these.
    lua_pop(L, 1);
}

void tolua_cclass(lua_State* L, const char* lname, const char* name, const char* base, lua_CFunction col)
{
    // Stack after this: scope, class.
    pushType(L, name);
    if (base != nullptr && base[0] != '\0')
    {
        pushType(L, base);
        // The class answers to everything its base answers to.
        lua_getfield(L, -2, kIsaField);
        lua_getfield(L, -2, kIsaField);
        lua_pushnil(L);
        while (lua_next(L, -2) != 0)
        {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            // The table five down is the class's ".isa". rawset pops the key copy and the value,
            // leaving the key for lua_next.
            lua_rawset(L, -5);
        }
        lua_pop(L, 2);
        // Pops both ".isa" tables, then stores the base class table as ".base".
        lua_setfield(L, -2, kBaseField);
    }
    if (col != nullptr)
    {
        lua_getfield(L, LUA_REGISTRYINDEX, kCollectors);
        lua_pushcfunction(L, col);
        // Keyed by the type name, which is how gcEvent finds it. Declaring the same name again
        // replaces the collector.
        lua_setfield(L, -2, name);
        lua_pop(L, 1);
    }
    lua_pushstring(L, lname);
    lua_insert(L, -2);
    // Stores the class in the scope under its script name, leaving the scope on top. The class is
    // not entered here; tolua_beginmodule does that.
    lua_rawset(L, -3);
}

void tolua_function(lua_State* L, const char* name, lua_CFunction func)
{
    lua_pushstring(L, name);
    lua_pushcfunction(L, func);
    // A raw entry of the current table, so indexEvent finds it as a method of the class.
    lua_rawset(L, -3);
}

void tolua_variable(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set)
{
    const char* const fields[2] = {kGetField, kSetField};
    const lua_CFunction functions[2] = {get, set};
    for (int i = 0; i < 2; ++i)
    {
        // A null getter or setter leaves its table untouched.
        if (functions[i] == nullptr)
            continue;
        lua_getfield(L, -1, fields[i]);
        if (!lua_istable(L, -1))
        {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            // A new table is stored under the field name, and its second copy stays on top for the
            // setfield below.
            lua_setfield(L, -3, fields[i]);
        }
        lua_pushcfunction(L, functions[i]);
        lua_setfield(L, -2, name);
        lua_pop(L, 1);
    }
}

int tolua_isnoobj(lua_State* L, int lo, tolua_Error* err)
{
    // Passes when nothing is at `lo`, meaning there are no extra arguments.
    return isAbsent(L, lo) ? 1 : fail(err, lo, "no value");
}

int tolua_isstring(lua_State* L, int lo, int def, tolua_Error* err)
{
    if (def && isAbsent(L, lo))
        return 1;
    const int type = lua_type(L, lo);
    // Numbers pass too, because lua_tostring converts them.
    return type == LUA_TSTRING || type == LUA_TNUMBER ? 1 : fail(err, lo, "string");
}

int tolua_isnumber(lua_State* L, int lo, int def, tolua_Error* err)
{
    if (def && isAbsent(L, lo))
        return 1;
    // lua_isnumber also accepts strings that convert to a number.
    return lua_isnumber(L, lo) ? 1 : fail(err, lo, "number");
}

int tolua_isboolean(lua_State* L, int lo, int def, tolua_Error* err)
{
    if (def && isAbsent(L, lo))
        return 1;
    return lua_isboolean(L, lo) ? 1 : fail(err, lo, "boolean");
}

int tolua_isuserdata(lua_State* L, int lo, int def, tolua_Error* err)
{
    if (def && isAbsent(L, lo))
        return 1;
    // Only light user data pass. Bound objects, which are full user data, fail here.
    return lua_islightuserdata(L, lo) ? 1 : fail(err, lo, "userdata");
}

int tolua_isusertype(lua_State* L, int lo, const char* type, int def, tolua_Error* err)
{
    if (def && isAbsent(L, lo))
        return 1;
    bool is = false;
    // Checks only the value's class: a box whose pointer is null still passes.
    if (lua_type(L, lo) == LUA_TUSERDATA && lua_getmetatable(L, lo))
    {
        lua_getfield(L, -1, kIsaField);
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, withoutConst(type));
            is = lua_toboolean(L, -1) != 0;
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
    }
    return is ? 1 : fail(err, lo, type);
}

// Passes only for the class table registered under the type, compared by identity. An undeclared
// type finds nil and fails.
int tolua_isusertable(lua_State* L, int lo, const char* type, int def, tolua_Error* err)
{
    if (def && isAbsent(L, lo))
        return 1;
    luaL_getmetatable(L, withoutConst(type));
    const bool is = lua_istable(L, -1) && lua_rawequal(L, -1, lo);
    lua_pop(L, 1);
    return is ? 1 : fail(err, lo, type);
}

const char* tolua_tostring(lua_State* L, int narg, const char* def)
{
    // A value that is present but cannot convert gives what Lua gives: null here, 0 from tonumber,
    // 0 from toboolean only for nil and false.
    return isAbsent(L, narg) ? def : lua_tostring(L, narg);
}

lua_Number tolua_tonumber(lua_State* L, int narg, lua_Number def)
{
    return isAbsent(L, narg) ? def : lua_tonumber(L, narg);
}

int tolua_toboolean(lua_State* L, int narg, int def)
{
    return isAbsent(L, narg) ? def : lua_toboolean(L, narg);
}

void* tolua_touserdata(lua_State* L, int narg, void* def)
{
    return isAbsent(L, narg) ? def : lua_touserdata(L, narg);
}

void* tolua_tousertype(lua_State* L, int narg, void* def)
{
    if (isAbsent(L, narg))
        return def;
    // A value that is present but not full user data gives null rather than `def`. Any full user
    // datum is read as a box, so callers test it with tolua_isusertype first.
    if (lua_type(L, narg) != LUA_TUSERDATA)
        return nullptr;
    return static_cast<sBox*>(lua_touserdata(L, narg))->mObject;
}

int tolua_tovalue(lua_State* L, int narg, int def)
{
    // Gives the stack index of the value itself, not a copy of it.
    return isAbsent(L, narg) ? def : narg;
}

void tolua_pushnumber(lua_State* L, lua_Number value)
{
    lua_pushnumber(L, value);
}

void tolua_pushboolean(lua_State* L, int value)
{
    lua_pushboolean(L, value);
}

void tolua_pushstring(lua_State* L, const char* value)
{
    if (value == nullptr)
        lua_pushnil(L);
    else
        lua_pushstring(L, value);
}

void tolua_pushusertype(lua_State* L, void* value, const char* type)
{
    pushBox(L, value, withoutConst(type), 0);
}

void tolua_pushusertype_and_takeownership(lua_State* L, void* value, const char* type)
{
    pushBox(L, value, withoutConst(type), 1);
}

// Does not call the collector. Afterwards gcEvent skips the box and tolua_tousertype gives null.
void tolua_release(lua_State* L, int lo)
{
    if (lua_type(L, lo) != LUA_TUSERDATA)
        return;
    sBox* box = static_cast<sBox*>(lua_touserdata(L, lo));
    box->mObject = nullptr;
    box->mOwned = 0;
}

void tolua_error(lua_State* L, const char* msg, tolua_Error* err)
{
    // "#f" reports the argument's position and its actual type; "#v" reports only the actual type.
    // A missing record, or one without an expected type, gives just the text after the prefix.
    if (msg[0] == '#' && (msg[1] == 'f' || msg[1] == 'v'))
    {
        if (err == nullptr || err->type == nullptr)
            luaL_error(L, "%s", msg + 2);
        else if (msg[1] == 'f')
            luaL_error(L, "%s argument #%d is '%s'; '%s' expected.", msg + 2, err->index,
                       typeNameAt(L, err->index), err->type);
        else
            luaL_error(L, "%s value is '%s'; '%s' expected.", msg + 2, typeNameAt(L, err->index), err->type);
    }
    // Reached only by messages without either prefix.
    luaL_error(L, "%s", msg);
    std::abort(); // luaL_error does not return
}
