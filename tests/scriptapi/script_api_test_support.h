// The set-up of the script API's tests: a script with every table opened,
// a level of two entity lists ("g_level" and "g_cameras") reached through
// the game hooks, and chunks run under a protected call.
#pragma once

#include <gtest/gtest.h>

#include <string>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "entities/entity.h"
#include "entities/level_context.h"
#include "game/script/script.h"
#include "scriptapi/lua_context.h"
#include "scriptapi/script_api.h"
#include "tests/entities/entity_test_support.h"
#include "tests/support/threaded_tests.h"

namespace scriptapitest
{

// A level as the script API sees it through the hooks.
class cTestLevel : public Entity::iLevelContext
{
public:
    cTestLevel(Entity::cEntityMngr& manager, Script::cScript& script)
        : mLevel(manager, 16, "g_level"), mCameras(manager, 16, "g_cameras"), mScript(script)
    {
    }
    ~cTestLevel() { destroyAll(); }
    void destroyAll()
    {
        for (Entity::iEntityOwner* owner : {&mLevel, &mCameras})
        {
            Entity::cIterator it(*owner);
            while (it.next())
            {
                (*it)->unloadAssets();
                (*it)->destroy();
            }
        }
    }
    void SetLightingMngrEnt(Entity::cLightingInfo*) override {}
    Entity::cLightingInfo* getLightingMngrEnt() const override { return nullptr; }
    int getNumOfEntityLists() const override { return 2; }
    Entity::iEntityOwner* getEntityOwner(int index) const override
    {
        return index == 0 ? &mLevel : index == 1 ? &mCameras : nullptr;
    }
    Script::cScript* getScript() const override { return &mScript; }

    // The handle the context record holds; only the hooks look inside.
    Level::cNewLevel* asLevel() { return reinterpret_cast<Level::cNewLevel*>(this); }

    mutable Entity::iEntityOwner mLevel;
    mutable Entity::iEntityOwner mCameras;
    Script::cScript& mScript;
};

inline Entity::iLevelContext* levelOf(Level::cNewLevel& level)
{
    return reinterpret_cast<cTestLevel*>(&level);
}

inline const Lua::sGameHooks kTestHooks{levelOf, nullptr, nullptr, nullptr, nullptr, nullptr};

class cScriptApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Lua::setGameHooks(&kTestHooks);
        for (auto open : {tolua_cLuaGlobalFunctions_open, tolua_LuaStructs_open, tolua_cLuaGraphicsInterface_open,
                          tolua_cLuaMaths_open, tolua_cLuaLineRenderer_open})
            mScript.exposeCppFuncs(open);
    }
    void TearDown() override
    {
        mLevel.destroyAll();
        Lua::setGameHooks(nullptr);
    }

    // The record of a level script: the level and the script.
    void fillLevelContext()
    {
        Lua::luaGlobalFunctions_init_base(nullptr, &mScript, nullptr, nullptr, nullptr, nullptr, mLevel.asLevel());
    }

    lua_State* state() const { return mScript.getLuaState(); }

    // Runs a chunk; the test fails with Lua's message when it raises.
    void run(const std::string& chunk) { entitytest::run(mScript, chunk); }
    // The chunk's error message without the position Lua puts before it,
    // or "no error".
    std::string error(const std::string& chunk)
    {
        lua_State* L = state();
        const int top = lua_gettop(L);
        std::string message = "no error";
        if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0)
            message = lua_tostring(L, -1);
        lua_settop(L, top);
        const size_t close = message.rfind("[string", 0) == 0 ? message.find("]:") : std::string::npos;
        const size_t start = close != std::string::npos ? message.find(": ", close) : std::string::npos;
        return start != std::string::npos ? message.substr(start + 2) : message;
    }
    std::string eval(const std::string& expression) { return entitytest::eval(mScript, expression); }
    float number(const std::string& expression) { return std::stof(eval(expression)); }

    bool mHeapsGiven = (entitytest::giveHeaps(), true);
    Script::cScript mScript{"script api test"};
    Entity::cEntityMngr mManager;
    cTestLevel mLevel{mManager, mScript};
};

} // namespace scriptapitest
