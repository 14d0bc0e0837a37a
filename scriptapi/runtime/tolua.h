// The binding runtime: modules, classes, user types, argument tests,
// conversions and pushes that the generated wrappers of scriptapi/bindings/
// are built from. Its own implementation over Lua 5.1 (numbers are 32-bit
// floats). All of its tables live in each state's registry, so states share
// nothing; a state is used by one thread at a time.
//
// Objects of bound classes are full user data holding the object's pointer,
// with the metatable of their type name. Plain native pointers (entities,
// cameras, models) travel as light user data. The texts of failed tests are
// described in scriptapi/README.md.
#pragma once

extern "C"
{
#include "lua.h"
}

// Where a test failed: the stack position, and the type that was expected.
struct tolua_Error
{
    int index = 0;
    int array = 0;
    const char* type = nullptr;
};

// Prepares the state's registry tables; later calls do nothing.
void tolua_open(lua_State* L);
// Declares a user type (its metatable) unless it is declared already.
void tolua_usertype(lua_State* L, const char* type);
// Makes the module `name` in the current scope (null: the global scope,
// which always exists). `hasvar` is accepted for the generated code's shape.
void tolua_module(lua_State* L, const char* name, int hasvar);
// Enters the module or class `name` of the current scope (null: globals).
void tolua_beginmodule(lua_State* L, const char* name);
void tolua_endmodule(lua_State* L);
// Declares the class `lname` of the current scope for the user type `name`,
// which answers to `base` (empty: none) as well; objects handed to Lua with
// ownership are freed by `col` when collected (null: never).
void tolua_cclass(lua_State* L, const char* lname, const char* name, const char* base, lua_CFunction col);
void tolua_function(lua_State* L, const char* name, lua_CFunction func);
// A field of the current class: `set` null makes it read-only.
void tolua_variable(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set);

// The tests: 1 when the value at `lo` has the type; with `def` set an
// absent argument passes too. On failure the error record names the
// position and the expected type.
int tolua_isnoobj(lua_State* L, int lo, tolua_Error* err);
int tolua_isstring(lua_State* L, int lo, int def, tolua_Error* err);
int tolua_isnumber(lua_State* L, int lo, int def, tolua_Error* err);
int tolua_isboolean(lua_State* L, int lo, int def, tolua_Error* err);
int tolua_isuserdata(lua_State* L, int lo, int def, tolua_Error* err);
// A non-null or null object of the type, a type deriving from it, or, for a
// type written "const T", of T.
int tolua_isusertype(lua_State* L, int lo, const char* type, int def, tolua_Error* err);
// The class table of the type itself (a constructor's first argument).
int tolua_isusertable(lua_State* L, int lo, const char* type, int def, tolua_Error* err);

// Conversions; an absent argument gives `def`.
const char* tolua_tostring(lua_State* L, int narg, const char* def);
lua_Number tolua_tonumber(lua_State* L, int narg, lua_Number def);
int tolua_toboolean(lua_State* L, int narg, int def);
void* tolua_touserdata(lua_State* L, int narg, void* def);
void* tolua_tousertype(lua_State* L, int narg, void* def);
int tolua_tovalue(lua_State* L, int narg, int def);

void tolua_pushnumber(lua_State* L, lua_Number value);
void tolua_pushboolean(lua_State* L, int value);
// A null text pushes nil.
void tolua_pushstring(lua_State* L, const char* value);
// A new object of the type holding `value` (a null one too, which then
// answers every method with the "invalid 'self'" error).
void tolua_pushusertype(lua_State* L, void* value, const char* type);
// The same, and the collector of the class frees the object once it is
// collected, unless tolua_release came first.
void tolua_pushusertype_and_takeownership(lua_State* L, void* value, const char* type);
// The object at `lo` no longer holds its pointer (after a script's
// `delete`): the collector will not free it again and every later use
// raises the "invalid 'self'" error.
void tolua_release(lua_State* L, int lo);

// Raises a Lua error (does not return). A message starting "#f" (a failed
// function call) or "#v" (a bad value assigned to a field) is followed by
// the record's position and types; any other message is raised as it is.
[[noreturn]] void tolua_error(lua_State* L, const char* msg, tolua_Error* err);
