// libFuzzer target: turns bytes into calls of every bound function and
// method of the script API's tables (the global functions, the maths
// functions, the script structures, the graphics interface and the line
// renderer) with arbitrary Lua values and argument counts, each under a
// protected call. Wrong calls must end in the binding frame's Lua errors,
// never in a crash. The state has no context record, so the functions that
// need one raise its error; the graphics object is a null one (no draw
// interface runs here). The audio manager runs without a project, so the
// sound functions reach the middleware with missing events and categories;
// numbers include any 32-bit integer, for the bit operations.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

#include "entities/entity.h"
#include "entities/lua/line_renderer.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "platform/sc/sc.h"
#include "scriptapi/runtime/tolua.h"
#include "scriptapi/script_api.h"
#include "services/audio/audio_manager.h"

namespace
{

void* allocate(void*, void* block, std::size_t, std::size_t size)
{
    if (size == 0)
    {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

// Collects every function of the bound tables into the global "F" (an
// array), and makes the values the arguments are chosen from ("V").
const char* const kSetUp = R"(
F = {}
local function add(t) for _, f in pairs(t) do if type(f) == "function" then F[#F + 1] = f end end end
add(Lua) add(Script.sVector) add(Script.sPickResult)
add(Graphics.cLuaGraphicsInterface) add(Entity.cLuaLineRenderer)
V = { Script.sVector, Script.sPickResult, Graphics.cLuaGraphicsInterface, Entity.cLuaLineRenderer, Lua }
)";

struct sReader
{
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mAt = 0;

    bool more() const { return mAt < mSize; }
    std::uint8_t byte() { return mAt < mSize ? mData[mAt++] : 0; }
};

void pushValue(lua_State* L, sReader& in)
{
    switch (in.byte() % 11)
    {
    case 0:
        lua_pushnil(L);
        break;
    case 1:
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = (bits << 8) | in.byte();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        lua_pushnumber(L, value);
        break;
    }
    case 2:
        lua_pushnumber(L, lua_Number(int(in.byte()) - 128));
        break;
    case 3:
    {
        const std::size_t length = in.byte() % 16;
        char text[16];
        for (std::size_t i = 0; i < length; ++i)
            text[i] = char(in.byte());
        lua_pushlstring(L, text, length);
        break;
    }
    case 4:
        lua_pushboolean(L, in.byte() & 1);
        break;
    case 5:
        lua_newtable(L);
        break;
    case 6:
        luaL_dostring(L, "return Script.sVector(1, 2, 3)");
        break;
    case 7:
        luaL_dostring(L, "return Script.sPickResult()");
        break;
    case 8:
        lua_getglobal(L, in.byte() & 1 ? "g_renderer" : "g_graphics");
        break;
    case 9:
    {
        // Any 32-bit integer, as the bit operations take them.
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = (bits << 8) | in.byte();
        lua_pushnumber(L, lua_Number(std::int32_t(bits)));
        break;
    }
    default:
        lua_getglobal(L, "V");
        lua_rawgeti(L, -1, 1 + in.byte() % 5);
        lua_remove(L, -2);
        break;
    }
}

// The line renderer the calls reach: a real entity of a list of its own, its
// table in a script host made once (the class script is not on this disc, so
// only the table's own registerWithCPP runs).
struct sRendererHost
{
    sRendererHost()
    {
        static cFxMemoryHeapPassThru luaHeap;
        luaHeap.init("FuzzLua", 1 << 26);
        Mem::luaSmallAllocs = Mem::luaLargeAllocs = &luaHeap;
        script = new Script::cScript("fuzz");
        luaL_dostring(script->getLuaState(), "g_level = { lines = { registerWithCPP = function() end } }");
        owner = new Entity::iEntityOwner(manager, 1, "g_level");
    }
    Entity::cEntityMngr manager;
    Script::cScript* script = nullptr;
    Entity::iEntityOwner* owner = nullptr;
};

} // namespace

// An object a script makes with `new` is the script's until its `delete`
// (the collector never frees it), so the fuzzed calls leave some by
// contract. The leak checks, during a run and at its exit, pass over those
// objects and nothing else: a leak anywhere else still fails the target.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:construct<*, false>\nleak:constructVector<false>\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The console settings' defaults, never the settings file of the user
    // running the target.
    static const bool sAudioStarted =
        (SCHostSetSettings(sSCHostSettings()), Audio::cAudioManager::audioManager_init(), true);
    (void)sAudioStarted;
    lua_State* L = lua_newstate(allocate, nullptr);
    if (L == nullptr)
        return 0;
    luaL_openlibs(L);
    for (auto open : {tolua_cLuaGlobalFunctions_open, tolua_cLuaMaths_open, tolua_LuaStructs_open,
                      tolua_cLuaGraphicsInterface_open, tolua_cLuaLineRenderer_open})
        open(L);
    if (luaL_dostring(L, kSetUp) != 0)
        std::abort();
    static sRendererHost host;
    Entity::iEntity* renderer =
        Entity::cLuaLineRenderer::createFromLua(*host.owner, *host.script, "g_level/lines", nullptr);
    tolua_pushusertype(L, renderer, "Entity::cLuaLineRenderer");
    lua_setglobal(L, "g_renderer");
    tolua_pushusertype(L, nullptr, "Graphics::cLuaGraphicsInterface");
    lua_setglobal(L, "g_graphics");
    lua_getglobal(L, "F");
    const int functions = int(lua_objlen(L, -1));
    lua_pop(L, 1);
    sReader in{data, size};
    for (int calls = 0; in.more() && calls < 64; ++calls)
    {
        lua_getglobal(L, "F");
        lua_rawgeti(L, -1, 1 + in.byte() % functions);
        lua_remove(L, -2);
        const int count = in.byte() % 14;
        for (int i = 0; i < count; ++i)
            pushValue(L, in);
        if (lua_pcall(L, count, 0, 0) != 0)
            lua_pop(L, 1);
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_close(L);
    renderer->destroy();
    return 0;
}
