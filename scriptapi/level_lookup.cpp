/*
 * Resolves names given by scripts to lists, entities, models and cameras in the level of a state's
 * context record. Every lookup except findNamed logs a miss naming the caller. findModel and
 * findCamera build on findList, so a missing list is logged once there and then returns null.
 */
#include "scriptapi/level_lookup.h"

#include "entities/camera/camera.h"
#include "entities/entity.h"
#include "entities/level_context.h"
#include "entities/models/basic_model.h"
#include "foundation/debug/debug_stream.h"
#include "scriptapi/lua_context.h"

namespace Lua
{

Entity::iEntityOwner* findList(const sLuaGlobalFunction& record, const cFxString<char>& list, const char* caller)
{
    Entity::iLevelContext* level = levelContextOf(record);
    // A record without a level counts as a missing list.
    Entity::iEntityOwner* owner = level != nullptr ? level->findEntityOwner(list) : nullptr;
    if (owner == nullptr)
        cDebugStream::outputString("Lua.%s: no entity list \"%s\" in the script's level\n", caller,
                                   list.getCStr());
    return owner;
}

Entity::iEntity* findNamed(const Entity::iEntityOwner& owner, const cFxString<char>& name)
{
    Entity::cIterator it(owner);
    while (it.next())
    {
        // Names are compared exactly in list order, and the first match wins. Nothing is logged
        // here; that is left to the callers.
        if ((*it)->getName() == name)
            return *it;
    }
    return nullptr;
}

Entity::cLuaBasicModel* findModel(const sLuaGlobalFunction& record, const cFxString<char>& list,
                                  const cFxString<char>& name, const char* caller)
{
    Entity::iEntityOwner* owner = findList(record, list, caller);
    if (owner == nullptr)
        return nullptr;
    Entity::iEntity* entity = findNamed(*owner, name);
    auto* model = dynamic_cast<Entity::cLuaBasicModel*>(entity);
    // An entity with the right name that is not a basic model is logged the same way as a missing
    // one.
    if (model == nullptr)
        cDebugStream::outputString("Lua.%s: no model \"%s\" in the list \"%s\"\n", caller, name.getCStr(),
                                   list.getCStr());
    return model;
}

Entity::cCamera* findCamera(const sLuaGlobalFunction& record, const cFxString<char>& list,
                            const cFxString<char>& name, const char* caller)
{
    Entity::iEntityOwner* owner = findList(record, list, caller);
    if (owner == nullptr)
        return nullptr;
    // The iterator visits only cameras, so an empty name takes the first camera in list order.
    Entity::cIterator it(*owner, Entity::cCamera::Type);
    while (it.next())
    {
        if (name.length() == 0 || (*it)->getName() == name)
            return static_cast<Entity::cCamera*>(*it);
    }
    cDebugStream::outputString("Lua.%s: no camera \"%s\" in the list \"%s\"\n", caller, name.getCStr(),
                               list.getCStr());
    return nullptr;
}

} // namespace Lua
