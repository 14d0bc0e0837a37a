// Must not compile: an entity ends through destroy, never a delete
// expression (the test passes when the compiler refuses both).
#include "entities/frames/lua_frame.h"

void endFrame(Entity::cLuaFrame* frame)
{
    delete frame;
}

void endEntity(Entity::iEntity* entity)
{
    delete entity;
}
