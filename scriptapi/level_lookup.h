// Finding the entities, cameras and lists that scripts name, in the level
// of the calling state's context record. A miss writes one debug line
// naming the function and what it looked for, and returns null.
#pragma once

#include "foundation/text/string.h"

namespace Entity
{
class cCamera;
class cLuaBasicModel;
class iEntity;
class iEntityOwner;
} // namespace Entity

namespace Lua
{

struct sLuaGlobalFunction;

// The level's list with exactly that name.
Entity::iEntityOwner* findList(const sLuaGlobalFunction& record, const cFxString<char>& list, const char* caller);
// The first entity of the list, in list order, whose short name is `name`.
Entity::iEntity* findNamed(const Entity::iEntityOwner& owner, const cFxString<char>& name);
// The first entity so named in the list when it is a basic model.
Entity::cLuaBasicModel* findModel(const sLuaGlobalFunction& record, const cFxString<char>& list,
                                  const cFxString<char>& name, const char* caller);
// The first camera of the list so named; with an empty name, its first
// camera.
Entity::cCamera* findCamera(const sLuaGlobalFunction& record, const cFxString<char>& list,
                            const cFxString<char>& name, const char* caller);

} // namespace Lua
