// The entity factory. Stand-in until the entity subsystem lands: it creates
// nothing and records which tables it was asked to build, in order.
#pragma once

#include "entities/entity.h"
#include "foundation/text/string.h"

namespace Script
{
class cScript;
}

namespace Level
{
class cNewLevel;
}

namespace Entity
{

struct sFactoryData
{
    Level::cNewLevel* mLevel = nullptr;
};

void luaFactory_createAllEntitiesInTable(const iEntityOwner& owner, Script::cScript& script,
                                         cFxString<char> table, sFactoryData* data);

// Test support: the tables of every call so far, joined by ",", and a reset.
cFxString<char> testFactoryCalls();
void testResetFactoryCalls();

} // namespace Entity
