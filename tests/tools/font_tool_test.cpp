// The font tool run as a user runs it: fonts that load with what the tool
// reports, bad arguments and fonts refused, and the committed disc fonts and
// ROM font image equal to what the tool makes from the installed fonts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "render/textures/texture.h"
#include "services/text/bitmap_font.h"
#include "tests/render/textures/texture_group_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/tool_run.h"
#include "tools/text/font_rasterizer.h"
#include "tools/text/output_files.h"
#include "tests/support/threaded_tests.h"

namespace
{

using tooltest::sRun;

// Every font path in these tests starts at this installed DejaVu folder.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

std::string scratchInFontTool(const std::string& name)
{
    return enginetest::testScratchFile(name);
}

sRun runToolInFontTool(const std::string& arguments)
{
    return tooltest::runTool(ENGINE_BUILT_FILE(FONT_TOOL_FILE), arguments, scratchInFontTool("run"));
}

// This reads a whole file into bytes with the same reader that the text tools' code provides.
std::vector<uint8_t> readFileInFontTool(const std::string& path)
{
    std::vector<uint8_t> bytes;
    Text::readWholeFile(path, bytes);
    return bytes;
}

// Skips the test, saying why, when the installed font is not the one the
// committed files were made from (SHA-256 in disc/Fonts/SOURCE.md).
#define SKIP_UNLESS_FONT_IS(file, checksum)                                                                  \
    do                                                                                                       \
    {                                                                                                        \
        const std::string installed = Text::fileChecksum(kDejaVu + file);                                    \
        if (installed != checksum)                                                                           \
            GTEST_SKIP() << kDejaVu << file                                                                  \
                         << (installed.empty() ? " is not installed" : " has another checksum")              \
                         << " than the font the committed files were made from";                             \
    } while (0)

constexpr const char* kSansChecksum = "abdc775b21b1bc470d50c97e790d276f2054b7504e56e5bd3e64f48d68582322";
constexpr const char* kBoldChecksum = "0d977336a6d5fba34eab8e3199eb218327161b5143749f802982c2bc34df0c96";

// TextureGroupTest supplies writeFile and load, which are used below to check that the written
// texture group loads.
class FontToolTest : public texture_files::TextureGroupTest
{
};

ENGINE_TEST_STARTS_THREADS(FontToolTest, FontsLoadWithTheCountsAndLineHeightTheToolReports);
TEST_F(FontToolTest, FontsLoadWithTheCountsAndLineHeightTheToolReports)
{
    // Here only the font's presence is required, not the committed checksum, because the font is
    // compared with the tool's report rather than with committed files.
    if (Text::fileChecksum(kDejaVu + "DejaVuSans.ttf").empty())
        GTEST_SKIP() << kDejaVu << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    const std::string dir = scratchInFontTool("fonts");
    std::filesystem::create_directories(dir);
    const sRun run =
        runToolInFontTool("font '" + kDejaVu + "DejaVuSans.ttf' --name small --size 14 --page-size 64 -o '" + dir +
                "' --kerning --shadow 1,2 --chars 41-5A,61-7A,E9");
    ASSERT_EQ(run.mStatus, 0) << run.mErrors;
    std::smatch report;
    // The report's four numbers are captured, and each must equal what the loaded font says:
    // characters, pages, line height and word space.
    ASSERT_TRUE(
        std::regex_search(run.mOutput, report,
                          std::regex("small\\.bin: ([0-9]+) characters on ([0-9]+) pages of 64 x 64, line "
                                     "height ([0-9]+), word space ([0-9]+)")))
        << run.mOutput;
    EXPECT_NE(run.mOutput.find("small_kerning.lua: "), std::string::npos) << run.mOutput;

    // The group is copied into the fixture's files as fonts/small so that load can find it by that
    // name.
    writeFile("fonts/small.TgWii", readFileInFontTool(dir + "/small.TgWii"));
    ASSERT_NE(load("fonts/small"), nullptr);
    const std::vector<uint8_t> image = readFileInFontTool(dir + "/small.bin");
    NSBFont::cFont font;
    ASSERT_TRUE(font.initialise(image.data(), int(image.size()), "small.bin"));
    EXPECT_EQ(font.getCharacterCount(), std::stoi(report[1]));
    EXPECT_EQ(font.getCharacterCount(), 26 + 26 + 1);
    EXPECT_EQ(font.getPageCount(), std::stoi(report[2]));
    EXPECT_GT(font.getPageCount(), 1) << "64 x 64 pages hold a few characters each";
    EXPECT_EQ(font.getVerticalSpacing(), std::stoi(report[3]));
    EXPECT_EQ(font.getHorizontalSpacing(), std::stoi(report[4]));
    EXPECT_EQ(font.getHorizontalSpaceBetweenCharacters(), 0);
    // --shadow 1,2 shows in the first page, whose flags are 1 and whose vertical shadow offset is
    // 2.
    EXPECT_EQ(font.getPage(0).mFlags, 1u);
    EXPECT_EQ(font.getPage(0).mShadowY, 2);
    const NSBFont::sCharInfo* e = font.getCharacter(0xE9);
    ASSERT_NE(e, nullptr);
    EXPECT_GT(e->getWidth(), 0);
    EXPECT_GT(e->getHeight(), font.getCharacter('e')->getHeight()) << "the accent reaches higher";
    EXPECT_EQ(font.getCharacter('0'), nullptr) << "digits were not asked for";
    EXPECT_NE(tooltest::readText(dir + "/small_kerning.lua").find("kerningSpecialCases = {"),
              std::string::npos);
}

ENGINE_TEST_STARTS_THREADS(FontToolTest, BadArgumentsAndFontsAreRefusedAndLeaveNothing);
TEST_F(FontToolTest, BadArgumentsAndFontsAreRefusedAndLeaveNothing)
{
    const std::string dir = scratchInFontTool("refused");
    std::filesystem::create_directories(dir);
    const std::string garbage = scratchInFontTool("garbage.ttf");
    std::string error;
    // Four arbitrary bytes make a file that FreeType cannot read. It is written through the tool's
    // own output writer.
    ASSERT_TRUE(Text::writeOutputFiles({{garbage, {1, 2, 3, 4}}}, error)) << error;
    const struct
    {
        std::string arguments;
        int status;
        const char* message;
    } cases[] = {
        {"font '" + garbage + "' --name x -o '" + dir + "'", 1, "no font FreeType can read"},
        {"font '" + dir + "/none.ttf' --name x -o '" + dir + "'", 1, "no font FreeType can read"},
        {"font '" + kDejaVu + "DejaVuSans.ttf' --name 'Big Name' -o '" + dir + "'", 2, "--name needs"},
        {"font '" + kDejaVu + "DejaVuSans.ttf' --name x --size 200 -o '" + dir + "'", 2, "--size needs"},
        {"font '" + kDejaVu + "DejaVuSans.ttf' --name x --page-size 100 -o '" + dir + "'", 2,
         "--page-size needs"},
        {"font '" + kDejaVu + "DejaVuSans.ttf' --name x --chars 10000 -o '" + dir + "'", 2, "--chars needs"},
        {"font '" + kDejaVu + "DejaVuSans.ttf' --name x --size 120 --page-size 32 -o '" + dir + "'", 1,
         "larger than a page"},
        {"rom '" + kDejaVu + "DejaVuSans.ttf' --size 40 -o '" + dir + "/rom.bin'", 2, "--size needs"},
        {"font '" + kDejaVu + "DejaVuSans.ttf' --name x -o '" + dir + "/missing/dir'", 1, "cannot write"},
        {"squash", 2, "no font file"},
    };
    for (const auto& c : cases)
    {
        // Status 1 cases that name the installed font are skipped when the font is missing, since
        // their failure would then come from its absence. Argument mistakes, which give status 2,
        // are checked either way.
        if (c.status == 1 && c.arguments.find(kDejaVu) != std::string::npos &&
            Text::fileChecksum(kDejaVu + "DejaVuSans.ttf").empty())
            continue;
        const sRun run = runToolInFontTool(c.arguments);
        EXPECT_EQ(run.mStatus, c.status) << c.arguments;
        EXPECT_NE(run.mErrors.find(c.message), std::string::npos) << run.mErrors;
        // Every message must begin with the tool's name followed by a colon and a space.
        EXPECT_EQ(run.mErrors.rfind("font_tool: ", 0), 0u) << run.mErrors;
    }
    // The shared output folder must stay empty after all cases, including the one aimed at a
    // folder inside it that does not exist.
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "nothing is left of a refused run";
}

ENGINE_TEST_STARTS_THREADS(FontToolTest, TheDiscFontsAreTheToolsOutput);
TEST_F(FontToolTest, TheDiscFontsAreTheToolsOutput)
{
    // Both installed fonts must match the committed checksums, since other font files could change
    // the output. The two runs must then reproduce the five committed files byte for byte.
    SKIP_UNLESS_FONT_IS("DejaVuSans.ttf", kSansChecksum);
    SKIP_UNLESS_FONT_IS("DejaVuSans-Bold.ttf", kBoldChecksum);
    const std::string dir = scratchInFontTool("disc");
    std::filesystem::create_directories(dir);
    // The arguments of disc/source/fonts/make_fonts.sh.
    ASSERT_EQ(runToolInFontTool("font '" + kDejaVu + "DejaVuSans.ttf' --name main --size 20 -o '" + dir + "' --kerning")
                  .mStatus,
              0);
    ASSERT_EQ(runToolInFontTool("font '" + kDejaVu + "DejaVuSans-Bold.ttf' --name title --size 28 -o '" + dir +
                      "' --shadow 2,2")
                  .mStatus,
              0);
    const std::string disc = std::string(ENGINE_SOURCE_DIR) + "/disc/Fonts/";
    for (const char* file : {"main.bin", "main.TgWii", "main_kerning.lua", "title.bin", "title.TgWii"})
        EXPECT_EQ(readFileInFontTool(dir + "/" + file), readFileInFontTool(disc + file))
            << file << ": run disc/source/fonts/make_fonts.sh and commit disc/Fonts";
}

ENGINE_TEST_STARTS_THREADS(FontToolTest, TheRomFontImageIsTheToolsOutput);
TEST_F(FontToolTest, TheRomFontImageIsTheToolsOutput)
{
    SKIP_UNLESS_FONT_IS("DejaVuSans.ttf", kSansChecksum);
    const std::string output = scratchInFontTool("rom_font.bin");
    // The rom command on the installed sans font must reproduce the committed ROM font image
    // exactly.
    const sRun run = runToolInFontTool("rom '" + kDejaVu + "DejaVuSans.ttf' -o '" + output + "'");
    ASSERT_EQ(run.mStatus, 0) << run.mErrors;
    EXPECT_EQ(readFileInFontTool(output), readFileInFontTool(std::string(ENGINE_SOURCE_DIR) + "/platform/os/data/rom_font.bin"))
        << "make platform/os/data/rom_font.bin again as its README says";
}

} // namespace
