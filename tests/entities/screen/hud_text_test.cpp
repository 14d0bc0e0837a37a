// HUD text: which text is drawn (literal 16-bit strings against text tags),
// the layout read from the table (justification, packed colour, tint, clip
// box), the flashing cursor's alpha and place, and what hides it all.

#include "entities/screen/hud_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entities/screen/hud_visibility.h"
#include "services/text/fonts.h"
#include "tests/entities/screen/screen_test_support.h"
#include "tests/support/threaded_tests.h"
#include "tools/text/font_file.h"

namespace
{

using namespace screentest;
using Entity::cLuaHudText;
using entitytest::run;

// A font of three glyphs: 'A' 6 texels wide, 'B' 3, '!' 2 (8 high); one
// texel after each glyph, 5 for a space, lines 12 apart.
Text::sFontFile cursorFont()
{
    // Glyph widths are right minus left: A 16 − 10 = 6, B 23 − 20 = 3, ! 42 − 40 = 2; mBottom
    // gives each glyph a height of 8.
    Text::sFontFile font;
    font.mName = "cursorfont";
    font.mLineHeight = 12;
    font.mWordSpace = 5;
    font.mSpacingCode = 2;
    font.mMaxAboveBaseline = 8;
    font.mLowestBelowBaseline = 2;
    const struct
    {
        char16_t code;
        uint16_t left, right;
    } glyphs[] = {{u'!', 40, 42}, {u'A', 10, 16}, {u'B', 20, 23}};
    for (const auto& g : glyphs)
    {
        Text::sFontGlyph glyph;
        glyph.mCode = uint16_t(g.code);
        glyph.mLeft = g.left;
        glyph.mRight = g.right;
        glyph.mBottom = 8;
        font.mGlyphs.push_back(glyph);
    }
    // The single page is named to match the mPage texture, which the fixture constructs before
    // SetUp runs.
    font.mPages.push_back({0, 0, 0, "cursorfont_page"});
    return font;
}

class HudTextTest : public cScreenTest
{
protected:
    // The font is written to an in-memory file image and initialised into slot 0, then made the
    // default and only font.
    void SetUp() override
    {
        cScreenTest::SetUp();
        Font::sAllFonts& fonts = Font::getAllFonts();
        const std::vector<uint8_t> image = Text::writeFontFile(cursorFont());
        ASSERT_TRUE(fonts.mFonts[0].initialise(image.data(), int(image.size()), "cursorfont"));
        fonts.mNames[0] = "cursorfont";
        fonts.mDefaultFontName = "cursorfont";
        fonts.mFontCount = 1;
    }
    void TearDown() override
    {
        // A hidden-HUD query set by one test is cleared so it cannot hide later tests; fonts are
        // reset after the base teardown.
        Entity::setHudHiddenQuery(nullptr);
        cScreenTest::TearDown();
        Font::testReset();
    }

    // Entities that read their table every frame.
    cLuaHudText* text(const char* name, const std::string& table)
    {
        // substr(2) drops the table's leading "{ ", so "{ rawString = ... }" becomes "{
        // writeToCppFrequency = 1, rawString = ... }"; the table text must therefore start with
        // exactly "{ ".
        return make<cLuaHudText>(name, "{ writeToCppFrequency = 1, " + table.substr(2));
    }

    // The font's page, which must be loaded before the font.
    cTestTexture mPage{"cursorfont_page", 64, 8};

    // Runs Lua on the entity's table, then one update that reads it.
    void change(cLuaHudText& entity, const std::string& lua, float time = 0.0f)
    {
        // The Lua runs with t bound to the entity's table; the update then reads it, with a 1/60
        // step.
        run(mScript, "local t = g_level." + std::string(entity.getName().getCStr()) + " " + lua);
        entity.update(time, 1.0f / 60.0f);
    }
};

// Bounds x = 40 and y = 30 are where the cursor checks start measuring.
const std::string kBox = "bounds = { x = 40, y = 30, w = 200, h = 50 }, colour = { r = 1, g = 1, b = 1, a = 1 }, "
                         "wordWrap = false";

// The display the fixture starts runs the video stand-in's retrace thread.
ENGINE_TEST_SUITE_STARTS_THREADS(HudTextTest);

TEST_F(HudTextTest, ARawStringWinsOverTheTagsUntilItIsGone)
{
    // The raw string is 16-bit units with the high byte first, so bytes 0,'H',0,'i' read as "Hi",
    // and it is chosen over displayString.
    cLuaHudText* entity = text("t", "{ rawString = '\\0H\\0i', displayString = 'TAG_A', " + kBox + " }");
    EXPECT_TRUE(entity->getHasRawString());
    EXPECT_EQ(entity->getText(), cFxString<char16_t>(u"Hi"));

    change(*entity, "t.rawString = nil t.displayString2 = 'TAG_B'");
    EXPECT_FALSE(entity->getHasRawString());
    // Without a raw string, displayString and displayString2 are joined.
    EXPECT_EQ(entity->getText(), cFxString<char16_t>(u"TAG_ATAG_B")) << "untranslated tags read as themselves";

    // Setting a raw string again takes over from the tags at once.
    change(*entity, "t.rawString = '\\0Y\\0o\\0!'");
    EXPECT_EQ(entity->getText(), cFxString<char16_t>(u"Yo!"));
}

// An empty raw string still wins over the tag, and displayString2 does not count without
// displayString.
TEST_F(HudTextTest, NoTextDrawsNothingNotEvenTheCursor)
{
    const struct
    {
        const char* keys;
        const char* why;
    } cases[] = {
        {"rawString = '', displayString = 'TAG_A'", "an empty raw string"},
        {"displayString2 = 'TAG_B'", "the second tag alone"},
        {"", "no string at all"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string name = "quiet" + std::to_string(n++);
        // Each case needs its own name, and the comma is added only when keys are present.
        cLuaHudText* entity = text(name.c_str(), std::string("{ ") + c.keys + (c.keys[0] ? ", " : "") + kBox +
                                                     ", renderTextCursor = true, cursorFlashSpeed = 1 }");
        entity->update(1.0f, 0.0f);
        EXPECT_FALSE(entity->hasText());
        EXPECT_TRUE(drawRecords([&] { entity->render(); }).empty());
    }
}

// Results are 0 for left/top, 1 for centre and 2 for right/bottom; 'middle' is accepted on either
// axis, both spellings of centre are accepted, and nil gives 1.
TEST_F(HudTextTest, JustificationIsReadInAnyLetterCaseAndDefaultsToTheCentre)
{
    const struct
    {
        const char* horizontal;
        const char* vertical;
        int h, v;
    } cases[] = {
        {"'RIGHT'", "'Bottom'", 2, 2}, {"'center'", "'middle'", 1, 1}, {"'middle'", "'TOP'", 1, 0},
        {"nil", "nil", 1, 1},          {"'Left'", "'centre'", 0, 1},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.horizontal) + " " + c.vertical);
        const std::string name = "j" + std::to_string(n++);
        cLuaHudText* entity = text(name.c_str(), std::string("{ displayString = 'TAG', HorizontalJustify = ") +
                                                     c.horizontal + ", VerticalJustify = " + c.vertical + ", " +
                                                     kBox + " }");
        EXPECT_EQ(entity->getLayout().mHorizontalAlignment, c.h);
        EXPECT_EQ(entity->getLayout().mVerticalAlignment, c.v);
    }
}

TEST_F(HudTextTest, TheColourPacksAlphaBlueGreenRedFromTheHighByteDown)
{
    cLuaHudText* entity = text("t", "{ displayString = 'TAG', bounds = { x = 1, y = 2, w = 3, h = 4 }, "
                                    "colour = { r = 1, g = 0.5, b = 0, a = 1 }, wordWrap = true }");
    const uint32_t packed = entity->getLayout().mColour;
    // From the top byte down: a = 1 gives 255, b = 0 gives 0, g = 0.5 gives 0.5 × 255 = 127.5,
    // truncated to 127, and r = 1 gives 255.
    EXPECT_EQ(packed >> 24, 255u);
    EXPECT_EQ((packed >> 16) & 0xFF, 0u);
    EXPECT_EQ((packed >> 8) & 0xFF, 127u);
    EXPECT_EQ(packed & 0xFF, 255u);
    // No useTint key leaves tinting off.
    EXPECT_FALSE(entity->getUseTint());

    // Out-of-range script values are held to a byte.
    EXPECT_EQ(Entity::packColour(cFxVector4(2.0f, -1.0f, NAN, 0.5f)), 0x7F0000FFu);

    // An incomplete colour, bounds or a missing wordWrap keep the last values.
    change(*entity, "t.colour = { r = 0, g = 0, b = 0 } t.bounds = { x = 9 } t.wordWrap = nil");
    // The colour lacks a, so the old packed value stays.
    EXPECT_EQ(entity->getLayout().mColour, packed);
    // A bounds table with only x is ignored as a whole, so x stays 1 rather than becoming 9.
    EXPECT_EQ(entity->getBounds().x, 1);
    EXPECT_EQ(entity->getBounds().height, 4);
    EXPECT_TRUE(entity->getLayout().mWrap);
}

TEST_F(HudTextTest, ATintWithoutTopColourIsWhiteWithTheColoursAlpha)
{
    // The colour's own RGB is not used for the top colour, only its alpha.
    cLuaHudText* entity =
        text("t", "{ displayString = 'TAG', useTint = true, bounds = { x = 0, y = 0, w = 9, h = 9 }, "
                  "colour = { r = 0.1, g = 0.2, b = 0.3, a = 0.25 }, wordWrap = false }");
    EXPECT_TRUE(entity->getUseTint());
    EXPECT_EQ(entity->getTopColour().x, 1.0f);
    EXPECT_EQ(entity->getTopColour().y, 1.0f);
    EXPECT_EQ(entity->getTopColour().z, 1.0f);
    EXPECT_EQ(entity->getTopColour().w, 0.25f);

    change(*entity, "t.topColour = { r = 0.5, g = 0.6, b = 0.7, a = 0.8 }");
    EXPECT_EQ(entity->getTopColour().x, 0.5f);
    EXPECT_EQ(entity->getTopColour().w, 0.8f);
    change(*entity, "t.useTint = nil");
    EXPECT_FALSE(entity->getUseTint());
}

TEST_F(HudTextTest, TheClipBoxHoldsOnlyForAReadThatSetsIt)
{
    cLuaHudText* entity = text("t", "{ rawString = '\\0A', " + kBox + " }");
    change(*entity, "t.setClipBox = true t.clipBoxPosition = { x = 10.7, y = 20.2 } "
                    "t.clipBoxSize = { x = 100.9, y = 50.5 }");
    // The clip box takes effect only for the read that sets setClipBox.
    ASSERT_TRUE(entity->getSetClipBox());
    // Position and size are truncated toward zero: 10.7 gives 10, 100.9 gives 100 and 50.5 gives
    // 50.
    EXPECT_EQ(entity->getClipBox().x, 10);
    EXPECT_EQ(entity->getClipBox().y, 20);
    EXPECT_EQ(entity->getClipBox().width, 100);
    EXPECT_EQ(entity->getClipBox().height, 50);
    // A known scissor is set first so the check can see render restore it.
    GXSetScissor(0, 0, 640, 448);
    const auto clipped = callsStartingWith(recordedCalls([&] { entity->render(); }), "GXSetScissor");
    ASSERT_GE(clipped.size(), 2u);
    // Render scissors to the clip box first and restores the earlier full-screen scissor last.
    EXPECT_EQ(clipped.front(), "GXSetScissor(10, 20, 100, 50)");
    EXPECT_EQ(clipped.back(), "GXSetScissor(0, 0, 640, 448)");

    change(*entity, "t.setClipBox = nil");
    EXPECT_FALSE(entity->getSetClipBox());
    // Once setClipBox is removed, the clip box is no longer applied.
    EXPECT_TRUE(callsStartingWith(recordedCalls([&] { entity->render(); }), "GXSetScissor(10").empty());
}

TEST_F(HudTextTest, TheCursorPulsesBetweenTwoTenthsAndEightTenthsAndRestsAtAHalf)
{
    // With no cursorFlashSpeed the cursor alpha stays at 0.5.
    cLuaHudText* still = text("still", "{ rawString = '\\0A', renderTextCursor = true, " + kBox + " }");
    cLuaHudText* pulsing = text("pulsing", "{ rawString = '\\0A', renderTextCursor = true, cursorOffset = 3, "
                                           "cursorFlashSpeed = 2.5, " +
                                               kBox + " }");
    float low = 1.0f;
    float high = 0.0f;
    for (float time : {0.0f, 0.3f, 1.1f, 2.0f, 3.7f, 10.0f, 123.4f})
    {
        still->update(time, 0.0f);
        pulsing->update(time, 0.0f);
        EXPECT_FLOAT_EQ(still->getCursorAlpha(), 0.5f) << time;
        // 1e-6 allows for float rounding at the 0.2 and 0.8 limits.
        EXPECT_GE(pulsing->getCursorAlpha(), 0.2f - 1e-6f) << time;
        EXPECT_LE(pulsing->getCursorAlpha(), 0.8f + 1e-6f) << time;
        low = std::min(low, pulsing->getCursorAlpha());
        high = std::max(high, pulsing->getCursorAlpha());
    }
    // The sampled times must come near both limits, which shows the alpha really pulses.
    EXPECT_LT(low, 0.3f);
    EXPECT_GT(high, 0.7f);
}

TEST_F(HudTextTest, TheCursorFollowsTheGlyphWidthsAndSpacesAndIgnoresJustification)
{
    // 'A' 6 + 1, 'B' 3 + 1, space 5, 'A' 6 + 1, a code without a record 0,
    // '!' 2 + 1: 26 after the box's x and the offset.
    cLuaHudText* entity = text("t", "{ rawString = '\\0A\\0B\\0 \\0A\\78\\0\\0!', renderTextCursor = true, "
                                    "cursorOffset = 7, HorizontalJustify = 'right', " +
                                        kBox + " }");
    NSBFont::cFont& font = *entity->getFont();
    ASSERT_EQ(font.getHorizontalSpacing(), 5);
    ASSERT_EQ(font.getHorizontalSpaceBetweenCharacters(), 1);
    // Six 16-bit units: A, B, space, A, the code with no glyph, and !.
    ASSERT_EQ(entity->getText().length(), 6);
    // The x position is 40 + 7 + 26 = 73 despite the right justification.
    EXPECT_EQ(entity->getCursorX(entity->getText()), 40.0f + 7.0f + 26.0f);

    entity->update(0.0f, 0.0f);
    // The cursor is the only rectangle drawn.
    const auto rects = only(drawRecords([&] { entity->render(); }), eHcDrawCall::drawRect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].mRect.mTopLeft.mX, 73.0f);
    // The top is the box's y plus the font's vertical spacing.
    EXPECT_EQ(rects[0].mRect.mTopLeft.mY, 30.0f + float(font.getVerticalSpacing()));
    // The rectangle is 4 wide and 8 high.
    EXPECT_EQ(rects[0].mRect.mSize.mX, 4.0f);
    EXPECT_EQ(rects[0].mRect.mSize.mY, 8.0f);
    // There is no flash speed, so the alpha is the resting 0.5.
    EXPECT_EQ(rects[0].mColour.mA, 0.5f);
}

TEST_F(HudTextTest, HiddenTextAndAHiddenHudDrawNothing)
{
    cLuaHudText* entity = text("t", "{ rawString = '\\0A', renderTextCursor = true, " + kBox + " }");
    entity->update(0.0f, 0.0f);
    // The visible case must draw something for the empty checks below to mean anything.
    ASSERT_FALSE(drawRecords([&] { entity->render(); }).empty());

    Entity::setHudHiddenQuery([] { return true; });
    EXPECT_TRUE(drawRecords([&] { entity->render(); }).empty());
    // The query is cleared before the hide check, so that check depends on the table field alone.
    Entity::setHudHiddenQuery(nullptr);

    change(*entity, "t.hide = true");
    EXPECT_TRUE(drawRecords([&] { entity->render(); }).empty());
}

} // namespace
