// libFuzzer target: "navPolygon" tables built from the bytes (any number of
// vertices, elements of any type or missing, non-finite coordinates,
// triangle lists of any length with indices in and out of range, missing or
// mistyped property keys, other children of the list beside them), made
// into a navigation mesh, linked, drawn with its debug switch on and
// destroyed. Nothing may crash, stop the program or leave the Lua stack
// other than it found it.

#include <cmath>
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
#include "entities/navigation/collision_mesh.h"
#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "platform/gx/gx_host.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"

namespace
{

// Lua allocations go to gLuaHeap and entities to gEntityHeap. Both are 268435456 bytes, and
// gEntityHeap also serves the undecided heap.
cFxMemoryHeapPassThru gLuaHeap;
cFxMemoryHeapPassThru gEntityHeap;

const char* const kKeys[] = {"cppType", "vertices", "triangles", "soundProperty", "speedModifier", "colour",
                             "r", "g", "b", "a", "renderPriority"};
const char* const kStrings[] = {"navPolygon", "Wood", "Metal", "Grass", "wood", "Full Speed", "Half Speed",
                                "Quarter Speed", "", "navMesh"};
// These edge values are drawn by pushNumber, including ±1e30, infinity and NaN.
const float kNumbers[] = {0.0f, 1.0f, -1.0f, 2.0f, 3.0f, 0.5f, 255.0f, 1e30f, -1e30f, INFINITY, NAN};

void pushNumber(lua_State* L, cFuzzInput& in)
{
    // Each case is one of three: a value from kNumbers, a whole number from -3 to 12 that can act
    // as a vertex index, or any float.
    switch (in.readInRange<int>(0, 2))
    {
    case 0:
        lua_pushnumber(L, in.pick(kNumbers));
        break;
    case 1:
        lua_pushnumber(L, in.readInRange<int>(-3, 12));
        break;
    default:
        lua_pushnumber(L, in.readFloat());
        break;
    }
}

// A value of any type, mostly small numbers.
void pushValue(lua_State* L, cFuzzInput& in, int depth)
{
    // Above depth 2 only scalars are drawn. Called with 1, tables can nest two deep; called with
    // 2, only one deep.
    switch (in.readInRange<int>(0, depth > 2 ? 3 : 5))
    {
    case 0:
    case 1:
        pushNumber(L, in);
        break;
    case 2:
        lua_pushstring(L, in.pick(kStrings));
        break;
    case 3:
        lua_pushboolean(L, in.readBool());
        break;
    default:
    {
        lua_newtable(L);
        const int fields = in.readInRange<int>(0, 5);
        // The loop also stops when the input is used up, so short inputs end quickly.
        for (int i = 0; i < fields && in.remaining() > 0; ++i)
        {
            // The value is pushed before its key is chosen. Both lua_rawseti and lua_setfield pop
            // it into the table below.
            pushValue(L, in, depth + 1);
            if (in.readBool())
                lua_rawseti(L, -2, in.readInRange<int>(1, 4));
            else
                lua_setfield(L, -2, in.pick(kKeys));
        }
        break;
    }
    }
}

// An array of `count` elements, each mostly a triple of numbers, at times
// something else or a hole.
void pushTriples(lua_State* L, cFuzzInput& in, int count)
{
    lua_newtable(L);
    for (int i = 1; i <= count && in.remaining() > 0; ++i)
    {
        // Of 0..7: 0 leaves index i empty, 1 puts any value there, 2 makes a table of 0 to 4
        // numbers, and 3..7 make a triple.
        const int shape = in.readInRange<int>(0, 7);
        if (shape == 0)
            continue; // a hole
        if (shape == 1)
            pushValue(L, in, 2);
        else
        {
            lua_newtable(L);
            const int elements = shape == 2 ? in.readInRange<int>(0, 4) : 3;
            for (int k = 1; k <= elements; ++k)
            {
                pushNumber(L, in);
                lua_rawseti(L, -2, k);
            }
        }
        lua_rawseti(L, -2, i);
    }
}

void pushPolygon(lua_State* L, cFuzzInput& in)
{
    lua_newtable(L);
    // Seven polygons in eight get the "navPolygon" kind; the rest get any value.
    if (in.readInRange<int>(0, 7) != 0)
        lua_pushstring(L, "navPolygon");
    else
        pushValue(L, in, 2);
    lua_setfield(L, -2, "cppType");
    // The triangle list may hold up to vertices + 2 entries. For example, 3 vertices allow 0..5,
    // so triangles can outnumber vertices.
    const int vertices = in.readInRange<int>(0, 40);
    if (in.readInRange<int>(0, 7) != 0)
        pushTriples(L, in, vertices);
    else
        pushValue(L, in, 1);
    lua_setfield(L, -2, "vertices");
    if (in.readInRange<int>(0, 7) != 0)
        pushTriples(L, in, in.readInRange<int>(0, vertices + 2));
    else
        pushValue(L, in, 1);
    lua_setfield(L, -2, "triangles");
    // These extra keys come from kKeys, so they can overwrite cppType, vertices or triangles.
    const int extras = in.readInRange<int>(0, 4);
    for (int i = 0; i < extras && in.remaining() > 0; ++i)
    {
        pushValue(L, in, 1);
        lua_setfield(L, -2, in.pick(kKeys));
    }
}

void startDisplay()
{
    VIHostReset();
    // A deterministic clock keeps the display's timing the same from run to run.
    VIHostSetClock(eVIHostClock::deterministic);
    GXHostReset();
    SCHostSetSettings(sSCHostSettings());
    // The display and draw interface must be initialised before any render call draws.
    cHcDisplayManager::mSingleInstance.init(nullptr, 640, 448, "fuzz", false, cHcDisplayManager::eAntialias_None,
                                            nullptr);
    cHcDrawInterface::mSingleInstance.init();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hcBaseInit(0, nullptr, false, false);
    gLuaHeap.init("FuzzLua", 1 << 28);
    gEntityHeap.init("FuzzEntities", 1 << 28);
    Mem::luaSmallAllocs = Mem::luaLargeAllocs = &gLuaHeap;
    Mem::luaEntities = Mem::undecided = &gEntityHeap;
    startDisplay();
    // With the debug switch on, render draws the mesh.
    Entity::cCollisionMesh::debugPage().mRender = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cFuzzInput in(data, size);
    Entity::cEntityMngr manager;
    Script::cScript script("fuzz");
    Entity::iEntityOwner owner(manager, 4, "g_level");
    lua_State* L = script.getLuaState();
    // g_level is pushed, then the mesh table, whose "navMesh" kind is set. lua_setfield then pops
    // the mesh into g_level.mesh, leaving g_level on top.
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "navMesh");
    lua_setfield(L, -2, "cppType");
    lua_setfield(L, -2, "mesh");
    // Each child goes into g_level beside mesh, not into the mesh table.
    const int children = in.readInRange<int>(0, 6);
    for (int i = 0; i < children && in.remaining() > 0; ++i)
    {
        if (in.readInRange<int>(0, 5) == 0)
            pushValue(L, in, 1);
        else
            pushPolygon(L, in);
        // Named and numbered children both.
        if (in.readBool())
            lua_rawseti(L, -2, i + 1);
        else
            lua_setfield(L, -2, ("p" + std::to_string(i)).c_str());
    }
    // This pops g_level, so the height read next is the one before the table was built.
    lua_setglobal(L, "g_level");

    const int top = lua_gettop(L);
    // The mesh is made from g_level/mesh without factory data. It is updated once and drawn once.
    Entity::iEntity* mesh = Entity::cCollisionMesh::createFromLua(owner, script, "g_level/mesh", nullptr);
    mesh->update(0.0f, 1.0f / 60.0f);
    mesh->render();
    // Creation, update or drawing that leaves the stack at another height ends the run.
    if (lua_gettop(L) != top)
        std::abort();
    mesh->unloadAssets();
    mesh->destroy();
    return 0;
}
