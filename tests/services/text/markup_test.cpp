// Marked-up text: words, icons, colours and non-breaking spaces laid out in
// a rectangle, read back from the draw log through the fixture font.

#include "services/text/fonts.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/game/debug_capture_test_support.h"
#include "tests/services/text/text_draw_fixture.h"
#include "tests/services/text/text_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using fixture_font::joined;
using fixture_font::kLineHeight;
using fixture_font::kPitch;
using fixture_font::kWordSpace;

// Adds to the drawing fixture an 8 × 8 icon texture named fixture_icon, plus helpers that render
// marked-up text and read back the drawn words, the line count or the icon's sprites.
class MarkupTest : public TextDrawTest
{
protected:
    void SetUp() override
    {
        // The base set-up starts the display and loads the fixture font before the icon's page
        // group is written and loaded.
        TextDrawTest::SetUp();
        // An 8 × 8 icon.
        Text::sPageImage icon;
        icon.mName = "fixture_icon";
        icon.mImage.mWidth = 8;
        icon.mImage.mHeight = 8;
        // 64 texels fill the 8 × 8 image, all opaque white.
        icon.mImage.mTexels.assign(64, Asset::packRgba(255, 255, 255, 255));
        std::vector<uint8_t> group;
        std::string error;
        ASSERT_TRUE(Text::writePageGroup({icon}, group, error)) << error;
        writeFile("fonts/icons.TgWii", std::vector<unsigned char>(group.begin(), group.end()));
        // With the group loaded, {icon:fixture_icon} in a text finds this texture by name, as
        // cHcTexture::find does in iconsOf.
        ASSERT_NE(TextureGroupTest::load("fonts/icons"), nullptr);
    }

    std::vector<fixture_font::sDrawnWord> render(const char16_t* text, const Graphics::sRect& rect,
                                                 Font::renderExVars vars = Font::getLeftAlignedVars())
    {
        // Every text rendered through this helper is also expected to make renderEx return 1.
        return wordsOf([&] { EXPECT_EQ(Font::renderEx(mFont, cFxString<char16_t>(text), rect, vars), 1); });
    }

    int lines(const char16_t* text, int width, bool keepSpaces = false)
    {
        int height = 0;
        int count = 0;
        Font::findHeightEx(mFont, cFxString<char16_t>(text), width, height, count, keepSpaces);
        // The reported height must equal the line count times the line height, so every caller
        // also checks these two results against each other.
        EXPECT_EQ(height, count * kLineHeight);
        return count;
    }

    // The sprites drawn with the icon's texture.
    std::vector<sHcDrawRecord> iconsOf(const char16_t* text, const Graphics::sRect& rect)
    {
        draw().startRecording();
        Font::renderEx(mFont, cFxString<char16_t>(text), rect, Font::getLeftAlignedVars());
        std::vector<sHcDrawRecord> icons;
        // Only sprites drawn with this texture are kept, which leaves out the glyph sprites of the
        // font page.
        const cHcTexture* icon = cHcTexture::find(cFxName<char>("fixture_icon"));
        for (const sHcDrawRecord& record : draw().getRecords())
            if (record.mCall == eHcDrawCall::drawSprite && record.mObject == icon)
                icons.push_back(record);
        draw().stopRecording();
        return icons;
    }
};

ENGINE_TEST_STARTS_THREADS(MarkupTest, ColourCommandsColourTheWordsAfterThemUntilTheNext);
TEST_F(MarkupTest, ColourCommandsColourTheWordsAfterThemUntilTheNext)
{
    Font::renderExVars vars = Font::getLeftAlignedVars();
    // Without a colour command, glyphs take this word divided by 128, so alpha 0x80 gives 1 and
    // each 255 channel gives 255 / 128.
    vars.mColour = 0x80ffffff;
    const std::vector<fixture_font::sDrawnGlyph> glyphs = glyphsOf(
        [&]
        {
            Font::renderEx(mFont,
                           cFxString<char16_t>(u"AB {colour:red}CD {colour:original}EF\nGH {colour:blue}IJ"),
                           {0, 0, 300, 100}, vars);
        });
    // Five two-letter words give 10 glyphs; spaces, the line feed and the commands draw none.
    ASSERT_EQ(glyphs.size(), 10u);
    // Colours named by commands are divided by 255 instead, with red in the low byte and alpha in
    // the high byte, so 0x800000ff is full red at alpha 128 / 255.
    const float half = 128 / 255.0f;
    const cHcColour expected[] = {
        cHcColour(255 / 128.0f, 255 / 128.0f, 255 / 128.0f, 1.0f), // before any command: the word / 128
        cHcColour(1, 0, 0, half),                                  // red, 0x800000ff
        cHcColour(1, 1, 1, half),                                  // original: the values' colour
        cHcColour(1, 1, 1, half),                                  // on the next line still
        cHcColour(0, 0, 1, half),                                  // blue, 0x80ff0000
    };
    for (size_t i = 0; i < glyphs.size(); ++i)
        EXPECT_EQ(glyphs[i].mColour, expected[i / 2]) << glyphs[i].mCode;
    EXPECT_EQ(mFont.getColour(), 0x80ffffffu) << "the end of the text restores the values' colour";
    EXPECT_EQ(Font::getRgbaFromColourName(cFxString<char16_t>(u"orange"), 1), 0x80007fffu);
    // The second argument comes back unchanged for an unknown name, so 7 shows that "Red" does not
    // match "red".
    EXPECT_EQ(Font::getRgbaFromColourName(cFxString<char16_t>(u"Red"), 7), 7u) << "names are exact";
}

ENGINE_TEST_STARTS_THREADS(MarkupTest, Layouts);
TEST_F(MarkupTest, Layouts)
{
    // The expected values follow from the fixture font as these cases fix it: a two-letter word is
    // 10 wide, a word space is 3 and lines are 10 apart, so "CD" after "AB " starts at 13 and ends
    // at 23.
    const struct
    {
        const char16_t* text;
        int width;
        bool keepSpaces;
        const char* drawn;  // words joined by single spaces
        float secondX;      // x of the second word drawn (-1: none)
        float lastBaseline; // of the last word drawn
        const char* what;
    } cases[] = {
        {u"AB  CD", 100, false, "AB CD", 13, 10, "spaces between words are one word space"},
        {u"AB  CD", 100, true, "AB CD", 16, 10, "keep-spaces: the first word takes a trailing space"},
        {u"AB CD", 23, false, "AB CD", 0, 20, "a word reaching exactly the width wraps"},
        {u"AB CD", 24, false, "AB CD", 13, 10, "one pixel more and it fits"},
        {u"AB", 10, false, "AB", -1, 20, "a first word as wide as the rectangle leaves the first line empty"},
        {u"AB\nCD", 100, false, "AB CD", 0, 20, "a line feed starts a line"},
        {u"AB CDEF\nGH", 16, false, "AB CDEF GH", 0, 30,
         "a line feed after a wrapped word still starts a line"},
        {u"AB{nbsp:}CD EF", 30, false, "AB CD EF", 13, 20, "a non-breaking space keeps its words together"},
        {u"AB {text:hidden} CD", 100, false, "AB CD", 16, 10, "a text command draws nothing"},
        {u"AB {bogus:x} {nocolon} CD", 100, false, "AB CD", 19, 10, "unknown commands draw nothing"},
        {u"AB{colour:red}CD EF", 25, false, "ABCD EF", 0, 20, "a command between words joins them"},
    };
    for (const auto& c : cases)
    {
        Font::renderExVars vars = Font::getLeftAlignedVars();
        vars.mKeepSpaces = c.keepSpaces;
        const std::vector<fixture_font::sDrawnWord> words = render(c.text, {0, 0, c.width, 100}, vars);
        // An ASSERT here ends the whole test at the first case that draws nothing, skipping the
        // cases after it.
        ASSERT_FALSE(words.empty()) << c.what;
        EXPECT_EQ(joined(words), c.drawn) << c.what;
        if (c.secondX >= 0)
        {
            ASSERT_GE(words.size(), 2u) << c.what;
            EXPECT_EQ(words[1].mX, c.secondX) << c.what;
        }
        EXPECT_EQ(words.back().mBaseline, c.lastBaseline) << c.what;
        // The first baseline sits one line height below the rectangle's top, so the last baseline
        // must equal the number of lines findHeightEx counts times the line height.
        EXPECT_EQ(lines(c.text, c.width, c.keepSpaces) * kLineHeight, int(c.lastBaseline)) << c.what;
    }
    EXPECT_EQ(lines(u"", 100), 1) << "an empty text is one line";
    // A trailing line feed adds a line of its own, so "AB\n" counts two.
    EXPECT_EQ(lines(u"AB\n", 100), 2) << "a final line feed starts a line";
}

ENGINE_TEST_STARTS_THREADS(MarkupTest, AlignmentsPlaceLinesAndTheFirstBaseline);
TEST_F(MarkupTest, AlignmentsPlaceLinesAndTheFirstBaseline)
{
    Text::sFontFile tall = fixture_font::blocks(kPage);
    tall.mLineHeight = 20;
    NSBFont::cFont font;
    ASSERT_TRUE(load(font, tall));
    Font::renderExVars vars = Font::getCenterAlignedVars();
    vars.mVerticalAlignment = Font::kAlignMiddle;
    const std::vector<fixture_font::sDrawnWord> centred = wordsOf(
        [&] {
            Font::renderEx(font, cFxString<char16_t>(u"A\nB\nC"), {10, 50, 100, 100}, vars);
        });
    ASSERT_EQ(centred.size(), 3u);
    // Three lines of 20 take 60 of the 100, leaving 20 above; the first baseline is another 20
    // lower, at 90.
    EXPECT_EQ(centred[0].mBaseline, 50.0f + 20 + 20) << "three lines of 20 centred in 100";
    // The centring offset is truncated to a whole pixel: (100 - 5) × 0.5 = 47.5 becomes 47.
    EXPECT_EQ(centred[0].mX, 10.0f + float(int((100 - kPitch) * 0.5f)));

    vars.mVerticalAlignment = Font::kAlignBottom;
    vars.mHorizontalAlignment = Font::kAlignRight;
    const std::vector<fixture_font::sDrawnWord> right = wordsOf(
        [&] {
            Font::renderEx(font, cFxString<char16_t>(u"AB CD"), {10, 50, 100, 100}, vars);
        });
    ASSERT_EQ(right.size(), 2u);
    // A single bottom-aligned line has its baseline on the rectangle's bottom edge, 50 + 100.
    EXPECT_EQ(right[0].mBaseline, 50.0f + 20 + 100 - 20);
    // Right alignment ends the last word on the rectangle's right edge at 10 + 100.
    EXPECT_EQ(right[1].mX + float(2 * kPitch), 110.0f);

    // A line left by wrapping keeps the word space that came before the
    // word that wrapped: right-aligned, it stops three pixels short.
    const std::vector<fixture_font::sDrawnWord> wrapped =
        render(u"AB CD", {0, 0, 23, 100}, Font::getRightAlignedVars());
    ASSERT_EQ(wrapped.size(), 2u);
    // "AB " is 13 wide, so it starts at 23 - 13 = 10 and stops 3 short of the edge, while "CD" on
    // its own line starts at 13.
    EXPECT_EQ(wrapped[0].mX, float(23 - (2 * kPitch + kWordSpace)));
    EXPECT_EQ(wrapped[1].mX, float(23 - 2 * kPitch));
}

ENGINE_TEST_STARTS_THREADS(MarkupTest, IconsSitBetweenTheirWords);
TEST_F(MarkupTest, IconsSitBetweenTheirWords)
{
    const std::vector<sHcDrawRecord> icons = iconsOf(u"AB {icon:fixture_icon} CD", {0, 0, 200, 100});
    ASSERT_EQ(icons.size(), 1u);
    // The icon takes the place of a word: after "AB" (10) and one word space (3), at 13.
    EXPECT_EQ(icons[0].mRect.mTopLeft.mX, float(2 * kPitch + kWordSpace));
    // Centred on the middle of the font's height: (2 - 8) / 2 - 8 / 2 from
    // the baseline.
    EXPECT_EQ(icons[0].mRect.mTopLeft.mY, float(kLineHeight - 3 - 4));
    EXPECT_EQ(icons[0].mRect.mSize.mX, 8.0f);
    const std::vector<fixture_font::sDrawnWord> words =
        render(u"AB {icon:fixture_icon} CD", {0, 0, 200, 100});
    ASSERT_EQ(words.size(), 2u);
    // The icon's width of 8 and the word space after it put "CD" at 13 + 8 + 3 = 24.
    EXPECT_EQ(words[1].mX, float(2 * kPitch + kWordSpace + 8 + kWordSpace));

    // Written against a word, the icon stays on its line with it.
    EXPECT_EQ(joined(render(u"AB {icon:fixture_icon}CD", {0, 0, 26, 100})), "AB CD");
    // "AB " plus the icon and "CD" would need 31 of the 26 pixels, so the icon and "CD" move
    // together to the second line, at baseline 20.
    EXPECT_EQ(render(u"AB {icon:fixture_icon}CD", {0, 0, 26, 100})[1].mBaseline, 20.0f);

    // An icon no loaded texture has draws nothing and takes no room.
    EXPECT_TRUE(iconsOf(u"AB {icon:missing} CD", {0, 0, 200, 100}).empty());
    // Both word spaces stay while the missing icon takes no width: "CD" starts at 10 + 3 + 3 = 16.
    EXPECT_EQ(render(u"AB {icon:missing} CD", {0, 0, 200, 100})[1].mX, float(2 * kPitch + 2 * kWordSpace));
}

ENGINE_TEST_STARTS_THREADS(MarkupTest, TextsBeyondTheTablesDrawWhatFitsWithOneMessage);
TEST_F(MarkupTest, TextsBeyondTheTablesDrawWhatFitsWithOneMessage)
{
    std::u16string many;
    for (int i = 0; i < 400; ++i)
        many += u"A ";
    // The capture must exist before renderEx so that it holds the message drawing the text
    // reports.
    cDebugCapture capture;
    const std::vector<fixture_font::sDrawnGlyph> glyphs = glyphsOf(
        [&] {
            Font::renderEx(mFont, cFxString<char16_t>(many.c_str()), {0, 0, 600, 400},
                           Font::getLeftAlignedVars());
        });
    // Drawing stops at kMaxCommands glyphs, fewer than the 400 single-letter words of the text.
    EXPECT_EQ(glyphs.size(), size_t(Font::sAllFonts::kMaxCommands));
    EXPECT_NE(std::string(capture.last()).find("only what fits is drawn"), std::string::npos)
        << capture.last();

    std::u16string tall;
    for (int i = 0; i < 250; ++i)
        tall += u"\n";
    tall += u"A";
    int height = 0;
    int count = 0;
    Font::findHeightEx(mFont, cFxString<char16_t>(tall.c_str()), 100, height, count, false);
    // 250 line feeds ahead of "A" make 251 lines, and the count stops at kMaxLines.
    EXPECT_EQ(count, Font::sAllFonts::kMaxLines);
}

} // namespace
