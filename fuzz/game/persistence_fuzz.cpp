// libFuzzer target: feeds arbitrary bytes to the Lua value reader, in the
// normal mode and in the profile mode, each in a fresh Lua state. A damaged
// stream must end in a Lua error, never in a crash; whatever is rebuilt must
// survive a full collection and the state's closing. The states use the C
// library's allocator: the fuzzer's own bookkeeping outgrows the game's
// global-new heap, so the harness keeps the foundation's default heaps.

#include <cstddef>
#include <cstdint>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

#include <cstdlib>

#include "game/script/persistence.h"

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

void readInMode(const std::uint8_t* data, std::size_t size, lua_CFunction reader)
{
    lua_State* L = lua_newstate(allocate, nullptr);
    if (L == nullptr)
        return;
    luaL_openlibs(L);
    lua_pushcfunction(L, reader);
    // A permanents table like the tests': index 1 is the yield function.
    lua_newtable(L);
    lua_getglobal(L, "coroutine");
    lua_getfield(L, -1, "yield");
    lua_rawseti(L, -3, 1);
    lua_pop(L, 1);
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    if (lua_pcall(L, 2, 1, 0) == 0)
        lua_setglobal(L, "g_rebuilt");
    else
        lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_close(L);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readInMode(data, size, Script::unpersist_l);
    readInMode(data, size, Script::unpersistProfile_l);
    return 0;
}
