// Levels: list building from the level script, update and render order by
// priority, the lists' active and rendered flags, and teardown.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "entities/factory.h"
#include "entities/lights/lighting_info.h"
#include "entities/screen/render_to_texture.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/levels/new_level.h"
#include "game/levels/session_mngr.h"
#include "services/refcount/ref_count.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/game/debug_menu_test_support.h"
#include "tests/game/script/script_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Appends "<name>" to a shared log on each update, render and asset call;
// its priorities come from its table.
class cLoggingEntity : public Entity::cRenderToTextureEntity
{
public:
    // The entity is created with its own Type and its path turned into a char16_t string; the log
    // is held by reference, so the fixture's string must outlive it.
    cLoggingEntity(const Entity::iEntityOwner& owner, const char* path, Script::cScript& script,
                   std::string& log)
        : cRenderToTextureEntity(owner, Type, cFxString<char16_t>(path), script), mLog(log)
    {
    }
    // Each hook appends "<tag>:<name> " to the shared log, so a test can check the order of calls
    // as one string.
    bool update(float, float) override
    {
        mLog += "u:" + std::string(getName().getCStr()) + " ";
        return true;
    }
    void render() override { mLog += "r:" + std::string(getName().getCStr()) + " "; }
    void begin() override { mLog += "begin "; }
    void end() override { mLog += "end "; }
    // The heap argument is ignored; only the fact and order of the call are logged.
    void loadAssets(cFxMemoryHeap&) override { mLog += "load:" + std::string(getName().getCStr()) + " "; }
    void unloadAssets() override { mLog += "unload:" + std::string(getName().getCStr()) + " "; }

private:
    std::string& mLog;
};

class NewLevelTest : public ::testing::Test
{
protected:
    Gamestate::cGamestateMngr mGamestates;
    // Declared after mGamestates because it is built from it; members are initialised in
    // declaration order.
    Gamestate::cAlwaysOn* mAlwaysOn = new Gamestate::cAlwaysOn(mGamestates);
    Script::cScript mScript{"level test"};
    Session::cSessionMngr* mSession = nullptr;
    Level::cNewLevel* mLevel = nullptr;
    std::string mLog;

    void SetUp() override
    {
        // The session is built in SetUp, after the gamestates exist, and is given the test's
        // script; its level is kept in mLevel for the tests.
        mSession = new Session::cSessionMngr(mGamestates, &mScript);
        mLevel = mSession->getLevel();
    }
    // Tests that delete the session themselves set mSession to null, so this delete then does
    // nothing.
    void TearDown() override { delete mSession; }

    void load(const std::string& text)
    {
        // Every load writes the same file, so each call replaces the previous level script.
        mLevel->loadLevel(writeScriptFile("scripts/levels/testLevel.lua", text).c_str());
    }

    // An entity of the list with its own table in the list's table.
    void add(int list, const char* name, int updatePriority, int renderPriority = 3)
    {
        // For example, add(0, "firstP1", 1) on the two-list level runs "g_first = g_first or {}
        // g_first.firstP1 = { updatePriority = 1, renderPriority = 3 }" and creates
        // "g_first/firstP1". The "or {}" keeps the list's existing table.
        const Entity::iEntityOwner* owner = mLevel->getEntityOwner(list);
        const std::string table = owner->getName().getCStr();
        const std::string path = table + "." + name;
        run(mScript, (table + " = " + table + " or {} " + path +
                      " = { updatePriority = " + std::to_string(updatePriority) +
                      ", renderPriority = " + std::to_string(renderPriority) + " }")
                         .c_str());
        const std::string fullName = std::string(owner->getName().getCStr()) + "/" + name;
        // The table is written before the entity is created, so the entity can read its priorities
        // from it.
        Entity::iEntity::create<cLoggingEntity>(nullptr, *owner, fullName.c_str(), mScript, mLog);
    }

    int listsInUse() const
    {
        int count = 0;
        // Counts the occupied slots of all kMaxLists list slots in the always-on entity manager,
        // whoever owns them.
        for (int i = 0; i < Entity::cEntityMngr::kMaxLists; ++i)
            count += mAlwaysOn->getEntityMngr().getEntityList(i) != nullptr ? 1 : 0;
        return count;
    }
};

// Two lists, with one entity ("lamp") for the factory to create in the first. updateEntities
// records each call's dt to four decimals, together with its paused flag.
const char* const kTwoLists = "g_entityListsCreationOrder = {\n"
                              "  { name = 'g_first', maxEntities = 4 },\n"
                              "  { name = 'g_level', maxEntities = 4 } }\n"
                              "g_first = { data = { creationOrder = { { name = 'lamp' } } }, lamp = {} }\n"
                              "g_level = { data = { creationOrder = {} } }\n"
                              "g_entityLists = { g_first = {}, g_level = {} }\n"
                              "calls = {}\n"
                              "function updateEntities(dt, paused)\n"
                              "  calls[#calls + 1] = string.format('%.4f %s', dt, tostring(paused)) end\n";

ENGINE_TEST_STARTS_THREADS(NewLevelTest, ListsAreBuiltInOrderThroughTheFactory);
TEST_F(NewLevelTest, ListsAreBuiltInOrderThroughTheFactory)
{
    load(kTwoLists);
    ASSERT_EQ(mLevel->getNumOfEntityLists(), 2);
    EXPECT_EQ(mLevel->getEntityOwner(0)->getName(), "g_first");
    const Entity::cEntityMngr& entities = mAlwaysOn->getEntityMngr();
    // The list's capacity is the maxEntities of its creation entry.
    EXPECT_EQ(entities.getEntityList(entities.getEntityListIndex(*mLevel->getEntityOwner(1)))->mCapacity, 4);
    EXPECT_EQ(mLevel->getEntityOwner("g_level"), mLevel->getEntityOwner(1));
    // The main list is the last one listed, g_level; no list is taken as the audio list.
    EXPECT_EQ(mLevel->getMainEntityListOwner(), mLevel->getEntityOwner(1));
    EXPECT_EQ(mLevel->getAudioEntityListOwner(), nullptr);
    EXPECT_EQ(mLevel->getEntityOwner("g_missing"), nullptr);
    // The factory made the listed entities and emptied the creation orders.
    EXPECT_EQ(eval(mScript, "type(g_first.lamp.cppEntPointer)"), "userdata");
    EXPECT_EQ(eval(mScript, "#g_first.data.creationOrder"), "0");
    // The flag stays false while a level is loaded; after teardown it reads true (see
    // TeardownGivesBackEveryListAndLeavesTheScriptTables).
    EXPECT_FALSE(RefCount::gRefCount.mDebugCanUnload.load());
    // The level's own list and its two lists.
    EXPECT_EQ(listsInUse(), 3);
}

ENGINE_TEST_STARTS_THREADS(NewLevelTest, TheLightingEntityOfAnyListBecomesTheLevels);
TEST_F(NewLevelTest, TheLightingEntityOfAnyListBecomesTheLevels)
{
    EXPECT_EQ(mLevel->getLightingMngrEnt(), nullptr);
    load("g_entityListsCreationOrder = { { name = 'g_level', maxEntities = 2 } }\n"
         "g_level = { data = { creationOrder = { { name = 'lights' } } },\n"
         "            lights = { cppType = 'lightingInfo', maxLights = 1 } }\n");
    Entity::cLightingInfo* lights = mLevel->getLightingMngrEnt();
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(lights->getFullName(), "g_level/lights");
    EXPECT_EQ(lights->getType(), Entity::cLightingInfo::Type);
    // Loading again builds the lists anew: the old lighting entity is gone.
    load("g_entityListsCreationOrder = {}");
    EXPECT_EQ(mLevel->getLightingMngrEnt(), nullptr);
}

ENGINE_TEST_STARTS_THREADS(NewLevelTest, WithoutACreationOrderThereAreNoListsAndTheScriptStillUpdates);
TEST_F(NewLevelTest, WithoutACreationOrderThereAreNoListsAndTheScriptStillUpdates)
{
    load("calls = 0 function updateEntities() calls = calls + 1 end");
    EXPECT_EQ(mLevel->getNumOfEntityLists(), 0);
    EXPECT_EQ(mLevel->getMainEntityListOwner(), nullptr);
    // The second argument is the dt the script sees, as the "0.2500" in
    // UpdatesGoByPriorityAcrossListsAfterTheScriptFunction shows.
    mLevel->update(0.0f, 0.5f);
    EXPECT_EQ(eval(mScript, "calls"), "1");
}

// A missing level script is named once; one that does not compile is Lua's
// to report, with its line, and is not called missing. Either way the
// level is empty.
ENGINE_TEST_STARTS_THREADS(NewLevelTest, AMissingLevelScriptIsReportedByName);
TEST_F(NewLevelTest, AMissingLevelScriptIsReportedByName)
{
    const std::string broken = writeScriptFile("scripts/levels/brokenLevel.lua", "g_level = {\n");
    const struct
    {
        std::string path;
        const char* report;
    } cases[] = {
        {"@app:scripts/levels/absentLevel.lua",
         "ERROR: Level script \"@app:scripts/levels/absentLevel.lua\" cannot be opened (not on the disc)"},
        {broken, "ERROR: Lua: app:scripts/levels/brokenLevel.lua:2: unexpected symbol near '<eof>'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        cDebugCapture capture;
        mLevel->loadLevel(c.path.c_str());
        // rfind(report, 0) == 0 checks that the last captured line starts with the expected
        // report.
        EXPECT_EQ(std::string(capture.last()).rfind(c.report, 0), 0u) << capture.last();
        EXPECT_EQ(mLevel->getNumOfEntityLists(), 0);
    }
}

ENGINE_TEST_STARTS_THREADS(NewLevelTest, UpdatesGoByPriorityAcrossListsAfterTheScriptFunction);
TEST_F(NewLevelTest, UpdatesGoByPriorityAcrossListsAfterTheScriptFunction)
{
    load(kTwoLists);
    add(0, "firstP1", 1);
    add(0, "firstP4", 4);
    add(1, "lastP0", 0);
    add(1, "lastP1", 1);
    mLevel->update(2.0f, 0.25f);
    // Updates run by update priority across both lists: 0 (lastP0), then 1, then 4. Within
    // priority 1, the first list's firstP1 comes before lastP1. The script function has already
    // been called with dt 0.25 and paused false.
    EXPECT_EQ(mLog, "u:lastP0 u:firstP1 u:lastP1 u:firstP4 ");
    EXPECT_EQ(eval(mScript, "calls[1]"), "0.2500 false");
}

ENGINE_TEST_STARTS_THREADS(NewLevelTest, ActiveAndRenderedFlagsDecidePerList);
TEST_F(NewLevelTest, ActiveAndRenderedFlagsDecidePerList)
{
    const struct
    {
        const char* flags;
        bool updated;
        bool rendered;
    } cases[] = {
        {"{}", true, true},
        {"{ isActive = false }", false, false},
        {"{ isActive = false, isRendered = true }", false, true},
        {"{ isActive = true, isRendered = false }", true, false},
    };
    // The one entity has update priority 4. Each case replaces g_first's flag table before
    // updating and rendering again. The cases show that a missing isRendered follows isActive,
    // while an explicit one overrides it.
    load(kTwoLists);
    add(0, "e", 4);
    for (const auto& c : cases)
    {
        run(mScript, (std::string("g_entityLists.g_first = ") + c.flags).c_str());
        // The log is cleared for each case, so only that case's update and render are checked.
        mLog.clear();
        mLevel->update(0.0f, 0.1f);
        mLevel->render(Gamestate::eRenderPass_luaGamestates);
        EXPECT_EQ(mLog.find("u:e") != std::string::npos, c.updated) << c.flags;
        EXPECT_EQ(mLog.find("r:e") != std::string::npos, c.rendered) << c.flags;
    }
}

ENGINE_TEST_STARTS_THREADS(NewLevelTest, RenderingIsByPriorityAndOnlyInPass16);
TEST_F(NewLevelTest, RenderingIsByPriorityAndOnlyInPass16)
{
    load(kTwoLists);
    add(0, "firstR5", 4, 5);
    add(1, "lastR2", 4, 2);
    for (Gamestate::eRenderPass pass : {Gamestate::eRenderPass_first, Gamestate::eRenderPass_fixedScreens,
                                        Gamestate::eRenderPass_notices, Gamestate::eRenderPass_debug})
    {
        mLevel->render(pass);
        EXPECT_EQ(mLog, "") << pass;
    }
    mLevel->render(Gamestate::eRenderPass_luaGamestates);
    // Rendering goes by render priority, 2 before 5, even though lastR2's list comes after
    // firstR5's.
    EXPECT_EQ(mLog, "r:lastR2 r:firstR5 ");
}

// The dump of a frame's render order: each bucket's line, then one per
// entity with its table's "type", its creation type, its full name, its
// ticks and its share of the bucket's.
std::string renderOrderDump(const std::vector<std::pair<int, std::string>>& entities)
{
    // A regular expression for the dump. Every priority heading appears, even with no entities;
    // each entity line ends with its ticks and a two-decimal percentage, matched as any digits.
    std::string pattern;
    for (int priority = 0; priority < Level::sNewLevelGlobals::kPriorities; ++priority)
    {
        pattern += "cNewLevel::render - renderPriority " + std::to_string(priority) + "\n";
        for (const auto& [entityPriority, line] : entities)
        {
            if (entityPriority == priority)
                pattern += "    " + std::to_string(priority) + ", " + line + ", [0-9]+, [0-9]+\\.[0-9]{2}%\n";
        }
    }
    return pattern;
}

// Set at any point of a frame's updates, the request gives that frame's
// renders their dump, and is cleared as the updates end.
ENGINE_TEST_STARTS_THREADS(NewLevelTest, OutputRenderOrderDumpsOneFrameAndNoneTheNext);
TEST_F(NewLevelTest, OutputRenderOrderDumpsOneFrameAndNoneTheNext)
{
    load(kTwoLists);
    run(mScript, "g_first.lamp.type = 'lamp'");
    add(1, "item", 4, 5);
    cDebugCapture capture(true);
    // The flag is set before the first call. debug_postAllNewLevelUpdates takes the request and
    // clears it, so that frame's render dumps and the second frame's render prints nothing.
    const auto frame = [this]
    {
        // As the gamestate manager ends every frame's updates.
        Level::cNewLevel::debug_postAllNewLevelUpdates();
        ::testing::internal::CaptureStderr();
        mLevel->render(Gamestate::eRenderPass_luaGamestates);
        return ::testing::internal::GetCapturedStderr();
    };
    Level::cNewLevel::mDebug_isToOutputRenderOrder = true;
    const std::string dump = frame();
    EXPECT_FALSE(Level::cNewLevel::mDebug_isToOutputRenderOrder);
    // The item's table has no "type", so the field is fifteen blanks; "lamp" is padded to the same
    // width with eleven spaces.
    const std::string blank(15, ' ');
    EXPECT_TRUE(std::regex_match(
        dump, std::regex(renderOrderDump({{3, "           lamp, default cLuaEntity, g_first/lamp"},
                                          {5, blank + ",       code only, g_level/item"}}))))
        << dump;
    EXPECT_EQ(frame(), "") << "one setting, one dump";
    // Only the logging item writes to the log, once per frame; the lamp is a plain Lua entity.
    EXPECT_EQ(mLog, "r:item r:item ");
}

// The game's menu leaves its Lua page out; one that has it gets the folder
// from the first level built.
ENGINE_TEST_STARTS_THREADS(NewLevelTest, TheLuaPageGetsCppSideOnceHoweverManyLevels);
TEST_F(NewLevelTest, TheLuaPageGetsCppSideOnceHoweverManyLevels)
{
    // The menu is reset and given a Lua page, and the once-only flag is cleared. Then two more
    // sessions are built alongside the fixture's, yet exactly one "Cpp side" folder must result.
    Debug::testReset();
    Debug::getData().mLuaPage = Debug::menuAddPage(cFxString<char16_t>(u"Lua"), true);
    Level::cNewLevel::mDebug_addedToDebugMenu = false;
    {
        Session::cSessionMngr second(mGamestates, &mScript);
        Session::cSessionMngr third(mGamestates, &mScript);
    }
    const std::vector<Debug::cItem*> folders = debugMenuItemsNamed(Debug::getLuaPage(), "Cpp side");
    ASSERT_EQ(folders.size(), 1u);
    const std::vector<Debug::cItem*> switches =
        debugMenuItemsNamed(folders[0]->getId(), "output render order");
    ASSERT_EQ(switches.size(), 1u);
    // The switch is bound to the static flag's address, so toggling it sets
    // mDebug_isToOutputRenderOrder directly.
    EXPECT_EQ(debugMenuBoolOf(switches[0]), &Level::cNewLevel::mDebug_isToOutputRenderOrder);
    Debug::testReset();
}

ENGINE_TEST_STARTS_THREADS(NewLevelTest, RenderTargetListsDrawAloneIntoTheirTargetFirst);
TEST_F(NewLevelTest, RenderTargetListsDrawAloneIntoTheirTargetFirst)
{
    // Three lists, two of them naming a render target, plus one list in the second set (g_r2t).
    load("g_entityListsCreationOrder = {\n"
         "  { name = 'g_screen', maxEntities = 2 },\n"
         "  { name = 'g_page', maxEntities = 2, rt2Target = 'pageTarget' },\n"
         "  { name = 'g_lost', maxEntities = 2, rt2Target = 'missing' } }\n"
         "g_r2tEntityListsCreationOrder = { { name = 'g_r2t', maxEntities = 1, rt2Target = 'other' } }\n");
    ASSERT_EQ(mLevel->getNumOfEntityLists(), 3);
    ASSERT_EQ(mLevel->getNumOfR2tEntityLists(), 1);
    // The second set keeps its own names.
    EXPECT_EQ(mLevel->getRenderTargetName(0), "");
    EXPECT_EQ(mLevel->getR2tRenderTargetName(0), "other");
    add(0, "screen", 4);
    add(1, "pageTarget", 4);
    add(1, "pageItem", 4);
    add(2, "lost", 4);
    mLevel->render(Gamestate::eRenderPass_luaGamestates);
    // g_page's target entity, pageTarget, brackets that list's drawing with begin and end and
    // draws first. g_lost names a target no entity has, so it draws to the frame with no begin or
    // end.
    EXPECT_EQ(mLog, "begin r:pageTarget r:pageItem end r:lost r:screen ");
}

ENGINE_TEST_STARTS_THREADS(NewLevelTest, TeardownGivesBackEveryListAndLeavesTheScriptTables);
TEST_F(NewLevelTest, TeardownGivesBackEveryListAndLeavesTheScriptTables)
{
    load(kTwoLists);
    add(0, "e", 4);
    run(mScript, "g_r2tEntityListsCreationOrder = nil");
    // Deleting the session returns every list. The Lua tables and the lamp's pointer field stay
    // behind, and only the logging entity "e" reports an unload.
    delete mSession;
    mSession = nullptr;
    EXPECT_EQ(listsInUse(), 0);
    EXPECT_EQ(eval(mScript, "type(g_first.data)"), "table");
    EXPECT_EQ(eval(mScript, "type(g_first.lamp.cppEntPointer)"), "userdata");
    EXPECT_EQ(mLog, "unload:e ");
    EXPECT_TRUE(RefCount::gRefCount.mDebugCanUnload.load());
}

ENGINE_TEST_STARTS_THREADS(NewLevelTest, TheSecondListSetIsDestroyedWithTheLevel);
TEST_F(NewLevelTest, TheSecondListSetIsDestroyedWithTheLevel)
{
    load("g_r2tEntityListsCreationOrder = { { name = 'g_r2t', maxEntities = 1 } }");
    ASSERT_EQ(mLevel->getNumOfR2tEntityLists(), 1);
    // The level's own list and its one second-set list.
    EXPECT_EQ(listsInUse(), 2);
    delete mSession;
    mSession = nullptr;
    EXPECT_EQ(listsInUse(), 0);
}

// Reading the disc (the defaults, the banner's images) starts the disc reader.
ENGINE_TEST_STARTS_THREADS(NewLevelTest, SaveNowSavesTheAlwaysOnProfile);
TEST_F(NewLevelTest, SaveNowSavesTheAlwaysOnProfile)
{
    const std::filesystem::path file = cFileTestEnvironment::get().mFlash / "moonv.bin";
    // The file is removed first, so its existence afterwards shows that saveNow wrote it.
    std::filesystem::remove(file);
    mSession->saveNow();
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 511488u);
    std::filesystem::remove(file);
    Session::cSessionMngr other(mGamestates, &mScript);
    // A second session's save writes the same file at the same size.
    other.saveNow();
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 511488u);
}

} // namespace
