// The Lua entity factory: a list table's entities, named in its
// data.creationOrder, become native entities in three creation passes (0, 1,
// 2), so that resources, lighting and particle managers exist before the
// models and effects that use them. Each entity table names its kind in
// "cppType", looked up in the 31 rows of gEntMap; a table without a known
// kind becomes a plain Lua entity in pass 0. Every entity made gets its
// asset heap from its row, and its address written into its table as
// "cppEntPointer" (light user data).
//
// Runs on the thread that builds the list (the worker for a level's lists);
// the table is read-only once built.
#pragma once

#include <cstdint>

#include "entities/entity.h"
#include "foundation/text/string.h"

class cFxMemoryHeap;

namespace Audio
{
class cAudioManager;
}
namespace Effects
{
class cLightingMngr;
class cParticleMngr_quembra;
} // namespace Effects
namespace Gamestate
{
class cAlwaysOn;
}
namespace Script
{
class cScript;
}
namespace Session
{
class cSessionMngr;
}

namespace Entity
{

class cLightingInfo;
class iLevelContext;

// The context of a level's create functions. The always-on state passes
// none; run-time creation without a level only the particle and audio
// managers.
struct sFactoryData
{
    Effects::cLightingMngr* mLightingMngr = nullptr;
    // The level's lighting entity once pass 0 has made it.
    cLightingInfo* mLightingMngrEnt = nullptr;
    Effects::cParticleMngr_quembra* mParticleMngr = nullptr;
    Gamestate::cAlwaysOn* mAlwaysOn = nullptr;
    Session::cSessionMngr* mSessionMngr = nullptr;
    Audio::cAudioManager* mAudioManager = nullptr;
    iLevelContext* mLevel = nullptr;
};

using tFactoryCreate = iEntity* (*)(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                    sFactoryData* data);
using tFactoryPostConstruct = void (*)(iEntity& entity, sFactoryData* data);

// One row of the factory table. A row without a create function handles its
// kind by making nothing.
struct sFactoryMap
{
    cFxString<char> mCppType;
    // The named heap pointer, read when an entity is made.
    cFxMemoryHeap** mHeap;
    int32_t mPass;
    tFactoryCreate mCreate;
    // Called instead of mCreate for a table whose "isGroupable" is true; its
    // result is ignored.
    tFactoryCreate mCreateGroup;
    tFactoryPostConstruct mPostConstruct;
};

constexpr int kFactoryRows = 31;

// The 31 rows in search order (the first exact, case-sensitive match of
// cppType wins); built on first use.
const sFactoryMap* gEntMap();
// The row of a cppType; null for an unknown one.
const sFactoryMap* findFactoryRow(const cFxString<char>& cppType);

// Creates every entity listed in T.data.creationOrder (T the global named
// `table`) into the owner's list, pass by pass, then empties
// T.data.creationOrder. A record named "data" is skipped; so, with a debug
// message, is a record with an empty name or whose entity table is missing.
void luaFactory_createAllEntitiesInTable(const iEntityOwner& owner, Script::cScript& script,
                                         cFxString<char> table, sFactoryData* data);
// One entity at `path` if its kind belongs to the pass; null when nothing was
// made or the table went to a group creator.
iEntity* luaFactory_createSingleEntity(const iEntityOwner& owner, Script::cScript& script,
                                       cFxString<char> path, int pass, sFactoryData* data);
// The same without passes or grouping, for run-time creation.
iEntity* luaFactory_createSingleEntity(const iEntityOwner& owner, Script::cScript& script,
                                       cFxString<char> path, sFactoryData* data);

// Writes the entity's address as "cppEntPointer" into the table at its full
// name (missing tables on the way are made).
void registerCppPointer(Script::cScript& script, iEntity& entity);
// Makes the entity the factory data's and the level's lighting entity.
// Without factory data or a level, that part is skipped with a debug message.
void postConstruct_lightMngrEnt(iEntity& entity, sFactoryData* data);

} // namespace Entity
