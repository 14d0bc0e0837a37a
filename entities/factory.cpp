/*
 * Turns the entity tables of a Lua script into native entities. gEntMap builds a fixed table once
 * from kRows. Each row maps a cppType string to a creation pass, a heap and create, group-create
 * and post-construct functions. luaFactory_createAllEntitiesInTable walks T.data.creationOrder
 * once per pass, and createPass hands each valid record to luaFactory_createSingleEntity. That
 * function picks the row and then makes the entity through createFromRow, passes it to the group
 * creator, or falls back to a plain Lua entity. The Lua stack is shared state throughout:
 * createPass must keep the lua_next key on top, and the entry points put the stack back to the
 * height they found.
 */
#include "entities/factory.h"

extern "C"
{
#include "lua.h"
}

#include "entities/anims/anim_model.h"
#include "entities/anims/host.h"
#include "entities/audio/audio_entities.h"
#include "entities/effects/effect_fog.h"
#include "entities/effects/particle_emitter.h"
#include "entities/effects/particle_manager_entity.h"
#include "entities/camera/camera.h"
#include "entities/camera/impostor.h"
#include "entities/frames/lua_frame.h"
#include "entities/herding/chicken_run.h"
#include "entities/level_context.h"
#include "entities/lights/lighting_info.h"
#include "entities/lua/line_renderer.h"
#include "entities/lua/lua_entity.h"
#include "entities/models/basic_model.h"
#include "entities/models/basic_model_coll.h"
#include "entities/models/ground_reflection.h"
#include "entities/models/resources.h"
#include "entities/models/shadow_blob_renderer.h"
#include "entities/navigation/collision_mesh.h"
#include "entities/screen/hud_text.h"
#include "entities/screen/particle_swarm.h"
#include "entities/screen/render_to_texture.h"
#include "entities/screen/sprite.h"
#include "foundation/debug/debug_stream.h"
#include "game/heap_table.h"
#include "game/script/script.h"

namespace Entity
{

namespace
{
// Passes run in ascending order, so every pass-0 kind exists before any pass-1 kind is made; each
// creationOrder record is visited once per pass.
constexpr int kPasses = 3;

// The rows in search order. The kinds whose classes this build does not have
// yet keep their pass and heap with no create function: they are handled
// and make nothing, and never turn into plain Lua entities.
struct sRowSource
{
    const char* mCppType;
    // Points at the heap variable, not at a heap: createFromRow dereferences it only when an
    // entity is made, so it uses whatever heap the variable holds at that moment.
    cFxMemoryHeap** mHeap;
    int32_t mPass;
    tFactoryCreate mCreate;
    tFactoryCreate mCreateGroup;
    tFactoryPostConstruct mPostConstruct;
};

// Matching is on the whole string, so "camera" finds its own row and not "cameraAuto". basicModel
// is the only row with a group creator, and lightingInfo the only one with a post step.
const sRowSource kRows[kFactoryRows] = {
    {"textureResource", &Mem::luaTxtResource, 0, cTextureResource::createFromLua, nullptr, nullptr},
    {"modelResource", &Mem::luaTxtResource, 0, cModelResource::createFromLua, nullptr, nullptr},
    {"lightingInfo", &Mem::luaEntities, 0, cLightingInfo::createFromLua, nullptr, postConstruct_lightMngrEnt},
    {"audioProject", &Mem::luaEntities, 1, cAudioProject::createFromLua, nullptr, nullptr},
    {"animModel", &Mem::luaAnimModel, 1, cLuaAnimModel::createFromLua, nullptr, nullptr},
    {"basicModel", &Mem::luaBasicModel, 1, cLuaBasicModel::createFromLua, cLuaBasicModelColl::createFromLua,
     nullptr},
    {"cameraAuto", &Mem::luaEntities, 1, cCameraAuto::createFromLua, nullptr, nullptr},
    {"camera", &Mem::luaEntities, 1, cCamera::createFromLua, nullptr, nullptr},
    {"cameraImpostor", &Mem::luaEntities, 1, cImpostor::createFromLua, nullptr, nullptr},
    {"colouredPrimitive", &Mem::luaEntities, 1, cLuaColouredPrimitive::createFromLua, nullptr, nullptr},
    {"frame", &Mem::luaEntities, 1, cLuaFrame::createFromLua, nullptr, nullptr},
    {"navMesh", &Mem::luaEntities, 1, cCollisionMesh::createFromLua, nullptr, nullptr},
    {"particleEmitter", &Mem::luaEntities, 1, cLuaParticleEmitter::createFromLua, nullptr, nullptr},
    {"lineRenderer", &Mem::luaEntities, 1, cLuaLineRenderer::createFromLua, nullptr, nullptr},
    {"pointOfInterest", &Mem::luaEntities, 1, cPointOfInterest::createFromLua, nullptr, nullptr},
    {"particleManager_quembra", &Mem::luaEntities, 0, cParticleMngr_Lua::createFromLua, nullptr, nullptr},
    {"groundReflectionModel", &Mem::luaEntities, 1, cLuaGroundReflection::createFromLua, nullptr, nullptr},
    {"shadowBlobRenderer", &Mem::luaEntities, 2, cShadowBlobRenderer::createFromLua, nullptr, nullptr},
    {"spriteBatch", &Mem::luaEntities, 2, cSpriteBatch::createFromLua, nullptr, nullptr},
    {"fortuneTellerParticleSwarm", &Mem::luaEntities, 2, cFortuneTellerParticleSwarm::createFromLua, nullptr,
     nullptr},
    {"host", &Mem::luaEntities, 1, cMvHost::createFromLua, nullptr, nullptr},
    {"renderToTexture", &Mem::luaEntities, 1, cRenderToTextureEntity::createFromLua, nullptr, nullptr},
    {"chickenRun", &Mem::luaEntities, 1, cChickenRun::createFromLua, nullptr, nullptr},
    {"sprite", &Mem::luaEntities, 1, cLuaSprite::createFromLua, nullptr, nullptr},
    {"textSprite", &Mem::luaEntities, 1, cLuaHudText::createFromLua, nullptr, nullptr},
    {"effectFog", &Mem::luaEntities, 1, cEffectFog::createFromLua, nullptr, nullptr},
    {"audioEvent", &Mem::luaEntities, 2, cAudioEvent::createFromLua, nullptr, nullptr},
    {"audioMusicCue", &Mem::luaEntities, 2, cAudioMusicCue::createFromLua, nullptr, nullptr},
    {"audioReverb", &Mem::luaEntities, 2, cAudioReverb::createFromLua, nullptr, nullptr},
    {"navPolygon", &Mem::luaEntities, 2, nullptr, nullptr, nullptr},
    {"none", &Mem::luaEntities, 2, nullptr, nullptr, nullptr},
};

// The table at `path` is a Lua table.
bool isEntityTable(Script::cScript& script, const cFxString<char>& path)
{
    lua_State* L = script.getLuaState();
    const int top = lua_gettop(L);
    int depth = 0;
    const bool found = script.jumpToTable(path, cFxString<char>(), false, depth) && lua_istable(L, -1);
    // Resetting to the saved top drops whatever jumpToTable left on the stack, whether or not the
    // walk succeeded.
    lua_settop(L, top);
    return found;
}

// The plain Lua entity of a table without a known kind.
iEntity* createPlainEntity(const iEntityOwner& owner, Script::cScript& script, const cFxString<char>& path)
{
    iEntity* entity = cLuaEntity::createFromLua(owner, script, path);
    entity->setAssetHeap(Mem::luaEntities);
    registerCppPointer(script, *entity);
    entity->debug_setLuaCppType("default cLuaEntity");
    return entity;
}

// Made by a matching row with a create function: asset heap, post step,
// pointer in Lua, type text.
iEntity* createFromRow(const sFactoryMap& row, const iEntityOwner& owner, Script::cScript& script,
                       const cFxString<char>& path, sFactoryData* data)
{
    iEntity* entity = row.mCreate(owner, script, path, data);
    // A failed create returns before the asset heap, post step and Lua pointer are applied, so the
    // script table gets no cppEntPointer.
    if (entity == nullptr)
        return nullptr;
    entity->setAssetHeap(*row.mHeap);
    if (row.mPostConstruct != nullptr)
        row.mPostConstruct(*entity, data);
    registerCppPointer(script, *entity);
    entity->debug_setLuaCppType(row.mCppType);
    return entity;
}

// Creates the records of the creationOrder table on top of the stack that
// belong to the pass.
void createPass(const iEntityOwner& owner, Script::cScript& script, const cFxString<char>& table, int pass,
                sFactoryData* data)
{
    lua_State* L = script.getLuaState();
    // lua_next starts from a nil key and pushes a key and a value on each step. The value is
    // popped at the end of each step, so the key stays on top for the next call and creationOrder
    // stays at -2.
    lua_pushnil(L);
    while (lua_next(L, -2) != 0)
    {
        cFxString<char> name;
        // Only a record that is itself a table yields a name; any other value leaves the name
        // empty and ends up in the no-name message.
        if (lua_istable(L, -1))
            script.tryStackReadString("name", name);
        // This path must pop the value itself, because continue skips the pop at the bottom of the
        // loop.
        if (name == "data")
        {
            lua_pop(L, 1);
            continue;
        }
        // For table "level" and name "tree", the entity table is "level/tree".
        const cFxString<char> path = table + "/" + name;
        if (name.length() == 0)
        {
            // Messages are printed only in pass 0, so a bad record is reported once, not three
            // times.
            if (pass == 0)
                cDebugStream::outputString("Entity factory: a record of %s.data.creationOrder has no name\n",
                                           table.getCStr());
        }
        else if (!isEntityTable(script, path))
        {
            if (pass == 0)
                cDebugStream::outputString("Entity factory: no entity table at \"%s\"\n", path.getCStr());
        }
        else
            luaFactory_createSingleEntity(owner, script, path, pass, data);
        lua_pop(L, 1);
    }
}
} // namespace

const sFactoryMap* gEntMap()
{
    // A function-local static: C++ builds it once, on the first call, even when several threads
    // call at the same time.
    static const struct sTable
    {
        sTable()
        {
            for (int i = 0; i < kFactoryRows; ++i)
            {
                const sRowSource& source = kRows[i];
                mRows[i] = {cFxString<char>(source.mCppType),
                            source.mHeap,
                            source.mPass,
                            source.mCreate,
                            source.mCreateGroup,
                            source.mPostConstruct};
            }
        }
        sFactoryMap mRows[kFactoryRows];
    } table;
    return table.mRows;
}

const sFactoryMap* findFactoryRow(const cFxString<char>& cppType)
{
    const sFactoryMap* rows = gEntMap();
    for (int i = 0; i < kFactoryRows; ++i)
    {
        // A linear search; an empty or unknown cppType falls through to null.
        if (rows[i].mCppType == cppType)
            return &rows[i];
    }
    return nullptr;
}

void luaFactory_createAllEntitiesInTable(const iEntityOwner& owner, Script::cScript& script,
                                         cFxString<char> table, sFactoryData* data)
{
    lua_State* L = script.getLuaState();
    lua_checkstack(L, 6);
    const int top = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    // Each step needs a table to descend into: a value of another type ends
    // the walk as a missing one does.
    if (!script.stackEnsureTable(table.getCStr(), false) || !lua_istable(L, -1) ||
        !script.stackEnsureTable("data", false) || !lua_istable(L, -1))
    {
        lua_settop(L, top);
        return;
    }
    // An absolute index, because the pushes that follow move data away from -1.
    const int dataIndex = lua_gettop(L);
    if (script.stackEnsureTable("creationOrder", false))
    {
        if (lua_istable(L, -1))
        {
            // createPass ends with the stack as it found it, so creationOrder is still on top for
            // the next pass.
            for (int pass = 0; pass < kPasses; ++pass)
                createPass(owner, script, table, pass, data);
        }
        lua_pop(L, 1);
    }
    // A second call creates nothing.
    lua_newtable(L);
    // The empty table replaces creationOrder even when creationOrder was missing or was not a
    // table.
    lua_setfield(L, dataIndex, "creationOrder");
    lua_settop(L, top);
}

iEntity* luaFactory_createSingleEntity(const iEntityOwner& owner, Script::cScript& script,
                                       cFxString<char> path, int pass, sFactoryData* data)
{
    cFxString<char> cppType;
    // handled is set for any known cppType, whatever its pass, so a known kind never becomes a
    // plain Lua entity.
    bool handled = false;
    iEntity* entity = nullptr;
    if (script.tryReadString(path, "cppType", cppType))
    {
        if (const sFactoryMap* row = findFactoryRow(cppType))
        {
            handled = true;
            // Example: "shadowBlobRenderer" (pass 2) is handled in passes 0 and 1 but made only in
            // pass 2; "navPolygon" is handled in every pass and never made.
            if (row->mPass == pass && row->mCreate != nullptr)
            {
                bool groupable = false;
                // Grouping needs a group creator in the row and an isGroupable field that reads as
                // true. The group path drops the creator's result and skips the asset heap, post
                // step and Lua pointer of createFromRow.
                if (row->mCreateGroup != nullptr && script.tryReadBool(path, "isGroupable", groupable) &&
                    groupable)
                    row->mCreateGroup(owner, script, path, data);
                else
                    entity = createFromRow(*row, owner, script, path, data);
            }
        }
    }
    // Only a missing or unknown cppType reaches this, and only once, in pass 0.
    if (!handled && pass == 0)
        entity = createPlainEntity(owner, script, path);
    return entity;
}

iEntity* luaFactory_createSingleEntity(const iEntityOwner& owner, Script::cScript& script,
                                       cFxString<char> path, sFactoryData* data)
{
    cFxString<char> cppType;
    if (script.tryReadString(path, "cppType", cppType))
    {
        if (const sFactoryMap* row = findFactoryRow(cppType))
            return row->mCreate != nullptr ? createFromRow(*row, owner, script, path, data) : nullptr;
    }
    return createPlainEntity(owner, script, path);
}

void registerCppPointer(Script::cScript& script, iEntity& entity)
{
    script.writePointer(entity.getFullName(), "cppEntPointer", &entity);
}

void postConstruct_lightMngrEnt(iEntity& entity, sFactoryData* data)
{
    if (data == nullptr)
    {
        cDebugStream::outputString("Entity factory: \"%s\" is made without a level: it lights nothing\n",
                                   entity.getFullName().getCStr());
        return;
    }
    // Only the lightingInfo row names this post step, so the entity here is the one that row's
    // create function returned.
    auto* lighting = static_cast<cLightingInfo*>(&entity);
    // The factory data keeps the entity even without a level, so later create calls that share the
    // same data can see it.
    data->mLightingMngrEnt = lighting;
    if (data->mLevel != nullptr)
        data->mLevel->SetLightingMngrEnt(lighting);
    else
        cDebugStream::outputString("Entity factory: \"%s\" is made without a level: it lights nothing\n",
                                   entity.getFullName().getCStr());
}

} // namespace Entity
