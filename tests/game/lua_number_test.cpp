// The linked Lua uses a 4-byte float number type, as the game's scripts,
// precompiled chunks and persisted values assume.
#include <gtest/gtest.h>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

TEST(LuaNumber, IsFourByteFloat)
{
    EXPECT_EQ(sizeof(lua_Number), 4u);
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    ASSERT_EQ(luaL_dostring(L, "return 16777217 == 16777216, 0.1 + 0.2, tostring(1/3)"), 0);
    EXPECT_TRUE(lua_toboolean(L, 1));
    EXPECT_FLOAT_EQ(static_cast<float>(lua_tonumber(L, 2)), 0.1f + 0.2f);
    // Numbers print with 14 significant digits of the float's exact value.
    EXPECT_STREQ(lua_tostring(L, 3), "0.33333334326744");
    lua_close(L);
}

TEST(LuaNumber, OutOfRangeConversionsToIntegersAreDefined)
{
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    // Each converts a number far outside the integer range, or NaN; a plain
    // cast would be undefined behaviour (stopped by the sanitizer build).
    const char* const kChunk = "local t = {} t[1e30] = 1 t[-1e30] = 2 t[0/0 == 0/0 and 1 or 3] = 3 "
                               "return string.format('%d', 1e30), string.rep('x', 2), t[1e30], tostring(0.1)";
    ASSERT_EQ(luaL_dostring(L, kChunk), 0) << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, 2), "xx");
    EXPECT_EQ(lua_tonumber(L, 3), 1);
    EXPECT_STREQ(lua_tostring(L, 4), "0.10000000149012");
    lua_close(L);
}
