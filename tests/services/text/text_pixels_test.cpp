// Text drawn through the graphics stand-in: a glyph's exact rectangle, the
// shadow of a shadow page, a red word, and goldens of those and of a
// marked-up paragraph in the sample disc's font.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "services/text/fonts.h"
#include "tests/services/text/text_draw_fixture.h"
#include "tests/services/text/text_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

constexpr int kGrey = 128;

class TextPixelsTest : public TextDrawTest
{
protected:
    // The blocks with "A" moved 3 right and 2 down, on a page with a shadow
    // 2 pixels right and down when `shadow`.
    static Text::sFontFile offsetBlocks(bool shadow)
    {
        Text::sFontFile font = fixture_font::blocks(kPage);
        for (Text::sFontGlyph& glyph : font.mGlyphs)
            if (glyph.mCode == 'A')
            {
                glyph.mXOffset = 3;
                glyph.mYOffset = 2;
            }
        if (shadow)
            font.mPages[0] = {1, 2, 2, kPage};
        return font;
    }
};

ENGINE_TEST_STARTS_THREADS(TextPixelsTest, AGlyphCoversItsRectangleItsShadowFallsBesideItAndAWordIsRed);
TEST_F(TextPixelsTest, AGlyphCoversItsRectangleItsShadowFallsBesideItAndAWordIsRed)
{
    NSBFont::cFont plain;
    NSBFont::cFont shadowed;
    ASSERT_TRUE(load(plain, offsetBlocks(false)));
    ASSERT_TRUE(load(shadowed, offsetBlocks(true)));
    plain.setColour(0x80ffffff);
    shadowed.setColour(0x80ffffff);
    Font::renderExVars red = Font::getLeftAlignedVars();
    red.mColour = 0x800000ff;
    const gxtest::sImage image = drawFrame(
        [&]
        {
            // Pen (20, 30): the glyph spans x 20 + 3 to 26 and y 30 + 2 - 8 to 31.
            plain.initialiseRenderState();
            plain.drawCharacter(20, 30, plain.getCharacter('A'), 0, 0, 0.0f);
            shadowed.initialiseRenderState();
            shadowed.drawCharacter(60, 30, shadowed.getCharacter('A'), 0, 0, 0.0f);
            // Red by the layout's colour word (÷ 128: full red), then by a
            // colour command (÷ 255: alpha 128/255 over the grey).
            Font::renderEx(mFont, cFxString<char16_t>(u"HI {colour:red}HI"), {20, 50, 200, 20}, red);
        },
        128, 72);

    for (uint32_t x : {23u, 26u})
        for (uint32_t y : {24u, 31u})
            gxtest::expectColor(image, x, y, 255, 255, 255);
    const uint32_t outside[][2] = {{22, 27}, {27, 27}, {24, 23}, {24, 32}};
    for (const auto& p : outside)
        gxtest::expectColor(image, p[0], p[1], kGrey, kGrey, kGrey, 1);

    // The shadow: black at a third of the font's alpha, two pixels right and
    // down, under the glyph.
    gxtest::expectColor(image, 64, 26, 255, 255, 255);
    gxtest::expectColor(image, 68, 33, 85, 85, 85, 2);
    gxtest::expectColor(image, 67, 27, 85, 85, 85, 2);
    gxtest::expectColor(image, 69, 33, kGrey, kGrey, kGrey, 1);
    gxtest::expectColor(image, 63, 33, kGrey, kGrey, kGrey, 1);

    // Baseline 50 + 10: the glyphs' rows 52 to 59. The television's colour
    // is shared by pairs of pixels: colours are read inside a glyph's pair.
    gxtest::expectColor(image, 20, 55, 255, 0, 0, 6);
    gxtest::expectColor(image, 20 + 14, 55, 191, 64, 64, 6);
    gxtest::expectGolden(image, "text_glyphs");
}

// The sample disc's fonts as the program loads them, from a copy of their
// files on the test disc.
ENGINE_TEST_STARTS_THREADS(TextPixelsTest, AMarkedUpParagraphInTheDiscsFont);
TEST_F(TextPixelsTest, AMarkedUpParagraphInTheDiscsFont)
{
    const std::filesystem::path disc = std::filesystem::path(ENGINE_SOURCE_DIR) / "disc";
    for (const char* file : {"Fonts/main.bin", "Fonts/main.TgWii", "Fonts/main_kerning.lua",
                             "Fonts/title.bin", "Fonts/title.TgWii", "Textures/UI/fontIcons.TgWii",
                             "Scripts/fontConfig.lua", "Scripts/textureConfig.lua"})
    {
        std::ifstream in(disc / file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        writeFile(file, std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));
    }
    Font::initAllFonts();
    NSBFont::cFont& font = *Font::getFontNamed(cFxString<char>("main"));
    ASSERT_GT(font.getCharacterCount(), 0);
    Font::renderExVars vars = Font::getCenterAlignedVars();
    vars.mColour = 0x80ffffff;
    vars.mVerticalAlignment = Font::kAlignMiddle;
    const gxtest::sImage image = drawFrame(
        [&]
        {
            Font::renderEx(font,
                           cFxString<char16_t>(u"Press {icon:icon_AButtonSmall} to go on. {colour:yellow}AVA "
                                               u"Tavilane{colour:original} \u2014 \u00e9t\u00e9 \u00e0 "
                                               u"Moonvelle{nbsp:}Varuz, where the long words wrap."),
                           {20, 20, 300, 120}, vars);
            Font::renderEx(*Font::getFontNamed(cFxString<char>("title")), cFxString<char16_t>(u"Title"),
                           {20, 130, 300, 40}, Font::getCenterAlignedVars());
        },
        340, 176);
    Font::testReset();
    gxtest::expectGolden(image, "text_disc_paragraph");
}

} // namespace
