// libFuzzer target: sprite batch, particle swarm, sprite and HUD text tables
// built from the bytes (the keys the kinds read, with values of every type:
// numbers including huge and non-finite ones, strings of any length and odd
// byte counts, booleans, vectors and colours with missing fields, lists of
// any length), each made into its entity, updated and drawn twice, unloaded
// and destroyed. Nothing may crash, stop the program or leave the Lua stack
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
#include "entities/screen/hud_text.h"
#include "entities/screen/particle_swarm.h"
#include "entities/screen/sprite.h"
#include "entities/screen/sprite_batch.h"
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

// Lua allocations go to gLuaHeap and entities to gEntityHeap, each 268435456 bytes.
cFxMemoryHeapPassThru gLuaHeap;
cFxMemoryHeapPassThru gEntityHeap;

const char* const kKeys[] = {
    "texture", "zDepth", "sprites", "position", "colour", "size", "rotation", "playArea", "cursorRepulsor",
    "centre", "radius", "particleJoints", "theta", "distance", "textureName", "depth", "scale", "handle",
    "texCoordScale", "topLeftUV", "bottomRightUV", "clipBoxPosition", "clipBoxSize", "alphaMode",
    "enableDepthTest", "disableFiltering", "hide", "rawString", "displayString", "displayString2", "useTint",
    "topColour", "bounds", "HorizontalJustify", "VerticalJustify", "wordWrap", "includeExtraSpaces", "style",
    "setClipBox", "useJournalViewport", "renderTextCursor", "cursorOffset", "cursorFlashSpeed",
    "writeToCppFrequency", "x", "y", "w", "h", "r", "g", "b", "a"};
// These strings include case variants of justify words such as "RIGHT", "center" and "Bottom".
const char* const kStrings[] = {"spark", "", "RIGHT", "center", "left", "Bottom", "top", "TAG", "default"};
const float kNumbers[] = {0.0f, 1.0f, -1.0f, 0.5f, 500.0f, 1e30f, -1e30f, INFINITY, NAN, 3.14159f};

// pushTable and pushValue call each other, so one must be declared before both are defined.
void pushValue(lua_State* L, cFuzzInput& in, int depth);

// A table of a few fields, or a list of many entries of one shape.
void pushTable(lua_State* L, cFuzzInput& in, int depth)
{
    lua_newtable(L);
    // Half the tables are lists of 0 to 700 entries. Shape 0 sets "size" and the others "theta",
    // with value i % 7 (i = 9 gives 2) and "distance" = i. Shape 2 makes "position" any value;
    // shapes 0, 1 and 3 make it a number from -50 to 700.
    if (in.readBool())
    {
        const int count = in.readInRange<int>(0, 700);
        const int shape = in.readInRange<int>(0, 3);
        // The list also ends when the input runs out, so a 700-entry list needs enough bytes.
        for (int i = 1; i <= count && in.remaining() > 0; ++i)
        {
            lua_newtable(L);
            lua_pushnumber(L, i % 7);
            lua_setfield(L, -2, shape == 0 ? "size" : "theta");
            lua_pushnumber(L, i);
            lua_setfield(L, -2, "distance");
            if (shape == 2)
                pushValue(L, in, depth + 1);
            else
                lua_pushnumber(L, in.readInRange<int>(-50, 700));
            lua_setfield(L, -2, "position");
            lua_rawseti(L, -2, i);
        }
        return;
    }
    // A field table has up to 12 keys from kKeys. A repeated key keeps only its last value.
    const int fields = in.readInRange<int>(0, 12);
    for (int i = 0; i < fields && in.remaining() > 0; ++i)
    {
        pushValue(L, in, depth + 1);
        lua_setfield(L, -2, in.pick(kKeys));
    }
}

void pushValue(lua_State* L, cFuzzInput& in, int depth)
{
    // Above depth 3 only scalars are drawn, so tables nest at most four levels.
    switch (in.readInRange<int>(0, depth > 3 ? 3 : 5))
    {
    case 0:
        // Half the numbers come from the edge values in kNumbers, the other half from any float.
        lua_pushnumber(L, in.readBool() ? in.pick(kNumbers) : in.readFloat());
        break;
    case 1:
        lua_pushstring(L, in.pick(kStrings));
        break;
    case 2:
    {
        // Any bytes, odd counts included: a 16-bit string's source.
        const std::string bytes = in.readString(64);
        lua_pushlstring(L, bytes.data(), bytes.size());
        break;
    }
    case 3:
        lua_pushboolean(L, in.readBool());
        break;
    default:
        pushTable(L, in, depth);
        break;
    }
}

void startDisplay()
{
    VIHostReset();
    VIHostSetClock(eVIHostClock::deterministic);
    GXHostReset();
    SCHostSetSettings(sSCHostSettings());
    cHcDisplayManager::mSingleInstance.init(nullptr, 640, 448, "fuzz", false, cHcDisplayManager::eAntialias_None,
                                            nullptr);
    cHcDrawInterface::mSingleInstance.init();
    cHcDrawInterface::mSingleInstance.mWii.setPrimitiveProjection(0.0f, -1.0f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hcBaseInit(0, nullptr, false, false);
    gLuaHeap.init("FuzzLua", 1 << 28);
    gEntityHeap.init("FuzzEntities", 1 << 28);
    Mem::luaSmallAllocs = Mem::luaLargeAllocs = &gLuaHeap;
    Mem::luaEntities = &gEntityHeap;
    startDisplay();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cFuzzInput in(data, size);
    Entity::cEntityMngr manager;
    Script::cScript script("fuzz");
    // The owner holds a list of 8 entries named g_level, enough for the five entities.
    Entity::iEntityOwner owner(manager, 8, "g_level");
    lua_State* L = script.getLuaState();
    lua_newtable(L);
    lua_setglobal(L, "g_level");

    using tCreate = Entity::iEntity* (*)(const Entity::iEntityOwner&, Script::cScript&, cFxString<char>,
                                         Entity::sFactoryData*);
    // The entries run parallel to names: kinds[k] builds the entity stored at g_level.<names[k]>.
    const tCreate kinds[] = {Entity::cSpriteBatch::createFromLua, Entity::cFortuneTellerParticleSwarm::createFromLua,
                             Entity::cLuaSprite::createFromLua, Entity::cLuaColouredPrimitive::createFromLua,
                             Entity::cLuaHudText::createFromLua};
    const char* const names[] = {"batch", "swarm", "sprite", "rect", "text"};
    // Each kind gets a table from pushTable. lua_setfield pops it into g_level, and lua_pop
    // removes g_level.
    for (int k = 0; k < 5; ++k)
    {
        lua_getglobal(L, "g_level");
        pushTable(L, in, 0);
        lua_setfield(L, -2, names[k]);
        lua_pop(L, 1);
    }
    const int top = lua_gettop(L);
    Entity::iEntity* made[5] = {};
    for (int k = 0; k < 5; ++k)
        made[k] = kinds[k](owner, script, cFxString<char>("g_level/") + names[k], nullptr);
    for (Entity::iEntity* entity : made)
        entity->loadAssets(gEntityHeap);
    for (int frame = 0; frame < 2; ++frame)
    {
        // One finite time per frame is shared by all five entities.
        const float time = in.readFiniteFloat();
        for (Entity::iEntity* entity : made)
        {
            entity->update(time, 1.0f / 60.0f);
            entity->render();
        }
        // The script changes its tables between frames.
        if (in.remaining() > 0)
        {
            lua_getglobal(L, "g_level");
            // One of the five tables gets one key rewritten. The pop of 2 removes that field and
            // g_level whether or not it was a table.
            lua_getfield(L, -1, names[in.readInRange<int>(0, 4)]);
            if (lua_istable(L, -1))
            {
                pushValue(L, in, 1);
                lua_setfield(L, -2, in.pick(kKeys));
            }
            lua_pop(L, 2);
        }
    }
    // The height was taken after the tables were built, so any change during creation, loading,
    // updates, draws or rewrites ends the run.
    if (lua_gettop(L) != top)
        std::abort();
    // Each entity unloads its assets before it is destroyed.
    for (Entity::iEntity* entity : made)
    {
        entity->unloadAssets();
        entity->destroy();
    }
    return 0;
}
