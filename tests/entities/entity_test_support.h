// The set-up of the entity tests: the file layer, Lua heaps when the program
// configured none, one script and an entity manager with a list "g_level"
// (Lua tables by the same names hold the entities' tables).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

#include "entities/entity.h"
#include "foundation/maths/matrix4x4.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "tests/foundation/file_test_environment.h"

namespace entitytest
{

// The test programs do not link the game's heap configuration: the Lua
// states and the factory's named heaps get a pass-through heap each.
inline void giveHeaps()
{
    cFileTestEnvironment::get();
    static cFxMemoryHeapPassThru* heaps[2] = {};
    const char* const names[2] = {"TestLua", "TestEntities"};
    for (int i = 0; i < 2; ++i)
    {
        if (heaps[i] == nullptr)
        {
            heaps[i] = new cFxMemoryHeapPassThru();
            heaps[i]->init(names[i], 1 << 28);
        }
    }
    if (Mem::luaSmallAllocs == nullptr)
        Mem::luaSmallAllocs = Mem::luaLargeAllocs = heaps[0];
    for (cFxMemoryHeap** named :
         {&Mem::luaEntities, &Mem::luaTxtResource, &Mem::luaAnimModel, &Mem::luaBasicModel, &Mem::undecided})
    {
        if (*named == nullptr)
            *named = heaps[1];
    }
}

inline const float kHalfPi = static_cast<float>(M_PI / 2.0);

// Row `row` of a matrix read as rows (p·M).
inline void expectRow(const cFxMatrix4x4& m, int row, float x, float y, float z, float w)
{
    SCOPED_TRACE(testing::Message() << "row " << row);
    EXPECT_NEAR(m.m[4 * row], x, 1e-6f);
    EXPECT_NEAR(m.m[4 * row + 1], y, 1e-6f);
    EXPECT_NEAR(m.m[4 * row + 2], z, 1e-6f);
    EXPECT_NEAR(m.m[4 * row + 3], w, 1e-6f);
}

// Runs a chunk in the script's state; the stack is left as it was.
inline void run(Script::cScript& script, const std::string& chunk)
{
    lua_State* L = script.getLuaState();
    const int top = lua_gettop(L);
    ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
    lua_settop(L, top);
}

// An expression of the script's state as a string.
inline std::string eval(Script::cScript& script, const std::string& expression)
{
    lua_State* L = script.getLuaState();
    const int top = lua_gettop(L);
    std::string result;
    if (luaL_dostring(L, ("return tostring(" + expression + ")").c_str()) == 0)
        result = lua_tostring(L, -1);
    else
        result = std::string("error: ") + lua_tostring(L, -1);
    lua_settop(L, top);
    return result;
}

class cEntityTest : public ::testing::Test
{
protected:
    ~cEntityTest() override
    {
        // Whatever a test left in the list goes before the list itself.
        Entity::cIterator it(mLevel);
        while (it.next())
            (*it)->destroy();
    }

    // The entity of the list with that short name, as a class.
    template <class tEntity> tEntity* find(const char* name) const
    {
        return dynamic_cast<tEntity*>(mLevel.contains(name));
    }

    // First: the script below needs the heaps.
    bool mHeapsGiven = (giveHeaps(), true);
    Entity::cEntityMngr mManager;
    Script::cScript mScript{"entity test"};
    Entity::iEntityOwner mLevel{mManager, 32, "g_level"};
};

} // namespace entitytest
