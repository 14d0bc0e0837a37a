// What the input services need of the script host and the levels. Those live
// in the game library, which is built on top of the game services, so the
// services reach them through this table, which the game fills at start-up
// (Level::installInputGameAccess). Until it is filled the Lua mirror writes
// nothing and a pick finds nothing.
#pragma once

#include "foundation/text/string.h"

struct lua_State;

namespace Entity
{
class iEntityOwner;
}
namespace Level
{
class cNewLevel;
}
namespace Script
{
class cScript;
}

struct sInputGameAccess
{
    lua_State* (*mLuaState)(Script::cScript& script) = nullptr;
    Script::cScript* (*mLevelScript)(Level::cNewLevel& level) = nullptr;
    int (*mEntityListCount)(Level::cNewLevel& level) = nullptr;
    Entity::iEntityOwner* (*mEntityList)(Level::cNewLevel& level, int index) = nullptr;
    // Script::cScript::tryReadBool and tryReadFloat of (table, key).
    bool (*mTryReadBool)(Script::cScript& script, const cFxString<char>& table, const char* key,
                         bool& out) = nullptr;
    bool (*mTryReadFloat)(Script::cScript& script, const cFxString<char>& table, const char* key,
                          float& out) = nullptr;
};

void setInputGameAccess(const sInputGameAccess& access);
const sInputGameAccess& getInputGameAccess();
