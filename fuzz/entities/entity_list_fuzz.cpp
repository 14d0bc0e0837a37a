// libFuzzer target: a level list built from Lua tables the bytes describe
// (entity names, the factory's 31 kinds and a few unknown ones, the keys the
// built kinds read, with values of every type, and creation orders of every
// shape), created by the factory with or without factory data, its assets
// loaded (models made in memory, some names failing), updated and rendered
// twice, unloaded and destroyed. Nothing may crash, stop the program, leak an
// entity or a model reference, or leave the Lua stack other than it found it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

#include "entities/entity.h"
#include "entities/factory.h"
#include "entities/level_context.h"
#include "entities/models/basic_model_coll.h"
#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "platform/sc/sc.h"
#include "scene/geometry/geometry.h"
#include "services/refcount/ref_count.h"

namespace
{

// Lua's allocations go to gLuaHeap and the entities' to gEntityHeap, so each pool can be checked
// or sized on its own; LLVMFuzzerInitialize gives each 1 << 28 = 268435456 bytes.
cFxMemoryHeapPassThru gLuaHeap;
cFxMemoryHeapPassThru gEntityHeap;

// These are the entity names used as keys of g_level. "data" is also the key buildList sets after
// the entities, so an entity named "data" survives only when no data is chosen. Names such as
// "creationOrder", "cppEntPointer", "", "x/y", "[0]" and the case variant "Lamp" test how names
// are matched and split.
const char* const kNames[] = {"lamp", "shade",         "lights",        "a",   "b", "data", "", "x/y",
                              "[0]",  "cppEntPointer", "creationOrder", "Lamp"};
// pickType maps rows kFactoryRows to kFactoryRows + 4 onto these five entries, in order. They are
// a type no factory row has, the empty string, and case or trailing-space variants of names that
// may match.
const char* const kExtraTypes[] = {"Frame", "unknown", "", "frame ", "lightinginfo"};
// These keys are drawn both for the entity tables and for nested tables, so any key can turn up at
// any depth. "cppType" is among them, so the kind buildList sets first can be overwritten.
const char* const kKeys[] = {"cppType",
                             "updatePriority",
                             "renderPriority",
                             "writeToCppFrequency",
                             "readFromCppFrequency",
                             "doCppRender",
                             "isHiddenInCutscene",
                             "renderReflections",
                             "writeToCppNow",
                             "position",
                             "orientation",
                             "scale",
                             "attachedToTable",
                             "entity",
                             "name",
                             "bone",
                             "offset",
                             "maxLights",
                             "hudRenderPriority",
                             "lightingRigDirty",
                             "hudLighting",
                             "lights",
                             "enabled",
                             "type",
                             "intensity",
                             "colour",
                             "direction",
                             "forward",
                             "diffuse",
                             "specular",
                             "ambient",
                             "isGroupable",
                             "model",
                             "loadTextureGroup",
                             "models",
                             "modelsValidate",
                             "useInstanceGeometry",
                             "bones",
                             "hasCollision",
                             "canBePicked",
                             "lightAmbientOnly",
                             "useAxisAngleRotation",
                             "rotationAngle",
                             "noShadow",
                             "texSwap_doSwap",
                             "texSwap_replaceWith",
                             "texSwap_lookFor",
                             "baseAlpha",
                             "setUVs",
                             "ambientColourMod",
                             "diffuseColourMod",
                             "useTexClamp",
                             "cameraToUse",
                             "normalCamera",
                             "cameraToUseEntityOwner",
                             "textureGroup",
                             "outputTextureDebugInfo",
                             "isActive",
                             "lookAtPoint",
                             "fov",
                             "nearClip",
                             "farClip",
                             "cameraDistance",
                             "priority",
                             "x",
                             "y",
                             "z",
                             "r",
                             "g",
                             "b",
                             "a"};
// "missing" is the one model name loadModel refuses. "1.5" is a string that reads as a number.
const char* const kStrings[] = {"lightAmbient", "lightDirectional", "lightPoint", "lamp", "tip", "", "1.5",
                                "Cube", "cube", "missing", "unavailable", "g_level", "Root"};

// Models made in memory: empty geometries with a box of ±1;
// "missing" does not load.
cHcGeometry* loadModel(const cFxString<char>& name, cFxMemoryHeap&)
{
    // Returning null here drives the failure path of the geometry reference array for any entity
    // that names this model.
    if (name == "missing")
        return nullptr;
    // The geometry stays owned by gGeoms until its count drops and unloadModel deletes it.
    auto* geometry = new cHcGeometry();
    geometry->mRootMaxExtents = cFxVector4(1.0f, 1.0f, 1.0f, 1.0f);
    return geometry;
}
void unloadModel(cHcGeometry* geometry, cFxMemoryHeap&)
{
    delete geometry;
}
// Groups are never read, so loadGroup hands out slot addresses in turn, wrapping at the array's
// capacity. After capacity loads, addresses repeat.
int gGroups[RefCount::tTexGroupArray::getCapacity()];
int gGroupCount = 0;
cHcTextureGroup* loadGroup(const cFxString<char>&, cFxMemoryHeap&)
{
    // Nothing reads a group in these entities: an address stands for it.
    return reinterpret_cast<cHcTextureGroup*>(&gGroups[gGroupCount++ % RefCount::tTexGroupArray::getCapacity()]);
}
// The addresses point into gGroups, so nothing is freed here.
void unloadGroup(cHcTextureGroup*, cFxMemoryHeap&) {}
// Both arrays are made once in LLVMFuzzerInitialize and installed in RefCount::gRefCount. The end
// of each run checks every slot of them.
RefCount::tGeomArray* gGeoms = nullptr;
RefCount::tTexGroupArray* gTexGroups = nullptr;

// This is a level context with exactly one entity list. Index 0 and the main list both return the
// owner the test builds. The lighting entity stays null until an entity registers itself through
// SetLightingMngrEnt.
class cFuzzLevel : public Entity::iLevelContext
{
public:
    // The list is held by reference. In LLVMFuzzerTestOneInput the owner is declared before the
    // level in the same scope, so it outlives it.
    explicit cFuzzLevel(Entity::iEntityOwner& list) : mList(list) {}
    void SetLightingMngrEnt(Entity::cLightingInfo* entity) override { mLighting = entity; }
    Entity::cLightingInfo* getLightingMngrEnt() const override { return mLighting; }
    int getNumOfEntityLists() const override { return 1; }
    // Only index 0 exists, matching getNumOfEntityLists; any other index yields null.
    Entity::iEntityOwner* getEntityOwner(int i) const override { return i == 0 ? &mList : nullptr; }
    Entity::iEntityOwner* getMainEntityListOwner() const override { return &mList; }
    Entity::cLightingInfo* mLighting = nullptr;
    Entity::iEntityOwner& mList;
};

template <class tArray> const char* pick(cFuzzInput& input, const tArray& items)
{
    // The read range is 0 to size - 1. For kStrings, with 13 entries, that is 0..12.
    return items[input.readInRange<size_t>(0, std::size(items) - 1)];
}

const char* pickType(cFuzzInput& input)
{
    // The range is inclusive, so it has kFactoryRows + 5 values. For example, row kFactoryRows + 2
    // gives kExtraTypes[2], the empty string.
    const int row = input.readInRange<int>(0, Entity::kFactoryRows + 4);
    if (row < Entity::kFactoryRows)
        return Entity::gEntMap()[row].mCppType.getCStr();
    return kExtraTypes[row - Entity::kFactoryRows];
}

// Pushes one value: a number (any float, NaN and infinities included), a
// string, a boolean, or a table of up to 6 fields, nested up to `depth`.
void pushValue(lua_State* L, cFuzzInput& input, int depth)
{
    // With depth above 0, cases 4 and 5 both reach the table branch. At depth 0 only the four
    // scalar cases 0..3 are possible, which ends the recursion.
    switch (input.readInRange<int>(0, depth > 0 ? 5 : 3))
    {
    case 0:
        lua_pushnumber(L, input.readFloat());
        break;
    case 1:
        lua_pushstring(L, input.readBool() ? pick(input, kStrings) : pickType(input));
        break;
    case 2:
        lua_pushboolean(L, input.readBool());
        break;
    case 3:
        // These are whole numbers from -3 to 20, pushed as floats, so counts, indices and
        // priorities land on small and negative values.
        lua_pushnumber(L, static_cast<float>(input.readInRange<int>(-3, 20)));
        break;
    default:
    {
        lua_newtable(L);
        // Keys are either a name from kKeys or an integer 1..4, so the table can mix hash and
        // array parts. A repeated key overwrites the earlier value.
        const int fields = input.readInRange<int>(0, 6);
        for (int i = 0; i < fields; ++i)
        {
            if (input.readBool())
                lua_pushstring(L, pick(input, kKeys));
            else
                lua_pushnumber(L, static_cast<float>(input.readInRange<int>(1, 4)));
            // Each level lowers depth. From depth 3 in buildList, tables can nest three levels
            // below the entity table before only scalars remain.
            pushValue(L, input, depth - 1);
            // The key sits at -2, the value at -1 and the table at -3. lua_settable pops the key
            // and value, leaving the table for the next field.
            lua_settable(L, -3);
        }
        break;
    }
    }
}

// The list table g_level: entity tables (mostly tables with a kind and
// keys), then its data with a creation order.
void buildList(lua_State* L, cFuzzInput& input)
{
    // The list table stays on the stack until lua_setglobal pops it at the end.
    lua_newtable(L);
    // Names may repeat, and a later entity replaces an earlier one of the same name, so the list
    // can hold fewer than the count read.
    const int entities = input.readInRange<int>(0, 8);
    for (int i = 0; i < entities; ++i)
    {
        lua_pushstring(L, pick(input, kNames));
        // One value in eight, a 0 from 0..7, makes the entity a scalar instead of a table.
        if (input.readInRange<int>(0, 7) == 0)
            pushValue(L, input, 0);
        else
        {
            lua_newtable(L);
            lua_pushstring(L, pickType(input));
            // The kind is set first, so a later "cppType" key can replace it with a value of any
            // type.
            lua_setfield(L, -2, "cppType");
            const int keys = input.readInRange<int>(0, 8);
            for (int k = 0; k < keys; ++k)
            {
                lua_pushstring(L, pick(input, kKeys));
                pushValue(L, input, 3);
                lua_settable(L, -3);
            }
        }
        lua_settable(L, -3);
    }
    // 0 leaves out data, 1 makes data a scalar, and 2..4 make a data table.
    switch (input.readInRange<int>(0, 4))
    {
    case 0:
        break; // no data
    case 1:
        pushValue(L, input, 0);
        lua_setfield(L, -2, "data");
        break;
    default:
    {
        lua_newtable(L);
        // One data table in six has no creationOrder.
        if (input.readInRange<int>(0, 5) != 0)
        {
            lua_newtable(L);
            const int records = input.readInRange<int>(0, 16);
            for (int i = 1; i <= records; ++i)
            {
                // One record in six is any value at depth 1, possibly a small table. The rest are
                // tables holding only a name.
                if (input.readInRange<int>(0, 5) == 0)
                    pushValue(L, input, 1);
                else
                {
                    lua_newtable(L);
                    lua_pushstring(L, pick(input, kNames));
                    lua_setfield(L, -2, "name");
                }
                // Half the records go to index i. The others go to a number from -2 to 40, which
                // gives holes, duplicates, a zero index and negative indices.
                lua_rawseti(L, -2, input.readBool() ? i : input.readInRange<int>(-2, 40));
            }
            lua_setfield(L, -2, "creationOrder");
        }
        lua_setfield(L, -2, "data");
        break;
    }
    }
    // This pops the list table, so the stack is back to its height before buildList.
    lua_setglobal(L, "g_level");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The base systems must be up before the heaps are initialised and the reference arrays are
    // created.
    hcBaseInit(0, nullptr, false, false);
    // The defaults, never the settings file of the user running the target.
    SCHostSetSettings(sSCHostSettings());
    gLuaHeap.init("FuzzLua", 1 << 28);
    gEntityHeap.init("FuzzEntities", 1 << 28);
    // These heap pointers are globals the Lua and entity code allocate through, so they are set
    // once before any run.
    Mem::luaSmallAllocs = Mem::luaLargeAllocs = &gLuaHeap;
    // The heaps the program's memory configuration always names (a
    // navigation mesh takes its polygons from the undecided one).
    Mem::luaEntities = Mem::luaTxtResource = Mem::luaAnimModel = Mem::luaBasicModel = Mem::undecided =
        &gEntityHeap;
    // The reference arrays call loadModel/unloadModel and loadGroup/unloadGroup, so models come
    // from memory and never from disc.
    gGeoms = new RefCount::tGeomArray(loadModel, unloadModel);
    gTexGroups = new RefCount::tTexGroupArray(loadGroup, unloadGroup);
    RefCount::gRefCount.mGeoms = gGeoms;
    RefCount::gRefCount.mTexGroups = gTexGroups;
    return 0;
}

// Each run makes a fresh manager and script. The inner scope destroys the owner and level before
// the checks that follow it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    cFuzzInput input(data, size);
    Entity::cEntityMngr manager;
    Script::cScript script("entity fuzz");
    lua_State* L = script.getLuaState();
    {
        // The owner registers a list of 64 entries named g_level with the manager. Its destructor
        // must return that list, which is why the manager check comes after the scope.
        Entity::iEntityOwner owner(manager, 64, "g_level");
        buildList(L, input);
        // The height is taken after the table is built, so the comparison below covers creation,
        // loading, contexts, update and render.
        const int top = lua_gettop(L);
        cFuzzLevel level(owner);
        Entity::sFactoryData factoryData;
        factoryData.mLevel = &level;
        // One bool decides between the factory data holding the fuzz level and null, so both paths
        // are exercised.
        Entity::luaFactory_createAllEntitiesInTable(owner, script, "g_level",
                                                    input.readBool() ? &factoryData : nullptr);
        Entity::cIterator loads(owner);
        while (loads.next())
            (*loads)->loadAssets(gEntityHeap);
        // Contexts are set up after every entity has loaded its assets and torn down before the
        // stack check and the unloads.
        Entity::cLuaBasicModelColl::initContexts(level);
        // The second frame runs on the state the first one left.
        for (int frame = 0; frame < 2; ++frame)
        {
            Entity::cIterator updates(owner);
            while (updates.next())
            {
                (*updates)->update(1.0f, 1.0f / 60.0f);
                // An entity is drawn only when it reports itself as to be rendered.
                if ((*updates)->getIsToBeRendered())
                    (*updates)->render();
            }
        }
        Entity::cLuaBasicModelColl::deinitContexts(level);
        if (lua_gettop(L) != top)
            std::abort();
        // Each entity unloads its assets before it is destroyed, so the reference counts can drop
        // back before the check below.
        Entity::cIterator ends(owner);
        while (ends.next())
        {
            (*ends)->unloadAssets();
            (*ends)->destroy();
        }
    }
    // Every list went back with its owner, every model reference with its
    // entity.
    for (int i = 0; i < Entity::cEntityMngr::kMaxLists; ++i)
        if (manager.getEntityList(i) != nullptr)
            std::abort();
    // The loop bound is the geometry array's capacity, and both arrays are indexed with it. Every
    // slot must read -1 after the run.
    for (int i = 0; i < RefCount::tGeomArray::getCapacity(); ++i)
        if (gGeoms->getElement(i).mCount != -1 || gTexGroups->getElement(i).mCount != -1)
            std::abort();
    return 0;
}
