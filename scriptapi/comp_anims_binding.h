// The binding table of the animation sound-event interface: the class
// cCompAnimsInterface in the script module Entity (user type
// "Entity::cCompAnimsInterface") with the methods addEvent and
// registerAnimSound. Written directly on the Lua API until the script API's
// binding runtime takes it over.
#pragma once

struct lua_State;

namespace Entity
{
class cCompAnimsInterface;
}

// Opens the class in the state; returns 0 as binding tables do.
int tolua_cCompAnimsInterface_open(lua_State* state);

// Pushes the object as a value of the bound user type (the table must be
// open in the state).
void pushCompAnimsInterface(lua_State* state, Entity::cCompAnimsInterface* object);
