// The script value debug page: built from the application configuration,
// items that read and edit live scripts.

#include "game/script/script_value_debug_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/script/script.h"
#include "services/debug/debug_menu.h"
#include "tests/game/script/script_test_support.h"

namespace
{
using Debug::sRecordedEntry;
using Script::cScript;

std::string narrow(const cFxString<char16_t>& s)
{
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out.push_back(char(s.getCStr()[i]));
    return out;
}

class ScriptValueDebugPageTest : public ::testing::Test
{
protected:
    void SetUp() override { Debug::getRecordedMenu() = Debug::sRecordedMenu(); }
    void TearDown() override { Debug::getRecordedMenu() = Debug::sRecordedMenu(); }

    // Builds the page from a configuration of one folder for the script
    // "player" with the given entries.
    int build(const char* entries, const char* visible = "")
    {
        cScript config("page config");
        run(config,
            (std::string("appConfig = { debug = { debugMenuLevelEnts = { hero = { scriptName = 'player', ") +
             visible + "entries = " + entries + " } } } }")
                .c_str());
        return Level::debug_addEntsToDebugMenu(config);
    }

    // The i-th item, after the page and the folder.
    static Debug::iMenuItem& item(size_t i) { return *Debug::getRecordedMenu().mEntries.at(i + 2).mItem; }
};

TEST_F(ScriptValueDebugPageTest, PageFolderAndItemsFollowTheConfiguration)
{
    const int page = build("{ { 'number', 'hp', 0.5 }, { 'string', 'name', 0, 'Name' }, { 'bool', 'alive' },"
                           "  { 'colour', 'ignored' } }");
    const auto& entries = Debug::getRecordedMenu().mEntries;
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].mKind, sRecordedEntry::kPage);
    EXPECT_EQ(entries[0].mId, page);
    EXPECT_EQ(narrow(entries[0].mName), "Lua Entity Modification");
    EXPECT_EQ(entries[1].mKind, sRecordedEntry::kFolder);
    EXPECT_EQ(entries[1].mParent, page);
    EXPECT_EQ(narrow(entries[1].mName), "hero = \"player\"");
    EXPECT_FALSE(entries[1].mFlag); // no "isVisibleInRelease"
    for (size_t i = 2; i < 5; ++i)
        EXPECT_EQ(entries[i].mParent, entries[1].mId);

    unsigned int colour = 0;
    EXPECT_STREQ(item(0).onNameRendered(colour).getCStr(), "hp");
    EXPECT_STREQ(item(1).onNameRendered(colour).getCStr(), "Name");
}

TEST_F(ScriptValueDebugPageTest, ItemsReadAndEditTheLiveScript)
{
    build("{ { 'number', 'stats/hp', 0.5 }, { 'string', 'stats/name' }, { 'bool', 'stats/alive' } }",
          "isVisibleInRelease = true, ");
    EXPECT_TRUE(Debug::getRecordedMenu().mEntries[1].mFlag);
    auto player = std::make_unique<cScript>("player");
    run(*player, "stats = { hp = 1, name = 'Ann', alive = true }");
    unsigned int colour = 0;

    EXPECT_STREQ(item(0).onValueRendered(colour).getCStr(), "1");
    EXPECT_EQ(colour, Level::cItem_base::kValidColour);
    item(0).onValueChanged(true);
    EXPECT_EQ(eval(*player, "stats.hp"), "1.5");
    item(0).onValueChanged(false);
    item(0).onValueChanged(false);
    EXPECT_EQ(eval(*player, "stats.hp"), "0.5");

    EXPECT_STREQ(item(1).onValueRendered(colour).getCStr(), "Ann");
    item(1).onValueChanged(true);
    EXPECT_EQ(eval(*player, "stats.name"), "Ann");

    EXPECT_STREQ(item(2).onValueRendered(colour).getCStr(), "TRUE");
    item(2).onValueChanged(false);
    EXPECT_STREQ(item(2).onValueRendered(colour).getCStr(), "FALSE");

    // A value of another kind, and then a dead script, are invalid.
    run(*player, "stats.alive = 1");
    EXPECT_FALSE(item(2).isValid());
    player.reset();
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(item(i).onValueRendered(colour).getCStr(), "invalid");
        EXPECT_EQ(colour, 0xFF0000FFu);
        item(i).onNameRendered(colour);
        EXPECT_EQ(colour, 0xFF0000FFu);
        item(i).onValueChanged(true);
        EXPECT_FALSE(item(i).isValid());
    }
}

TEST_F(ScriptValueDebugPageTest, RefusedFolderGetsNoItems)
{
    Debug::getRecordedMenu().mRefuseFolders = true;
    build("{ { 'number', 'hp', 1 } }");
    EXPECT_EQ(Debug::getRecordedMenu().mEntries.size(), 1u);
}

} // namespace
