// Entities, texture groups and display queries of the module `Lua`.

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "services/refcount/ref_count.h"
#include "tests/scriptapi/script_api_test_support.h"

namespace
{

using scriptapitest::cScriptApiTest;

// fillLevelContext makes mLevel the current level, so functions such as createNewEntity find its
// two lists through the hooks.
class EntityFunctionsTest : public cScriptApiTest
{
protected:
    void SetUp() override
    {
        cScriptApiTest::SetUp();
        fillLevelContext();
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(EntityFunctionsTest);
// 'g_level/x' goes into the list g_level under the name x; 'g_cameras', which has no slash, goes
// into g_cameras under its whole path; 'g_nowhere/y' names no list and creates nothing.
TEST_F(EntityFunctionsTest, APathCreatesIntoTheListNamedBeforeItsFirstSlash)
{
    run("g_level = { x = {} } g_cameras = {}\n"
        "Lua.createNewEntity('g_level/x') Lua.createNewEntity('g_cameras') Lua.createNewEntity('g_nowhere/y')");
    EXPECT_NE(mLevel.mLevel.contains("x"), nullptr);
    EXPECT_NE(mLevel.mCameras.contains("g_cameras"), nullptr);
    EXPECT_EQ(mLevel.mCameras.contains("x"), nullptr);
    // The factory recorded the new entity's pointer in its table.
    EXPECT_EQ(eval("type(g_level.x.cppEntPointer)"), "userdata");
    // destroyEnt takes the pointer the factory stored in the table and removes the entity from its
    // list.
    run("Lua.destroyEnt(g_level.x.cppEntPointer)");
    EXPECT_EQ(mLevel.mLevel.contains("x"), nullptr);
}

// getBonePosition hands its last three arguments back unchanged for an entity that isn't a model,
// for a missing name and for an unknown list.
TEST_F(EntityFunctionsTest, BoneQueriesOfAnythingButAModelGiveTheNothingAnswer)
{
    run("g_level = { plain = {} } Lua.createNewEntity('g_level/plain')");
    ASSERT_NE(mLevel.mLevel.contains("plain"), nullptr);
    const struct
    {
        const char* expression;
        const char* result;
    } cases[] = {
        {"table.concat({Lua.getBonePosition('g_level', 'plain', 'head', 1, 2, 3)}, ' ')", "1 2 3"},
        {"table.concat({Lua.getBonePosition('g_level', 'missing', 'head', 4, 5, 6)}, ' ')", "4 5 6"},
        {"table.concat({Lua.getBonePosition('g_nowhere', 'plain', 'head', 7, 8, 9)}, ' ')", "7 8 9"},
        {"Lua.hasNamedBone('g_level', 'plain', 'head')", "false"},
        {"Lua.hasNamedBone('g_level', 'missing', 'head')", "false"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(eval(c.expression), c.result);
    }
}

// Gives a non-null pointer without loading anything, so the ref-count table sees every load
// succeed.
cHcTextureGroup* fakeGroupLoader(const cFxString<char>&, cFxMemoryHeap&)
{
    static int group;
    return reinterpret_cast<cHcTextureGroup*>(&group);
}

// Nothing was allocated by the loader, so there is nothing to release.
void fakeGroupUnloader(cHcTextureGroup*, cFxMemoryHeap&) {}

TEST_F(EntityFunctionsTest, LoadingATextureGroupTwiceTakesOneEntryWithTwoReferences)
{
    // The test swaps in its own group table and texture heap and puts both globals back before the
    // heap shuts down.
    RefCount::tTexGroupArray groups{fakeGroupLoader, fakeGroupUnloader};
    RefCount::tTexGroupArray* saved = RefCount::gRefCount.mTexGroups;
    RefCount::gRefCount.mTexGroups = &groups;
    cFxMemoryHeapPassThru heap;
    ASSERT_TRUE(heap.init("TestTextures", 1 << 16));
    cFxMemoryHeap* savedHeap = Mem::textures;
    Mem::textures = &heap;
    run("Lua.loadTextureGroup('lobby') Lua.loadTextureGroup('lobby')");
    // Two loads of one name share slot 0 with count 2, and slot 1 is left at −1, so no second
    // entry was made.
    EXPECT_EQ(groups.getElement(0).mCount, 2);
    EXPECT_EQ(groups.getElement(0).mName, "lobby");
    EXPECT_EQ(groups.getElement(1).mCount, -1);
    Mem::textures = savedHeap;
    RefCount::gRefCount.mTexGroups = saved;
    heap.shutdown();
}

TEST_F(EntityFunctionsTest, WideScreenIsAnAspectAboveOnePointTwoAndPalItsTwoFormats)
{
    const float saved = cHcDisplayManager::mSingleInstance.mAspect;
    // Exactly 1.2 is not wide but the next float above it is, so the test is strictly greater than
    // 1.2.
    for (const auto& [aspect, wide] : {std::pair{1.2f, "false"}, {std::nextafter(1.2f, 2.0f), "true"}, {4.0f / 3.0f, "true"}})
    {
        SCOPED_TRACE(aspect);
        cHcDisplayManager::mSingleInstance.mAspect = aspect;
        EXPECT_EQ(eval("Lua.isInWidescreen()"), wide);
    }
    cHcDisplayManager::mSingleInstance.mAspect = saved;
    // PAL and EURGB60 count as PAL; NTSC and MPAL do not.
    for (const auto& [format, pal] : {std::pair{VI_NTSC, "false"}, {VI_PAL, "true"}, {VI_MPAL, "false"},
                                      {VI_EURGB60, "true"}})
    {
        SCOPED_TRACE(format);
        VIHostSetTvFormat(format);
        EXPECT_EQ(eval("Lua.isInPal()"), pal);
    }
    // Restores NTSC so later tests see the format they started with.
    VIHostSetTvFormat(VI_NTSC);
}

} // namespace
