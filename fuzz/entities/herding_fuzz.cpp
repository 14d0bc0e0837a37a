// libFuzzer target: a herding game built from a table the bytes fill (every
// count, rectangle, coop and lock value, zero and negative ones included,
// numbers of every kind, keys left out), then 60 frames with fuzzed pointers
// for the four dogs, the run and draw flags switched on the way, drawn on
// the first and the last frame and destroyed. Nothing may crash, stop the
// program, hang, or leave the Lua stack other than it found it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "fuzz/fuzz_input.h"

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

#include "entities/entity.h"
#include "entities/herding/chicken_run.h"
#include "foundation/base.h"
#include "foundation/maths/random.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "game/script/script.h"

namespace
{

// Lua allocations go to gLuaHeap and entities to gEntityHeap, each 268435456 bytes from
// LLVMFuzzerInitialize.
cFxMemoryHeapPassThru gLuaHeap;
cFxMemoryHeapPassThru gEntityHeap;
// The pointer callback gets no input argument, so the run's input is reached through this global.
// It is set before the first update and cleared after the last.
cFuzzInput* gInput = nullptr;

// Each key gets a value from count, through setNumber.
const char* const kIntKeys[] = {"maxNumChickens",
                                "startNumChickens",
                                "numFramesInWalkCycle",
                                "walkCycleIdleFrame",
                                "numFramesInScaredWalkCycle",
                                "lockLevel",
                                "percentageChanceToSpawnInPriorityArea",
                                "numCoops",
                                "numPlayers",
                                "padMask"};
// Each key gets a value from number, through setNumber, so NaN and infinities are possible.
const char* const kFloatKeys[] = {"lengthOfEachWalkCycleFrame",
                                  "lengthOfEachScaredWalkCycleFrame",
                                  "respawnBaseTime",
                                  "respawnRandomTime",
                                  "maxFlockDist",
                                  "maxThreatDist",
                                  "coopBaseX",
                                  "coopBaseY"};
const char* const kBoolKeys[] = {"drawDebugInfo", "running", "visible"};
// Each string is at most 12 characters from readString.
const char* const kStringKeys[] = {"walkCycleImageCommonName", "scaredWalkCycleImageCommonName",
                                   "shadowTextureName", "texName", "intoCoopParticleName"};
// Each coop gets these five rectangles; its entrance circle and the points in kPoints are written
// in the same x, y, w, h form.
const char* const kRects[] = {"bounds", "spawnArea", "hutBox", "ramp", "coopBounds"};
const char* const kPoints[] = {"entranceAttractPoint", "hutAttractPoint", "finishPoint", "entranceDirection"};

// A count: mostly small, sometimes zero, negative or huge.
lua_Number count(cFuzzInput& in)
{
    // Of 0..7: 0 gives zero, 1 gives -1 to -400, 2 gives 200 to 100000, and 3..7 give 1 to 12. For
    // example, a 2 followed by a read of 5000 yields 5000.
    switch (in.readInRange(0, 7))
    {
    case 0:
        return 0;
    case 1:
        return -in.readInRange(1, 400);
    case 2:
        return in.readInRange(200, 100000);
    default:
        return in.readInRange(1, 12);
    }
}

// A coordinate or size: field-sized mostly, any float (NaN and infinities
// included) sometimes.
lua_Number number(cFuzzInput& in)
{
    // Of 0..9: 0 gives zero, 1 gives a negative value down to -1000, 2 gives any float, 3 gives
    // NaN, and 4..9 give 0 to 700.
    switch (in.readInRange(0, 9))
    {
    case 0:
        return 0;
    case 1:
        return -in.readFloatInRange(0.0f, 1000.0f);
    case 2:
        return in.readFloat();
    case 3:
        return std::numeric_limits<float>::quiet_NaN();
    default:
        return in.readFloatInRange(0.0f, 700.0f);
    }
}

// key = number, or, now and then, left out or of the wrong type.
void setNumber(lua_State* L, cFuzzInput& in, const char* key, lua_Number value)
{
    // Of 0..15: 0 leaves the key out, 1 stores the string "7", and the rest store the number.
    switch (in.readInRange(0, 15))
    {
    case 0:
        return;
    case 1:
        lua_pushstring(L, "7");
        break;
    default:
        lua_pushnumber(L, value);
        break;
    }
    lua_setfield(L, -2, key);
}

void setRect(lua_State* L, cFuzzInput& in, const char* name, bool circle)
{
    lua_newtable(L);
    for (const char* field : {"x", "y", "w", "h"})
        setNumber(L, in, field, number(in));
    // Only the entrance circle has a radius.
    if (circle)
        setNumber(L, in, "r", number(in));
    lua_setfield(L, -2, name);
}

void buildTable(lua_State* L, cFuzzInput& in)
{
    // The outer table becomes g_level and the inner one its "run" field. Each setfield below
    // writes into the table under the value it pops.
    lua_newtable(L);
    lua_newtable(L);
    for (const char* key : kIntKeys)
        setNumber(L, in, key, count(in));
    for (const char* key : kFloatKeys)
        setNumber(L, in, key, number(in));
    for (const char* key : kBoolKeys)
    {
        lua_pushboolean(L, in.readBool());
        lua_setfield(L, -2, key);
    }
    for (const char* key : kStringKeys)
    {
        const std::string text = in.readString(12);
        lua_pushstring(L, text.c_str());
        lua_setfield(L, -2, key);
    }
    setRect(L, in, "bounds", false);
    setRect(L, in, "spawnArea", false);
    // Between 0 and 4 coops are made, named coop1 to coopN. The count is read separately from the
    // "numCoops" key, so the two can disagree.
    const int coops = in.readInRange(0, 4);
    for (int k = 1; k <= coops; ++k)
    {
        lua_newtable(L);
        setNumber(L, in, "x", number(in));
        setNumber(L, in, "y", number(in));
        for (const char* rect : kRects)
            setRect(L, in, rect, false);
        setRect(L, in, "entranceCircle", true);
        for (const char* point : kPoints)
            setRect(L, in, point, false);
        lua_setfield(L, -2, ("coop" + std::to_string(k)).c_str());
    }
    // This pops run into g_level. lua_setglobal then pops g_level, so the stack ends as it began.
    lua_setfield(L, -2, "run");
    lua_setglobal(L, "g_level");
}

// The dog index is ignored. In 1 of 16 calls there is no pointer. Otherwise the coordinates lie
// from -2000 to 2000, past the 0..700 the field mostly gets, and each axis is valid 7 times in 8.
bool pointer(unsigned int, int& x, bool& xValid, int& y, bool& yValid)
{
    cFuzzInput& in = *gInput;
    if (in.readInRange(0, 15) == 0)
        return false;
    x = in.readInRange(-2000, 2000);
    y = in.readInRange(-2000, 2000);
    xValid = in.readInRange(0, 7) != 0;
    yValid = in.readInRange(0, 7) != 0;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hcBaseInit(0, nullptr, false, false);
    gLuaHeap.init("FuzzLua", 1 << 28);
    gEntityHeap.init("FuzzEntities", 1 << 28);
    Mem::luaSmallAllocs = Mem::luaLargeAllocs = &gLuaHeap;
    Mem::luaEntities = &gEntityHeap;
    // The source is installed once; it reads whatever gInput holds at the time of the call.
    Entity::cChickenRun::setPointerSource(pointer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    cFuzzInput input(data, size);
    gInput = &input;
    // Each run starts the random sequence at the same seed, so the same bytes repeat the same run.
    FxSRand(1);
    Entity::cEntityMngr manager;
    Script::cScript script("herding fuzz");
    lua_State* L = script.getLuaState();
    {
        // The owner holds a list of 4 entries named g_level.
        Entity::iEntityOwner owner(manager, 4, "g_level");
        buildTable(L, input);
        const int top = lua_gettop(L);
        // The run is made from g_level/run without factory data.
        Entity::iEntity* run = Entity::cChickenRun::createFromLua(owner, script, "g_level/run", nullptr);
        for (int frame = 0; frame < 60; ++frame)
        {
            // In 1 frame in 16, the script table's running or visible flag and padMask are
            // rewritten while the run is live. The pop of 2 removes run and g_level.
            if (input.readInRange(0, 15) == 0)
            {
                lua_getglobal(L, "g_level");
                lua_getfield(L, -1, "run");
                lua_pushboolean(L, input.readBool());
                lua_setfield(L, -2, input.readBool() ? "running" : "visible");
                lua_pushnumber(L, count(input));
                lua_setfield(L, -2, "padMask");
                lua_pop(L, 2);
            }
            // One frame in 32 has a zero time step.
            const float step = input.readInRange(0, 31) == 0 ? 0.0f : 1.0f / 60.0f;
            run->update(static_cast<float>(frame) / 60.0f, step);
            // Drawing happens only on the first and the last of the 60 frames.
            if (frame == 0 || frame == 59)
                run->render();
        }
        // The height was taken after buildTable, so any value left on the stack or taken off it
        // during creation, updates and draws ends the run.
        if (lua_gettop(L) != top)
            std::abort();
        run->unloadAssets();
        run->destroy();
    }
    // The global is cleared so no pointer to this run's input outlives the function.
    gInput = nullptr;
    return 0;
}
