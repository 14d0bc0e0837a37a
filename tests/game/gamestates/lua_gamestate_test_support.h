// A gamestate manager with its always-on state and a running worker, and
// gamestate scripts written to the test disc.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/memory/compacting/compacting_memory.h"
#include "foundation/singleton.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/gamestates/lua_gamestate.h"
#include "game/gamestates/lua_gamestate_manager.h"
#include "game/worker/async_work.h"
#include "platform/os/os.h"
#include "tests/game/script/script_test_support.h"

// A gamestate script that counts its callbacks in the global "counts", answers
// "onUpdate" with the global "answer" and keeps the last time step; `table`
// goes into its "luaGamestate" table and `extra` after it.
inline void writeGamestate(const std::string& name, const std::string& table = "",
                           const std::string& extra = "")
{
    writeScriptFile(
        "scripts/gamestates/" + name + ".lua",
        "luaGamestate = { " + table +
            " }\n"
            "counts = { created = 0, activated = 0, updated = 0, deactivated = 0, destroyed = 0 }\n"
            "answer = 'continue'\n"
            "function luaGamestate:onCreated() counts.created = counts.created + 1 end\n"
            "function luaGamestate:onActivated() counts.activated = counts.activated + 1 end\n"
            "function luaGamestate:onUpdate(dt) counts.updated = counts.updated + 1; lastDt = dt; "
            "  return answer end\n"
            "function luaGamestate:onDeactivated() counts.deactivated = counts.deactivated + 1 end\n"
            "function luaGamestate:onDestroyed() counts.destroyed = counts.destroyed + 1 end\n" +
            extra);
}

class LuaGamestateTest : public ::testing::Test
{
protected:
    static constexpr float kDt = 1.0f / 60.0f;

    Gamestate::cGamestateMngr mGamestates;
    Gamestate::cAlwaysOn* mAlwaysOn = new Gamestate::cAlwaysOn(mGamestates);
    Gamestate::cLuaGamestateMngr* mManager = nullptr;

    void SetUp() override
    {
        // As the game sets them: strings and the compacting memory are shared
        // with the worker.
        if (cFxCompactingMemoryManager* compacting = tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt())
            compacting->setThreadSafety(true);
        cFxString<char>::setThreadSafety(true);
        AsyncWork::init();
        Gamestate::cLuaGamestate::mIsPaused = false;
        writeScriptFile("scripts/testLevelConfig.lua", "levelConfig = { initialGamestate = 'home' }");
        writeGamestate("home");
        mManager =
            new Gamestate::cLuaGamestateMngr(mGamestates, Gamestate::eGamestate_luaGamestate,
                                             Gamestate::eLayer_main, "@app:scripts/testLevelConfig.lua");
    }

    void TearDown() override
    {
        // Every job ends before the gamestates go.
        finishJobs();
        AsyncWork::deinit();
        Gamestate::cLuaGamestate::mIsPaused = false;
        Gamestate::cLuaGamestate::mDebug_requestPause = false;
        Gamestate::cLuaGamestate::mDebug_requestPausePrevious = false;
        Gamestate::cLuaGamestateMngr::mDebug_renderGamestateStatus = false;
    }

    void frame() { mManager->main_update(0.0f, kDt); }

    // Runs frames until no job runs and none is requested.
    void finishJobs()
    {
        for (int i = 0; i < 2000; ++i)
        {
            bool requested = false;
            for (int s = 0; s < Gamestate::cLuaGamestateMngr::kMaxGamestates; ++s)
            {
                const Gamestate::cLuaGamestate* g = mManager->getSlot(s);
                requested |= g != nullptr && (g->getLoadingRequested() || g->getUnloadingRequested());
            }
            if (!requested && Gamestate::cLuaGamestateMngr::getAsyncLoadingCount() == 0)
                return;
            frame();
        }
        FAIL() << "jobs never finished";
    }

    // The named gamestate's script value as text.
    static std::string value(Gamestate::cLuaGamestate* gamestate, const char* expression)
    {
        return eval(*gamestate->getScript(), expression);
    }
};
