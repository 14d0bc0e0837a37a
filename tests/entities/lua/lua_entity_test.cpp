// The Lua entity base: the common keys, when the table is read again, the
// one-time read request, the registry reference and the debug page.

#include "entities/lua/lua_entity.h"

#include <gtest/gtest.h>

#include <string>

#include "services/debug/debug_menu.h"
#include "tests/entities/entity_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace Entity;
using entitytest::eval;
using entitytest::run;

// Each test builds entities with make from a Lua table literal, using the fixture's mScript and
// mLevel.
class LuaEntityTest : public entitytest::cEntityTest
{
protected:
    cLuaEntity* make(const char* name, const std::string& table)
    {
        // The "g_level or {}" guard keeps tables made earlier in the same test, so several
        // entities can live side by side in g_level.
        run(mScript, std::string("g_level = g_level or {} g_level.") + name + " = " + table);
        // The table is stored as g_level.<name>, and the entity is built from the path
        // "g_level/<name>".
        return static_cast<cLuaEntity*>(
            cLuaEntity::createFromLua(mLevel, mScript, cFxString<char>("g_level/") + name));
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(LuaEntityTest);
TEST_F(LuaEntityTest, CommonKeysAreReadAtConstruction)
{
    // Each key is given in a form that needs converting: 2.7 for an integer priority, and the
    // string '7' where a number is expected.
    cLuaEntity* entity = make("e", "{ updatePriority = 2.7, renderPriority = '7', doCppRender = false,\n"
                                   "  isHiddenInCutscene = true, renderReflections = false,\n"
                                   "  writeToCppFrequency = 1, readFromCppFrequency = 1 }");
    EXPECT_EQ(entity->getUpdatePriority(), 2); // truncated, not rounded
    EXPECT_EQ(entity->getRenderPriority(), 7);
    EXPECT_FALSE(entity->getIsToBeRendered());
    EXPECT_TRUE(entity->getIsHiddenInCutscene());
    EXPECT_FALSE(entity->getRenderReflections());
    // The crossing of names is deliberate: writeToCppFrequency = 1 is what makes shouldReadFromLua
    // true, and readFromCppFrequency = 1 is what makes shouldWriteToLua true (see
    // WritingTheRenderFlagBackNeedsReadFrequencyOne below).
    EXPECT_TRUE(entity->shouldReadFromLua());
    EXPECT_TRUE(entity->shouldWriteToLua());
    EXPECT_EQ(entity->getType(), cLuaEntity::Type);
}

TEST_F(LuaEntityTest, WrongTypedKeysKeepTheDefaults)
{
    // Every key has the wrong Lua type. The number 0 is not taken as false for a boolean, and
    // 'yes' is not taken as true.
    cLuaEntity* entity = make("e", "{ updatePriority = 'high', renderPriority = {}, doCppRender = 0,\n"
                                   "  isHiddenInCutscene = 'yes', writeToCppFrequency = true }");
    // These are the defaults: update priority 4, render priority 3, rendered, not hidden in
    // cutscenes, and write frequency 0.
    EXPECT_EQ(entity->getUpdatePriority(), 4);
    EXPECT_EQ(entity->getRenderPriority(), 3);
    EXPECT_TRUE(entity->getIsToBeRendered());
    EXPECT_FALSE(entity->getIsHiddenInCutscene());
    EXPECT_EQ(entity->getWriteToCppFrequency(), 0);
}

TEST_F(LuaEntityTest, AtFrequencyZeroLaterChangesAreIgnoredAtOneTheyAreTakenNextFrame)
{
    // With no writeToCppFrequency key, this entity has the default frequency of 0.
    cLuaEntity* never = make("never", "{}");
    cLuaEntity* always = make("always", "{ writeToCppFrequency = 1 }");
    // Both tables are changed only after their entities were built.
    run(mScript, "for _, t in pairs({ g_level.never, g_level.always }) do\n"
                 "  t.renderPriority = 9 t.updatePriority = 1 t.doCppRender = false end");
    never->update(0.0f, 0.1f);
    always->update(0.0f, 0.1f);
    // At frequency 0 the update leaves the construction values in place: priority 3, still
    // rendered.
    EXPECT_EQ(never->getRenderPriority(), 3);
    EXPECT_TRUE(never->getIsToBeRendered());
    // At frequency 1 the very next update reads all three changed keys.
    EXPECT_EQ(always->getRenderPriority(), 9);
    EXPECT_EQ(always->getUpdatePriority(), 1);
    EXPECT_FALSE(always->getIsToBeRendered());
}

TEST_F(LuaEntityTest, AtFrequencyThreeOneRequestGivesOneRead)
{
    cLuaEntity* entity = make("e", "{ writeToCppFrequency = 3 }");
    // The request is the number 1, not a boolean.
    run(mScript, "g_level.e.renderPriority = 5 g_level.e.writeToCppNow = 1");
    entity->update(0.0f, 0.1f);
    EXPECT_EQ(entity->getRenderPriority(), 3) << "a non-boolean request is ignored";
    // A request that is ignored is also left unchanged in the table.
    EXPECT_EQ(eval(mScript, "g_level.e.writeToCppNow"), "1");

    run(mScript, "g_level.e.writeToCppNow = true");
    // A true request makes this update do a full read, which takes the 5 set before.
    entity->update(0.0f, 0.1f);
    EXPECT_EQ(entity->getRenderPriority(), 5);
    EXPECT_TRUE(entity->shouldReadFromLua()) << "for the rest of this frame";
    // The request is consumed: the entity writes false back, so it causes exactly one read.
    EXPECT_EQ(eval(mScript, "g_level.e.writeToCppNow"), "false");

    run(mScript, "g_level.e.renderPriority = 6");
    // This update has no request, and at frequency 3 it does not read, so the 6 is not taken.
    entity->update(0.0f, 0.1f);
    EXPECT_EQ(entity->getRenderPriority(), 5);
    EXPECT_FALSE(entity->shouldReadFromLua());
}

TEST_F(LuaEntityTest, AnAbsentDoCppRenderKeepsTheFlag)
{
    cLuaEntity* entity = make("e", "{ writeToCppFrequency = 1, doCppRender = false }");
    // The key is removed after construction had set the flag to false.
    run(mScript, "g_level.e.doCppRender = nil");
    entity->update(0.0f, 0.1f);
    // On a full read, an absent doCppRender leaves the current flag alone, even though
    // readDoCppRender on its own reports true.
    EXPECT_FALSE(entity->getIsToBeRendered());
    EXPECT_TRUE(entity->readDoCppRender()) << "the helper reads an absent key as true";
    run(mScript, "g_level.e.doCppRender = true");
    entity->update(0.0f, 0.1f);
    EXPECT_TRUE(entity->getIsToBeRendered());
}

TEST_F(LuaEntityTest, TheTableLivesAsLongAsTheEntityAndReadsGoThroughIt)
{
    cLuaEntity* entity = make("e", "{ name = 'lamp', level = 3 }");
    // Dropping the global and forcing a collection shows that the entity keeps its table reachable
    // by itself.
    run(mScript, "g_level.e = nil collectgarbage('collect')");
    cFxString<char> text;
    EXPECT_TRUE(entity->tryReadString("name", text));
    EXPECT_EQ(text, "lamp");
    // readString turns the number 3 into "3", and a missing key comes back as an empty string.
    EXPECT_EQ(entity->readString("level"), "3");
    EXPECT_EQ(entity->readString("missing"), "");
    entity->writeFloat("speed", 1.5f);
    float speed = 0.0f;
    EXPECT_TRUE(entity->tryReadFloat("speed", speed));
    EXPECT_EQ(speed, 1.5f);
    bool flag = true;
    // Reading a string as a bool fails and leaves the output variable untouched.
    EXPECT_FALSE(entity->tryReadBool("name", flag));
    EXPECT_TRUE(flag);

    lua_State* L = mScript.getLuaState();
    const int top = lua_gettop(L);
    entity->destroy();
    lua_gc(L, LUA_GCCOLLECT, 0);
    // An unchanged stack top shows that destroy and the collection left nothing pushed on the Lua
    // stack.
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaEntityTest, WritingTheRenderFlagBackNeedsReadFrequencyOne)
{
    cLuaEntity* quiet = make("quiet", "{}");
    cLuaEntity* loud = make("loud", "{ readFromCppFrequency = 1 }");
    // Neither entity has a doCppRender key to begin with.
    quiet->writeDoCppRender(false);
    loud->writeDoCppRender(false);
    // With the default read frequency, the write-back is skipped and the key stays nil.
    EXPECT_EQ(eval(mScript, "g_level.quiet.doCppRender"), "nil");
    EXPECT_EQ(eval(mScript, "g_level.loud.doCppRender"), "false");
}

TEST_F(LuaEntityTest, ThePlainEntityRendersNothingAndAddsTheProfilePageOnce)
{
    // A plain entity's render must not fail or draw. The second entity checks that the debug page
    // is not added twice.
    make("a", "{}")->render();
    make("b", "{}");
    int pages = 0;
    // Only top-level debug items count, so a page added once and then nested elsewhere would not
    // be counted.
    for (const Debug::cItem* item : Debug::getData().mItems)
        pages += item != nullptr && item->getParent() == nullptr &&
                 item->getName() == cFxString<char16_t>(u"Profile test");
    EXPECT_EQ(pages, 1);
}

using LuaEntityDeathTest = LuaEntityTest;

ENGINE_TEST_SUITE_STARTS_THREADS(LuaEntityDeathTest);
TEST_F(LuaEntityDeathTest, AnEntityWithoutATableStops)
{
    // createFromLua on a path with no table ends the process, and the message names that path.
    EXPECT_DEATH(cLuaEntity::createFromLua(mLevel, mScript, "g_level/missing"),
                 "no table at \"g_level/missing\"");
}

} // namespace
