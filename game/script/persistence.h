#pragma once

// Lua value persistence: any Lua value, with everything it reaches (tables
// and their metatables, Lua functions with prototypes, upvalues and
// environments, coroutines with their stacks and call records, userdata),
// to a byte stream and back, in the same or another Lua state.
//
// The stream is one value record, big-endian: int32 flag; flag 0 is a
// reference (0 nil, n the value numbered n earlier), flag 1 a new value: its
// int32 number (1, 2, ... in order of first appearance), int32 type and the
// type's payload (numbers are 4-byte floats). Equal strings, numbers and
// booleans and the same objects are written once.
//
// Reading checks every field against the bytes given and raises a Lua error
// on damaged data; the collector is held for the read and put back as it was
// on every exit.
//
// Each thread keeps the writer's numbering table and the reader's values by
// number (in the C library's heap) from one call to the next, sized by the
// last call; one much larger than the last call needed is given back. A profile read (data from the flash memory) accepts only
// nil, booleans, numbers, strings and literal tables: a stream from outside
// the program must never carry code.

extern "C"
{
#include "lua.h"
}

namespace Script
{

// Registers the global table "persistence" with "persist" and "unpersist";
// returns 1 (the table is left on the stack).
int luaopen_persistence(lua_State* state);

// persist(permanents, root) -> string.
int persist_l(lua_State* state);
// unpersist(permanents, stream) -> value.
int unpersist_l(lua_State* state);
// unpersist for profile data: literal values only.
int unpersistProfile_l(lua_State* state);

// Writes the value on top of the stack, with the permanents table just below
// it, through `writer`; the stack is as before afterwards.
void persistence_persist(lua_State* state, lua_Writer writer, void* ud);

} // namespace Script
