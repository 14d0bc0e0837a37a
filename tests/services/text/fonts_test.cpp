// The configured fonts: loaded from the font configuration, found by name
// with the default font for any other name, the scale, and a configuration
// longer than the table.

#include "services/text/fonts.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/game/debug_capture_test_support.h"
#include "tests/services/text/text_draw_fixture.h"
#include "tests/services/text/text_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Before each test, writes the block font's description as fonts/named.bin and its page as
// fonts/named.TgWii, under the name the configuration's file entries use. Font::testReset on both
// sides keeps one test's font table from reaching the next.
class FontsTest : public TextDrawTest
{
protected:
    void SetUp() override
    {
        TextDrawTest::SetUp();
        Font::testReset();
        const std::vector<uint8_t> image = Text::writeFontFile(fixture_font::blocks("named_page"));
        writeFile("fonts/named.bin", std::vector<unsigned char>(image.begin(), image.end()));
        std::vector<uint8_t> page;
        std::string error;
        ASSERT_TRUE(Text::writePageGroup({fixture_font::pageImage("named_page")}, page, error)) << error;
        writeFile("fonts/named.TgWii", std::vector<unsigned char>(page.begin(), page.end()));
    }

    void TearDown() override
    {
        Font::testReset();
        // Removing the configuration means the next test starts without fonts.
        text_test::removeDiscFile("Scripts/fontConfig.lua");
        TextDrawTest::TearDown();
    }

    // A configuration of `count` fonts, all the file "named", called "f0",
    // "f1", ...; the default is `defaultName`.
    static void configure(int count, const std::string& defaultName)
    {
        std::string fonts;
        // Each entry sets iconTextureOffsetY to 2.5, which getIconTextureOffsetY reads back.
        for (int i = 0; i < count; ++i)
            fonts += "{ file = 'named', name = 'f" + std::to_string(i) + "', iconTextureOffsetY = 2.5 }, ";
        text_test::writeDiscText("Scripts/fontConfig.lua",
                                 "fontConfig = { filePath = '@app:fonts/', defaultFontName = '" +
                                     defaultName + "', fonts = { " + fonts + "} }");
    }
};

ENGINE_TEST_STARTS_THREADS(FontsTest, FontsAreFoundByTheirExactNameAndAnyOtherNameGivesTheDefault);
TEST_F(FontsTest, FontsAreFoundByTheirExactNameAndAnyOtherNameGivesTheDefault)
{
    // Without fonts: an empty font, which draws nothing.
    NSBFont::cFont& none = *Font::getFontNamed(cFxString<char>("main"));
    EXPECT_EQ(none.getCharacterCount(), 0);
    EXPECT_TRUE(
        glyphsOf(
            [&] {
                Font::renderEx(none, cFxString<char16_t>(u"AB"), {0, 0, 100, 100}, Font::gLeftAligned);
            })
            .empty());

    configure(2, "f1");
    // initAllFonts reads the Scripts/fontConfig.lua just written, so configure must come first.
    Font::initAllFonts();
    EXPECT_TRUE(Font::getAllFonts().mInitialised);
    EXPECT_EQ(Font::getDefaultFontName(), "f1");
    NSBFont::cFont* first = Font::getFontNamed(cFxString<char>("f0"));
    NSBFont::cFont* second = Font::getFontNamed(cFxString<char>("f1"));
    EXPECT_NE(first, second);
    // 94 glyphs: the block font's codes 33 to 126.
    EXPECT_EQ(first->getCharacterCount(), 94);
    EXPECT_EQ(first->getIconTextureOffsetY(), 2.5f);
    EXPECT_EQ(Font::getFontNamed(cFxString<char>("F0")), second) << "names are exact: the default";
    EXPECT_EQ(Font::getFontNamed(cFxString<char>("unknown")), second);
    EXPECT_EQ(&Font::getDefaultFont(), second);

    // setScale: numerators round(32 × scale) over 32.
    first->setScale(0.51f, 2.0f);
    // With word space 3 and horizontal scale 0.51, round(32 × 0.51) = 16, so 3 × 16 / 32 = 1 in
    // integer arithmetic. Line height 10 at scale 2.0 gives 10 × 64 / 32 = 20.
    EXPECT_EQ(first->getHorizontalSpacing(), 3 * 16 / 32);
    EXPECT_EQ(first->getVerticalSpacing(), 20);
}

ENGINE_TEST_STARTS_THREADS(FontsTest, AConfigurationOfMoreThanSixteenFontsLoadsTheFirstSixteenWithOneMessage);
TEST_F(FontsTest, AConfigurationOfMoreThanSixteenFontsLoadsTheFirstSixteenWithOneMessage)
{
    configure(17, "f0");
    std::string output;
    {
        cDebugCapture capture(true);
        ::testing::internal::CaptureStderr();
        // The message is read from standard error captured around initAllFonts alone.
        Font::initAllFonts();
        output = ::testing::internal::GetCapturedStderr();
    }
    // 17 entries against a table of 16: the count stops at kMaxFonts.
    EXPECT_EQ(Font::getAllFonts().mFontCount, Font::sAllFonts::kMaxFonts);
    EXPECT_NE(output.find("fontConfig.lua names 17 fonts; the first 16 are loaded"), std::string::npos)
        << output;
    EXPECT_EQ(Font::getFontNamed(cFxString<char>("f15"))->getCharacterCount(), 94);
    // f16 was not loaded, so its name falls to the default, f0.
    EXPECT_EQ(Font::getFontNamed(cFxString<char>("f16")), Font::getFontNamed(cFxString<char>("f0")));
}

} // namespace
