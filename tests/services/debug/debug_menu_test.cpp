// The debug menu: registrations and their refusals, ids and slots, the
// items' reactions to the cursor buttons, the start-up pages and the custom
// text box.

#include "services/debug/debug_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/configuration.h"
#include "tests/services/text/text_draw_fixture.h"
#include "tests/services/text/text_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using text_test::narrow;

cFxString<char16_t> name(const char16_t* text)
{
    return cFxString<char16_t>(text);
}

class DebugMenuTest : public ::testing::Test
{
protected:
    // Each test starts and ends with a reset, so the items, slots, ids and pages one test leaves
    // cannot change the counts the next one checks.
    void SetUp() override { Debug::testReset(); }
    void TearDown() override { Debug::testReset(); }

    // Counts the non-null entries of the item table. Freed slots are null, so this is the number
    // of live items, with pages and folders included.
    static int usedSlots()
    {
        int used = 0;
        for (const Debug::cItem* item : Debug::getData().mItems)
            used += item != nullptr;
        return used;
    }
};

TEST_F(DebugMenuTest, UnderADisabledPageEverythingIsMinusOne)
{
    bool flag = false;
    int number = 0;
    float value = 0.0f;
    const cFxVector2 vector(1, 2);
    const cFxString<char16_t> text = name(u"t");
    // A disabled page returns -1. The folder and every modifier and display registered under that
    // -1 are then refused with -1 too, so no slot is taken.
    const int page = Debug::menuAddPage(name(u"Off"), false);
    EXPECT_EQ(page, -1);
    const int folder = Debug::menuAddFolder(page, name(u"F"), true);
    EXPECT_EQ(folder, -1);
    const int ids[] = {
        Debug::menuAddModifier(folder, name(u"b"), flag, true),
        Debug::menuAddModifier(folder, name(u"i"), number, true),
        Debug::menuAddModifier(folder, name(u"f"), value, 0.5f, true),
        Debug::menuAddDisplay(folder, name(u"b"), flag, true),
        Debug::menuAddDisplay(folder, name(u"i"), number, true),
        Debug::menuAddDisplay(folder, name(u"f"), value, true),
        Debug::menuAddDisplay(folder, name(u"v"), vector, true),
        Debug::menuAddDisplay(folder, name(u"s"), text, true),
    };
    for (int id : ids)
        EXPECT_EQ(id, -1);
    EXPECT_EQ(usedSlots(), 0);

    // Enabled parents, but a disabled registration or a parent that is no
    // item, no group or full: refused the same way.
    const int on = Debug::menuAddPage(name(u"On"), true);
    // Each refusal here has a different cause: the folder's own registration is disabled, 9999
    // names no item, and a modifier is not a group that can hold children.
    EXPECT_EQ(Debug::menuAddFolder(on, name(u"F"), false), -1);
    EXPECT_EQ(Debug::menuAddFolder(9999, name(u"F"), true), -1);
    const int leaf = Debug::menuAddModifier(on, name(u"leaf"), flag, true);
    EXPECT_EQ(Debug::menuAddModifier(leaf, name(u"under a leaf"), flag, true), -1);
    // The loop starts at 1 because the leaf modifier already holds one of the page's child places.
    // With it, the page holds kMaxChildren children and the next display is refused.
    for (int i = 1; i < Debug::cGroup::kMaxChildren; ++i)
        ASSERT_GE(Debug::menuAddDisplay(on, name(u"n"), number, true), 0);
    EXPECT_EQ(Debug::menuAddDisplay(on, name(u"21st"), number, true), -1);
    // The page plus its kMaxChildren children. None of the refused registrations above took a
    // slot.
    EXPECT_EQ(usedSlots(), 1 + Debug::cGroup::kMaxChildren);
}

TEST_F(DebugMenuTest, IdsKeepCountingWhileFreedSlotsAreUsedAgain)
{
    bool flag = false;
    const int page = Debug::menuAddPage(name(u"Page"), true);
    const int folder = Debug::menuAddFolder(page, name(u"Folder"), true);
    const int a = Debug::menuAddModifier(folder, name(u"a"), flag, true);
    const int b = Debug::menuAddModifier(folder, name(u"b"), flag, true);
    // Ids are handed out in registration order, each one above the last.
    EXPECT_EQ(folder, page + 1);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Debug::findItem(a)->getParent(), Debug::findItem(folder));

    // Removing the page's children frees the folder and both modifiers under it, leaving only the
    // page itself.
    Debug::findItem(page)->removeChildren();
    EXPECT_EQ(Debug::findItem(folder), nullptr);
    EXPECT_EQ(Debug::findItem(a), nullptr);
    EXPECT_EQ(usedSlots(), 1);
    const int again = Debug::menuAddFolder(page, name(u"Again"), true);
    // The new folder's id keeps counting past b and is not the id of a freed item. Its slot,
    // though, is slot 1, the lowest freed one, because the page still holds slot 0.
    EXPECT_EQ(again, b + 1);
    EXPECT_EQ(Debug::getData().mItems[1], Debug::findItem(again)) << "the first freed slot";

    // All 1000 slots in use: refused.
    while (usedSlots() < Debug::sData::kMaxItems)
        ASSERT_GE(Debug::menuAddPage(name(u"more"), true), 0);
    EXPECT_EQ(Debug::menuAddPage(name(u"1001st"), true), -1);
    // Once the table is full, folders are refused the same way as pages.
    EXPECT_EQ(Debug::menuAddFolder(page, name(u"1001st"), true), -1);
}

TEST_F(DebugMenuTest, TheFirstPageIsCurrentAndItemsReactToTheCursorButtons)
{
    bool flag = false;
    int number = 5;
    float value = 1.0f;
    const int page = Debug::menuAddPage(name(u"First"), true);
    Debug::menuAddPage(name(u"Second"), true);
    // The first page registered becomes both current and selected; registering a second page does
    // not replace it.
    EXPECT_EQ(Debug::getData().mCurrentPage, Debug::findItem(page));
    EXPECT_EQ(Debug::getData().mSelectedItem, Debug::findItem(page));
    EXPECT_EQ(Debug::getData().mPageCount, 2);

    // A custom item supplies its own value text and its own reaction to a change. Its
    // onNameRendered text is not what getName returns, as the check below shows.
    struct cCustom : Debug::iMenuItem
    {
        cFxString<char> onNameRendered(unsigned int&) override { return cFxString<char>("custom"); }
        cFxString<char> onValueRendered(unsigned int&) override
        {
            return cFxString<char>::format("%d", mValue);
        }
        void onValueChanged(bool up) override { mValue += up ? 10 : -10; }
        bool isValid() override { return true; }
        int mValue = 0;
    } custom;

    Debug::cItem* items[] = {
        Debug::findItem(Debug::menuAddModifier(page, name(u"b"), flag, true)),
        Debug::findItem(Debug::menuAddModifier(page, name(u"i"), number, true)),
        Debug::findItem(Debug::menuAddModifier(page, name(u"f"), value, 0.25f, true)),
        Debug::findItem(Debug::menuAddCustomItem(page, custom, true)),
    };
    int up = Debug::kButtonIncrease;
    int down = Debug::kButtonDecrease;
    int next = Debug::kButtonNext;
    int previous = Debug::kButtonPrevious;
    int none = 0;
    // One increase press per item: the bool flips to true, the int steps by 1, the float by its
    // 0.25 step, and the custom item adds 10.
    for (Debug::cItem* item : items)
        item->update(up);
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, 6);
    EXPECT_EQ(value, 1.25f);
    EXPECT_EQ(custom.mValue, 10);
    items[1]->update(down);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(narrow(items[0]->getValueText()), "TRUE");
    // The float's value text shows three decimals.
    EXPECT_EQ(narrow(items[2]->getValueText()), "1.250");
    EXPECT_EQ(narrow(items[3]->getName()), "not set yet");
    EXPECT_EQ(narrow(items[3]->getValueText()), "10");
    // For the button handled, update returns 0 on previous, 1 on next and 3 when no button is
    // pressed.
    EXPECT_EQ(items[0]->update(previous), 0);
    EXPECT_EQ(items[0]->update(next), 1);
    EXPECT_EQ(items[0]->update(none), 3);

    // Displays are not listed for selection; a folder lists its children
    // only when open.
    const int folder = Debug::menuAddFolder(page, name(u"Folder"), true);
    Debug::menuAddDisplay(folder, name(u"shown"), number, true);
    Debug::cItem* list[32];
    int count = 0;
    Debug::findItem(page)->listUpdatable(list, count);
    // The six entries are the page, the four modifiers (the custom one included) and the closed
    // folder.
    EXPECT_EQ(count, 6) << "the page, four modifiers and the closed folder";
    // Pressing increase on the folder opens it. The count stays at six because its only child is a
    // display, and displays are not listed.
    Debug::findItem(folder)->update(up);
    count = 0;
    Debug::findItem(page)->listUpdatable(list, count);
    EXPECT_EQ(count, 6) << "the display inside is not listed";
}

TEST_F(DebugMenuTest, StartUpPages)
{
    // Two configuration parameters give the major and minor numbers that menuInit reads. The minor
    // number is shown with two digits, so 7 appears as "07". The text is checked after the
    // configuration shuts down, so the menu keeps its own copy.
    cHcConfiguration::allocateParameters(2, 1);
    cHcConfiguration::setParameter(0, 0, cFxName<char16_t>(u"mQaExecutableVersionNumber_major"),
                                   cFxName<char16_t>(u"3"));
    cHcConfiguration::setParameter(1, 0, cFxName<char16_t>(u"mQaExecutableVersionNumber_minor"),
                                   cFxName<char16_t>(u"7"));
    Debug::menuInit();
    cHcConfiguration::mSingleInstance.shutdown();
    EXPECT_EQ(narrow(Debug::getData().mVersion), "exe 3.07");
    const auto* misc = dynamic_cast<const Debug::cGroup*>(Debug::findItem(Debug::getMiscPage()));
    ASSERT_NE(misc, nullptr);
    EXPECT_EQ(narrow(misc->getName()), "MISC");
    const auto* stamp = dynamic_cast<const Debug::cGroup*>(misc->getChild(0));
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(narrow(stamp->getName()), "Version Stamp");
    // The Version Stamp folder starts closed.
    EXPECT_FALSE(stamp->isExpanded());
    const char* stamps[][2] = {{"Version", "exe 3.07"},
                               {"Date", "Nov  3 2009"},
                               {"Time", "14:36:12"},
                               {"Changelist", "$Change: 76985 $"}};
    ASSERT_EQ(stamp->getChildCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(narrow(stamp->getChild(i)->getName()), stamps[i][0]);
        EXPECT_EQ(narrow(stamp->getChild(i)->getValueText()), stamps[i][1]);
    }
    // The Lua, Wiimote and rendering pages return -1 here and, as the slot count shows, take no
    // slot.
    EXPECT_EQ(Debug::getLuaPage(), -1);
    EXPECT_EQ(Debug::getWiimotePage(), -1);
    EXPECT_EQ(Debug::getRenderingPage(), -1);
    EXPECT_EQ(usedSlots(), 6) << "MISC, its folder and four displays; the disabled pages add nothing";
    // All three render switches start on after menuInit.
    EXPECT_TRUE(*Debug::getIsCompModelRenderEnabled());
    EXPECT_TRUE(*Debug::getIsCompAnimRenderEnabled());
    EXPECT_TRUE(*Debug::getIsParticleRenderEnabled());
}

using DebugTextTest = TextDrawTest;

ENGINE_TEST_STARTS_THREADS(DebugTextTest, TheCustomTextBoxIsTheTextsSizePlusTenAndEmptyTextGivesNoBox);
TEST_F(DebugTextTest, TheCustomTextBoxIsTheTextsSizePlusTenAndEmptyTextGivesNoBox)
{
    Debug::testReset();
    // Points the menu at the fixture's font, so text sizes come from its pitch.
    Debug::getData().mFont = &mFont;
    Debug::setCustomData(cFxString<char>("AB CD"));
    // For "AB CD", the expected width is four glyph pitches plus 3, plus a margin of 10. The
    // expected height likewise adds 10 to 10 + 2.
    EXPECT_EQ(Debug::getData().mCustomWidth, 4 * fixture_font::kPitch + 3 + 10);
    EXPECT_EQ(Debug::getData().mCustomHeight, 10 + 2 + 10);

    Debug::setCustomDataVisible(true);
    const std::vector<fixture_font::sDrawnWord> words = wordsOf([] { Debug::menuRender(); });
    EXPECT_EQ(fixture_font::joined(words), "AB CD");
    ASSERT_FALSE(words.empty());
    // The first word starts 5 past the box's left edge, half of the 10 added to the width.
    EXPECT_EQ(words[0].mX, float(Debug::getData().mCustomLeft + 5));

    // Empty text sets both sizes to 0. With the box hidden as well, menuRender draws no glyph at
    // all.
    Debug::setCustomData(cFxString<char>());
    EXPECT_EQ(Debug::getData().mCustomWidth, 0);
    EXPECT_EQ(Debug::getData().mCustomHeight, 0);
    Debug::setCustomDataVisible(false);
    EXPECT_TRUE(glyphsOf([] { Debug::menuRender(); }).empty());

    // The text is drawn once outside the capture and again inside wordsOf. The captured word lands
    // at x 7 with its baseline at 50, which is 10 below the y of 40 that was passed in.
    Debug::renderText(name(u"XY"), cFxVector2(7, 40));
    const std::vector<fixture_font::sDrawnWord> text =
        wordsOf([] { Debug::renderText(name(u"XY"), cFxVector2(7, 40)); });
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].mX, 7.0f);
    EXPECT_EQ(text[0].mBaseline, 50.0f);
    // The reset is repeated here because this fixture's own set-up and tear-down do not call it.
    Debug::testReset();
}

} // namespace
