// Scripts for the script host's tests: files written below the test disc
// (read back as "@app:..."), and chunks run directly in a script's state.
#pragma once

#include <gtest/gtest.h>

#include <string>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

#include "game/script/script.h"
#include "tests/foundation/file_test_environment.h"

// Writes `text` to the test disc at `path` (below the disc root) and returns
// the logical path of the file.
inline std::string writeScriptFile(const std::string& path, const std::string& text)
{
    cFileTestEnvironment::get().writeDiscFile(path, std::vector<unsigned char>(text.begin(), text.end()));
    return "@app:" + path;
}

// Runs a chunk in the script's state and asserts that it succeeded; the
// stack is left as it was.
inline void run(Script::cScript& script, const char* chunk)
{
    lua_State* L = script.getLuaState();
    const int top = lua_gettop(L);
    ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1);
    lua_settop(L, top);
}

// Evaluates an expression in the script's state as a string.
inline std::string eval(Script::cScript& script, const char* expression)
{
    lua_State* L = script.getLuaState();
    const int top = lua_gettop(L);
    const std::string chunk = std::string("return tostring(") + expression + ")";
    std::string result;
    if (luaL_dostring(L, chunk.c_str()) == 0)
        result = lua_tostring(L, -1);
    else
        result = std::string("error: ") + lua_tostring(L, -1);
    lua_settop(L, top);
    return result;
}
