// The ground reflection model: a basic model whose material shows the
// level's reflection. Stand-in until it lands: its class tag only.
#pragma once

#include "entities/models/basic_model.h"

namespace Entity
{

class cLuaGroundReflection : public cLuaBasicModel
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    using cLuaBasicModel::cLuaBasicModel;
};

} // namespace Entity
