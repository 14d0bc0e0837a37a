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
    EXPECT_STREQ(lua_tostring(L, 3), "0.3333333");
    lua_close(L);
}
