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
using Script::cScript;

// Copies each char16_t code unit into a char by plain truncation, one per index up to length(), so
// only ASCII names such as the ones these tests expect come through unchanged.
std::string narrow(const cFxString<char16_t>& s)
{
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out.push_back(char(s.getCStr()[i]));
    return out;
}

// Debug::testReset runs both before and after each test, so every test works only with the page
// that its own build call adds.
class ScriptValueDebugPageTest : public ::testing::Test
{
protected:
    void SetUp() override { Debug::testReset(); }
    void TearDown() override { Debug::testReset(); }

    // Builds the page from a configuration of one folder for the script
    // "player" with the given entries.
    int build(const char* entries, const char* visible = "isVisibleInRelease = true, ")
    {
        cScript config("page config");
        // With the default argument the chunk reads: appConfig = { debug = { debugMenuLevelEnts =
        // { hero = { scriptName = 'player', isVisibleInRelease = true, entries = ... } } } }.
        // Passing "" drops the isVisibleInRelease field entirely. The config script is destroyed
        // on return, so the page must not depend on it afterwards.
        run(config,
            (std::string("appConfig = { debug = { debugMenuLevelEnts = { hero = { scriptName = 'player', ") +
             visible + "entries = " + entries + " } } } }")
                .c_str());
        mPage = Level::debug_addEntsToDebugMenu(config);
        return mPage;
    }

    // Finds the page by the id that build stored. The reference dynamic_cast throws if the item is
    // no group, so a wrong item ends the test instead of being used.
    Debug::cGroup& page() const { return dynamic_cast<Debug::cGroup&>(*Debug::findItem(mPage)); }
    Debug::cGroup& folder() const { return dynamic_cast<Debug::cGroup&>(*page().getChild(0)); }
    // The i-th item of the folder.
    Debug::iMenuItem& item(int i) const
    {
        // Each folder child is a modifier wrapping the real item; getItem unwraps it so the tests
        // call the item's own render and change hooks.
        return dynamic_cast<Debug::cModifier<Debug::iMenuItem>&>(*folder().getChild(i)).getItem();
    }

    // Stays -1 until build runs.
    int mPage = -1;
};

TEST_F(ScriptValueDebugPageTest, PageFolderAndItemsFollowTheConfiguration)
{
    build("{ { 'number', 'hp', 0.5 }, { 'string', 'name', 0, 'Name' }, { 'bool', 'alive' },"
          "  { 'colour', 'ignored' } }");
    EXPECT_EQ(narrow(page().getName()), "Lua Entity Modification");
    ASSERT_EQ(page().getChildCount(), 1);
    // The folder is named after the configuration key and the script name it edits.
    EXPECT_EQ(narrow(folder().getName()), "hero = \"player\"");
    EXPECT_EQ(folder().getParent(), &page());
    ASSERT_EQ(folder().getChildCount(), 3) << "the colour entry is no kind of item";

    unsigned int colour = 0;
    // An entry without a fourth field is named by its path ('hp'); with one, that field is used
    // instead ('Name').
    EXPECT_STREQ(item(0).onNameRendered(colour).getCStr(), "hp");
    EXPECT_STREQ(item(1).onNameRendered(colour).getCStr(), "Name");
}

TEST_F(ScriptValueDebugPageTest, AFolderNotVisibleInReleaseIsNotAdded)
{
    build("{ { 'number', 'hp', 1 } }", "");
    EXPECT_EQ(page().getChildCount(), 0);
}

TEST_F(ScriptValueDebugPageTest, ItemsReadAndEditTheLiveScript)
{
    build("{ { 'number', 'stats/hp', 0.5 }, { 'string', 'stats/name' }, { 'bool', 'stats/alive' } }");
    auto player = std::make_unique<cScript>("player");
    run(*player, "stats = { hp = 1, name = 'Ann', alive = true }");
    unsigned int colour = 0;

    EXPECT_STREQ(item(0).onValueRendered(colour).getCStr(), "1");
    EXPECT_EQ(colour, Level::cItem_base::kValidColour);
    // The third field of the entry is the step: 1 + 0.5 = 1.5, then two steps down give 1.5 - 0.5
    // - 0.5 = 0.5.
    item(0).onValueChanged(true);
    EXPECT_EQ(eval(*player, "stats.hp"), "1.5");
    item(0).onValueChanged(false);
    item(0).onValueChanged(false);
    EXPECT_EQ(eval(*player, "stats.hp"), "0.5");

    EXPECT_STREQ(item(1).onValueRendered(colour).getCStr(), "Ann");
    // Changing a string item leaves the string as it was.
    item(1).onValueChanged(true);
    EXPECT_EQ(eval(*player, "stats.name"), "Ann");

    EXPECT_STREQ(item(2).onValueRendered(colour).getCStr(), "TRUE");
    // Changing the bool item turns TRUE into FALSE.
    item(2).onValueChanged(false);
    EXPECT_STREQ(item(2).onValueRendered(colour).getCStr(), "FALSE");

    // A value of another kind, and then a dead script, are invalid.
    run(*player, "stats.alive = 1");
    // stats.alive now holds a number, so the bool item no longer accepts it.
    EXPECT_FALSE(item(2).isValid());
    // With the live script destroyed, every item renders "invalid" in 0xFF0000FF, both for its
    // value and for its name, and a change leaves it invalid.
    player.reset();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(item(i).onValueRendered(colour).getCStr(), "invalid");
        EXPECT_EQ(colour, 0xFF0000FFu);
        item(i).onNameRendered(colour);
        EXPECT_EQ(colour, 0xFF0000FFu);
        item(i).onValueChanged(true);
        EXPECT_FALSE(item(i).isValid());
    }
}

} // namespace
