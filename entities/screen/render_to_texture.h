// An entity that owns a render target: a level draws the list naming it as
// its target between its begin and end. Stand-in until render to texture
// lands: begin and end do nothing, so the list draws to the screen, and the
// factory makes no entity of the kind.
#pragma once

#include "entities/lua/lua_entity.h"

namespace Entity
{

class cRenderToTextureEntity : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    using cLuaEntity::cLuaEntity;

    virtual void begin() {}
    virtual void end() {}
};

} // namespace Entity
