// Bitmap fonts: files that load and files that are refused, glyph look-ups
// through the cache, spacing and kerning, and the font's own renderer.

#include "services/text/bitmap_font.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/game/debug_capture_test_support.h"
#include "tests/services/text/text_draw_fixture.h"
#include "tests/services/text/text_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using fixture_font::kPitch;

// Makes a one-page glyph record at `left`, of the fixture's glyph width and height. Its other
// fields keep their defaults.
Text::sFontGlyph glyph(uint16_t code, uint16_t left)
{
    Text::sFontGlyph g;
    g.mCode = code;
    g.mLeft = left;
    g.mRight = uint16_t(left + fixture_font::kGlyphWidth);
    g.mBottom = fixture_font::kGlyphHeight;
    return g;
}

using BitmapFontTest = TextDrawTest;

ENGINE_TEST_STARTS_THREADS(BitmapFontTest, ASpaceHasNoGlyphEvenWhenTheFileHasOne);
// The space record is inserted first so that it is in the file. The binary search still finds it,
// but getCharacter answers null for code 32. Code 0x263A is not in the file at all.
TEST_F(BitmapFontTest, ASpaceHasNoGlyphEvenWhenTheFileHasOne)
{
    Text::sFontFile description = fixture_font::blocks(kPage);
    description.mGlyphs.insert(description.mGlyphs.begin(), glyph(32, 0));
    NSBFont::cFont font;
    ASSERT_TRUE(load(font, description));
    EXPECT_EQ(font.getCharacter(32), nullptr);
    ASSERT_NE(font.bsearchCharacter(32), nullptr);
    EXPECT_EQ(font.getCharacter('A')->mCode, 'A');
    EXPECT_EQ(font.getCharacter(0x263A), nullptr);
}

ENGINE_TEST_STARTS_THREADS(BitmapFontTest, CodesTwoHundredFiftySixApartShareACacheSlotAndBothResolve);
// 'A', 'A' + 256 and 'A' + 512 map to one cache slot. Asking for them in turn three times shows
// that a slot holding another code never answers for the wrong one. 'A' + 768 has no record, so it
// stays null even though the slot holds a real glyph.
TEST_F(BitmapFontTest, CodesTwoHundredFiftySixApartShareACacheSlotAndBothResolve)
{
    Text::sFontFile description = fixture_font::blocks(kPage);
    description.mGlyphs = {glyph('A', 0), glyph('B', 5), glyph('A' + 256, 10), glyph('A' + 512, 15)};
    NSBFont::cFont font;
    ASSERT_TRUE(load(font, description));
    for (int round = 0; round < 3; ++round)
        for (unsigned code : {'A' + 256u, unsigned('A'), 'A' + 512u, unsigned('B')})
        {
            const NSBFont::sCharInfo* found = font.getCharacter(code);
            ASSERT_NE(found, nullptr) << code;
            EXPECT_EQ(found->mCode, code);
        }
    EXPECT_EQ(font.getCharacter('A' + 768), nullptr) << "the shared slot names another code";
    EXPECT_EQ(font.getCharacter('C'), nullptr) << "an empty slot";
}

ENGINE_TEST_STARTS_THREADS(BitmapFontTest, CharacterSpacingCodes);
// The mapping, from these cases: codes 0 and 1 give 0, codes 2 to 256 give code - 1, and codes
// above 256 give 255 - code. For example, 300 gives -45.
TEST_F(BitmapFontTest, CharacterSpacingCodes)
{
    const struct
    {
        uint16_t code;
        int spacing;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {5, 4}, {256, 255}, {257, -2}, {258, -3}, {300, -45}};
    for (const auto& c : cases)
    {
        Text::sFontFile description = fixture_font::blocks(kPage);
        description.mSpacingCode = c.code;
        NSBFont::cFont font;
        ASSERT_TRUE(load(font, description));
        EXPECT_EQ(font.getHorizontalSpaceBetweenCharacters(), c.spacing) << c.code;
    }
}

ENGINE_TEST_STARTS_THREADS(BitmapFontTest, KerningComesFromTheScriptForTheFirst255Characters);
// The left edges wrap every 90 glyphs, so the 300 records fit on one page.
TEST_F(BitmapFontTest, KerningComesFromTheScriptForTheFirst255Characters)
{
    // Codes 0 to 299, each at the record index of its code.
    Text::sFontFile description = fixture_font::blocks(kPage);
    description.mGlyphs.clear();
    for (int code = 0; code < 300; ++code)
        description.mGlyphs.push_back(glyph(uint16_t(code), uint16_t(code % 90 * kPitch)));
    const std::vector<uint8_t> image = Text::writeFontFile(description);
    cFileTestEnvironment::get().writeDiscFile("fonts/kerned.bin",
                                              std::vector<unsigned char>(image.begin(), image.end()));
    text_test::writeDiscText(
        "Scripts/fontConfig.lua",
        "fontConfig = { kerningScriptFilePath = '@app:fonts/', fonts = { [1] = { kerningFile = "
        "'kerned' } } }");
    text_test::writeDiscText("fonts/kerned.lua", "kerningSpecialCases = { AV = -2, VA = 3, ['\\255A'] = -1, "
                                                 "['\\254A'] = 4, [7] = 1, X = 2 }");

    NSBFont::cFont font;
    ASSERT_TRUE(font.initialise(0, "@app:fonts/", "kerned.bin"));
    // The config is removed right after initialise, so the kerning values checked below must have
    // been read during it.
    text_test::removeDiscFile("Scripts/fontConfig.lua");
    EXPECT_EQ(font.getKerningValue(u'A', u'V'), -2);
    EXPECT_EQ(font.getKerningValue(u'V', u'A'), 3);
    EXPECT_EQ(font.getKerningValue(u'A', u'A'), 0);
    EXPECT_EQ(font.getKerningValue(254, u'A'), 4);
    // Rows exist only for record indices below 255: the script's '\255A' entry reads back 0, and
    // setKerningValue refuses an index of 255 as either the first or the second character.
    EXPECT_EQ(font.getKerningValue(255, u'A'), 0) << "record index 255 has no row";
    EXPECT_FALSE(font.setKerningValue(255, 'A', 5));
    EXPECT_FALSE(font.setKerningValue('A', 299, 5));
    EXPECT_EQ(font.getKerningValue(u'A', 299), 0);
}

// From these cases: x below 10 sets 1, x above 30 sets 2, y below 20 sets 4, y above 40 sets 8,
// and corners combine the bits (5,45 gives 9). Points on an edge count as inside.
TEST(PointClassifyTest, OutcodesOfPointsAroundARectangle)
{
    const NSBFont::sRectangle rect{10, 20, 30, 40};
    const struct
    {
        int x;
        int y;
        int code;
    } cases[] = {{5, 10, 5},   {15, 30, 0}, {35, 30, 2}, {15, 45, 8},
                 {35, 45, 10}, {5, 45, 9},  {10, 20, 0}, {30, 40, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(NSBFont::pointClassify(c.x, c.y, rect), c.code) << c.x << "," << c.y;
}

ENGINE_TEST_STARTS_THREADS(BitmapFontTest, RefusedFontsNameTheirFileAndStayEmpty);
// Each bad image is refused with a message naming the file "bad" and leaves the font unloaded.
// `truncated` is cut to 236 bytes, inside its records. `unterminated` loses its last 3 bytes,
// inside the texture names.
TEST_F(BitmapFontTest, RefusedFontsNameTheirFileAndStayEmpty)
{
    Text::sFontFile badPage = fixture_font::blocks(kPage);
    badPage.mGlyphs[3].mPage = 1;
    Text::sFontFile missingTexture = fixture_font::blocks("no_such_texture");
    std::vector<uint8_t> truncated = Text::writeFontFile(fixture_font::blocks(kPage));
    truncated.resize(36 + 20 * 10);
    std::vector<uint8_t> unterminated = Text::writeFontFile(fixture_font::blocks(kPage));
    unterminated.resize(unterminated.size() - 3);
    const struct
    {
        std::vector<uint8_t> image;
        const char* message;
    } cases[] = {
        {{1, 2, 3}, "Font \"bad\" refused: it has no whole header"},
        {truncated, "Font \"bad\" refused: its character and page records run past its end"},
        {Text::writeFontFile(badPage), "Font \"bad\" refused: character 3 names page 1 of 1"},
        {unterminated, "Font \"bad\" refused: its texture names run past its end"},
        {Text::writeFontFile(missingTexture),
         "Font \"bad\" refused: its texture \"no_such_texture\" is not loaded"},
    };
    for (const auto& c : cases)
    {
        cDebugCapture capture;
        NSBFont::cFont font;
        EXPECT_FALSE(font.initialise(c.image.data(), int(c.image.size()), "bad"));
        EXPECT_NE(std::string(capture.last()).find(c.message), std::string::npos) << capture.last();
        EXPECT_FALSE(font.isLoaded());
        EXPECT_EQ(font.getCharacter('A'), nullptr);
    }
    // An unreadable file's message names the directory and the name joined.
    cDebugCapture capture;
    NSBFont::cFont font;
    EXPECT_FALSE(font.initialise(0, "@app:fonts/", "nothing.bin"));
    EXPECT_NE(std::string(capture.last()).find("Font \"@app:fonts/nothing.bin\" cannot be read"),
              std::string::npos);

    // The same object loads after a failed initialise. With no glyphs, even getAnyCharacter finds
    // nothing.
    Text::sFontFile empty = fixture_font::blocks(kPage);
    empty.mGlyphs.clear();
    ASSERT_TRUE(load(font, empty));
    EXPECT_EQ(font.getCharacter('A'), nullptr) << "a font without characters finds no glyph";
    EXPECT_EQ(font.getAnyCharacter(), nullptr);
}

ENGINE_TEST_STARTS_THREADS(BitmapFontTest, TheOwnRenderersControlCharacters);
// Here "\3" means a backslash followed by the digit 3 in the text. It selects colour 3, whose
// bytes are divided by 128, so 0x80 gives 1.0 and 0xff gives 255/128. The control pair adds no
// width, so B sits one pitch after A.
TEST_F(BitmapFontTest, TheOwnRenderersControlCharacters)
{
    // "\3": the fourth colour of the table, 0x80ff0000, each byte / 128.
    const std::vector<fixture_font::sDrawnGlyph> coloured = glyphsOf([&] { mFont.render(10, 30, "A\\3B"); });
    ASSERT_EQ(coloured.size(), 2u);
    EXPECT_EQ(coloured[0].mColour, cHcColour(1.0f, 1.0f, 1.0f, 1.0f)) << "the colour word 0x80808080 / 128";
    EXPECT_EQ(coloured[1].mColour, cHcColour(0.0f, 0.0f, 255 / 128.0f, 1.0f));
    EXPECT_EQ(coloured[1].mX, coloured[0].mX + kPitch) << "a control character takes no room";
    EXPECT_EQ(coloured[0].mX, 10.0f);
    EXPECT_EQ(coloured[0].mBaseline, 30.0f);

    // "\r" right-justifies its line and the following ones.
    const NSBFont::sRectangle rect{20, 40, 120, 100};
    const std::vector<fixture_font::sDrawnWord> words = wordsOf(
        [&] { EXPECT_EQ(mFont.render(rect, cFxString<char16_t>(u"AB\\rCD EF\nGH"), mFont.kLeft), 2); });
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(fixture_font::joined(words), "ABCD EF GH");
    // "\r" joins AB and CD into one word. The first line, ABCD, a space of 3 and EF, is placed so
    // that it ends at rect.right. GH on the next line is also right-aligned.
    EXPECT_EQ(words[0].mX, float(rect.right - (4 * kPitch + 3 + 2 * kPitch)));
    EXPECT_EQ(words[0].mBaseline, float(rect.top + fixture_font::kLineHeight));
    EXPECT_EQ(words[2].mX, float(rect.right - 2 * kPitch));
    EXPECT_EQ(words[2].mBaseline, float(rect.top + 2 * fixture_font::kLineHeight));

    // A first word too wide for the rectangle draws nothing.
    const NSBFont::sRectangle narrow{0, 0, 12, 100};
    // Width 12 is too narrow for ABC, so the call returns -1 and draws no glyph.
    EXPECT_TRUE(
        glyphsOf([&] { EXPECT_EQ(mFont.render(narrow, cFxString<char16_t>(u"ABC D"), mFont.kLeft), -1); })
            .empty());
    // A later word too wide ends the drawing at its line.
    EXPECT_EQ(
        fixture_font::joined(wordsOf(
            [&] { EXPECT_EQ(mFont.render(narrow, cFxString<char16_t>(u"A B ABCD E"), mFont.kLeft), 3); })),
        "A B");
}

ENGINE_TEST_STARTS_THREADS(BitmapFontTest, MeasuringWordsAndHeights);
// Each glyph adds kPitch and a space adds 3, trailing spaces included.
TEST_F(BitmapFontTest, MeasuringWordsAndHeights)
{
    const struct
    {
        const char16_t* text;
        int length;
    } cases[] = {{u"", 0},
                 {u"A", kPitch},
                 {u"AB", 2 * kPitch},
                 {u" ", 3},
                 {u"AB CD", 4 * kPitch + 3},
                 {u"AB ", 2 * kPitch + 3}};
    for (const auto& c : cases)
        EXPECT_EQ(mFont.length(reinterpret_cast<const unsigned short*>(c.text)), c.length);
    // Line height 10, 2 below the baseline.
    EXPECT_EQ(mFont.height(1000, reinterpret_cast<const unsigned short*>(u"AB CD"), mFont.kLeft), 12);
    // A width of 12 splits "AB CD" into two lines: 10 for the first line plus 12 for the last
    // gives 22.
    EXPECT_EQ(mFont.height(12, reinterpret_cast<const unsigned short*>(u"AB CD"), mFont.kLeft), 22);
    EXPECT_EQ(mFont.height(5, reinterpret_cast<const unsigned short*>(u"AB CD"), mFont.kLeft), 12)
        << "a first word that does not fit ends the measuring at its line";
    // The spacings are the unscaled 10 and 3 times the scales: 10 x 1.5 = 15 and 3 x 2 = 6.
    // Unscaled mode returns 3 again.
    mFont.setScale(2.0f, 1.5f);
    EXPECT_EQ(mFont.getVerticalSpacing(), 15);
    EXPECT_EQ(mFont.getHorizontalSpacing(), 6);
    mFont.setUnscaled(true);
    EXPECT_EQ(mFont.getHorizontalSpacing(), 3);
}

} // namespace
