// Runs the built asset_tool over small images and checks what it writes, what
// it says and its exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/tools/asset/png_test_support.h"
#include "tests/tools/tool_run.h"
#include "tools/asset/encoded_texture.h"
#include "tools/asset/texel_values.h"

using namespace assettest;

namespace
{

using tooltest::sRun;

// Tests may run at once in separate processes: each has files of its own.
std::string scratchInAssetTool(const std::string& name)
{
    return enginetest::testScratchFile(name);
}

sRun runTool(const std::string& arguments)
{
    // Every run passes the scratch name run to the runner, along with the built tool and one
    // argument string. Callers wrap each path in single quotes inside that string.
    return tooltest::runTool(ENGINE_BUILT_FILE(ASSET_TOOL_FILE), arguments, scratchInAssetTool("run"));
}

// Pixel colours cycle through the given number of values by pixel index x + y × width. Each value
// keeps the top bit 0x8000 set and spreads the index by 37 within the low fifteen bits. With 5
// colours, an 8 × 8 image holds exactly 5 distinct values and pixel (0, 0) gives 0x8000. With 17
// colours it holds 17, one more than a 16-entry palette.
Asset::sRgbaImage testImage(uint32_t width, uint32_t height, uint32_t colours)
{
    return makeImage(width, height,
                     [=](uint32_t x, uint32_t y) {
                         return Asset::fromRgb5A3(
                             static_cast<uint16_t>(0x8000 | (((x + y * width) % colours) * 37 & 0x7FFF)));
                     });
}

// access with F_OK asks only whether the path exists, not whether it can be read.
bool exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// 16 × 8 has 128 pixels, so with 1000 colours every pixel differs. At two bytes a texel the levels
// are 256, 64 and 32 bytes, since 4 × 2 still fills a whole 32-byte tile. That makes the offsets
// 0, 256 and 320, and the total 352.
TEST(AssetTool, WritesTheTexelsOfTheWholeChainAndASummary)
{
    const std::string input = scratchInAssetTool("in.png"), output = scratchInAssetTool("out.bin");
    const Asset::sRgbaImage image = testImage(16, 8, 1000);
    writeFile(input, encodePng(image));
    const sRun run = runTool("texture '" + input + "' --format rgb5a3 --mips 3 -o '" + output + "'");
    ASSERT_EQ(run.mStatus, 0) << run.mErrors;
    EXPECT_EQ(run.mErrors, "");

    Asset::sTextureOptions options;
    options.mFormat = Asset::findTexelFormat("RGB5A3");
    options.mLevelCount = 3;
    Asset::sEncodedTexture expected;
    std::string error;
    // The expected texels come from the library encoder, run in this process with the same format
    // and level count, so the written file must match them byte for byte.
    ASSERT_TRUE(Asset::encodeTexture(image, options, expected, error)) << error;
    EXPECT_EQ(readFile(output), expected.mTexels);
    EXPECT_EQ(expected.mTexels.size(), 256u + 64u + 32u);
    EXPECT_EQ(run.mOutput, input +
                               ": 16 x 8 RGB5A3 (image format 5), 3 levels, 352 bytes\n"
                               "level 0: 16 x 8 at 0, 256 bytes\n"
                               "level 1: 8 x 4 at 256, 64 bytes\n"
                               "level 2: 4 x 2 at 320, 32 bytes\n"
                               "texels: " +
                               output + "\n");
    // A successful run must leave no file with the .part suffix beside its output.
    EXPECT_FALSE(exists(output + ".part"));
    unlink(output.c_str());

    // Down to a minimum side instead of a count: 16 × 8, 8 × 4.
    const sRun downTo =
        runTool("texture '" + input + "' --format RGBA8 --min-mip-size 4 -o '" + output + "'");
    ASSERT_EQ(downTo.mStatus, 0) << downTo.mErrors;
    EXPECT_NE(downTo.mOutput.find("2 levels, 640 bytes"), std::string::npos) << downTo.mOutput;
    unlink(output.c_str());
    unlink(input.c_str());
}

TEST(AssetTool, IndexFormatsWriteTheirPaletteBesideTheTexels)
{
    const std::string input = scratchInAssetTool("few.png"), output = scratchInAssetTool("few.bin");
    writeFile(input, encodePng(testImage(8, 8, 5)));
    const sRun run = runTool("texture '" + input + "' --format C4 -o '" + output + "'");
    ASSERT_EQ(run.mStatus, 0) << run.mErrors;
    // C4 packs the 8 × 8 image into a single 32-byte tile. Because no --palette-out is given, the
    // palette goes to the output name plus .pal.
    EXPECT_EQ(readFile(output).size(), 32u);
    const std::vector<uint8_t> palette = readFile(output + ".pal");
    ASSERT_EQ(palette.size(), 32u) << "16 RGB5A3 entries";
    // Entry 0 is the colour of pixel (0, 0), whose index 0 gives 0x8000. It is read high byte
    // first.
    EXPECT_EQ(palette[0] << 8 | palette[1], 0x8000) << "the first colour, big-endian";
    EXPECT_NE(run.mOutput.find("palette: RGB5A3 (image format 5), 5 colours in 16 entries, 32 bytes"),
              std::string::npos)
        << run.mOutput;

    const std::string named = scratchInAssetTool("few.tlut");
    // This uses the same five colours, now as C8 with an IA8 palette and an explicit palette path.
    // The summary still reports 16 entries in 32 bytes.
    const sRun ia8 = runTool("texture '" + input + "' --format C8 --palette-format IA8 -o '" + output +
                             "' --palette-out '" + named + "'");
    ASSERT_EQ(ia8.mStatus, 0) << ia8.mErrors;
    EXPECT_EQ(readFile(named).size(), 32u);
    EXPECT_NE(
        ia8.mOutput.find("IA8 (image format 3), 5 colours in 16 entries, 32 bytes (the engine binds RGB5A3 "
                         "palettes only)"),
        std::string::npos)
        << ia8.mOutput;
    // The file output + .pal is left by the first run, while the second run wrote its palette to
    // named.
    for (const std::string& path : {input, output, output + ".pal", named})
        unlink(path.c_str());
}

TEST(AssetTool, HelpPrintsTheUsageOfEveryCommand)
{
    const sRun help = runTool("--help");
    EXPECT_EQ(help.mStatus, 0);
    EXPECT_EQ(help.mErrors, "");
    for (const char* command :
         {"texture", "group", "palette", "shaders", "model", "ban", "speech", "particles", "movie"})
        EXPECT_NE(help.mOutput.find(std::string("asset_tool ") + command + " "), std::string::npos)
            << command << " in:\n"
            << help.mOutput;
    // A bad command line shows the same usage after its reason.
    EXPECT_EQ(runTool("").mErrors, "asset_tool: no command\n" + help.mOutput);
}

// Status 2 marks a mistake in the command line, and status 1 marks an input that cannot be read,
// converted or written. Each refused case must print nothing on standard output and leave neither
// the output nor its .pal file. Since every case shares one output name, a leftover file would
// also fail the cases after it.
TEST(AssetTool, RefusesBadArgumentsAndBadInputWithAMessage)
{
    const std::string good = scratchInAssetTool("good.png"), odd = scratchInAssetTool("odd.png"),
                      colourful = scratchInAssetTool("colourful.png");
    const std::string text = scratchInAssetTool("text.png"), output = scratchInAssetTool("refused.bin");
    writeFile(good, encodePng(testImage(8, 8, 3)));
    // odd.png has a side of 12, which fails only once more than one level is asked for.
    writeFile(odd, encodePng(testImage(12, 8, 3)));
    writeFile(colourful, encodePng(testImage(8, 8, 17)));
    // These bytes have no PNG signature, for the not-a-PNG case.
    writeFile(text, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    const std::string to = " -o '" + output + "'";
    struct sCase
    {
        std::string mArguments;
        int mStatus;
        std::string mMessage;
    } cases[] = {
        {"", 2, "no command"},
        {"sound x.wav", 2, "unknown command \"sound\""},
        {"texture '" + good + "'" + to, 2, "no --format"},
        {"texture '" + good + "' --format RGB888" + to, 2, "unknown texel format \"RGB888\""},
        {"texture '" + good + "' --format RGBA8", 2, "no output file"},
        {"texture '" + good + "' --format RGBA8 --mips 0" + to, 2, "--mips needs a positive whole number"},
        {"texture '" + good + "' --format RGBA8 --mips 2x" + to, 2, "--mips needs a positive whole number"},
        {"texture '" + good + "' --format RGBA8 --mips 2 --min-mip-size 2" + to, 2, "either --mips or"},
        {"texture '" + good + "' --format RGBA8 --palette-format RGB565" + to, 2,
         "need a colour-index format"},
        {"texture '" + good + "' --format C8 --palette-format RGBA8" + to, 2, "unknown palette format"},
        {"texture '" + good + "' --format RGBA8 --mips" + to, 2, "--mips needs a positive whole number"},
        {"texture '" + good + "' --format RGBA8 --size 3" + to, 2, "unknown option --size"},
        {"texture '" + good + "' --format RGBA8 -o", 2, "missing value after -o"},
        {"texture '" + text + "' --format RGBA8" + to, 1, text + ": not a PNG file"},
        {"texture '" + scratchInAssetTool("missing.png") + "' --format RGBA8" + to, 1, "missing.png: cannot open"},
        {"texture '" + odd + "' --format RGBA8 --mips 2" + to, 1, "sides must be powers of two"},
        {"texture '" + good + "' --format RGBA8 --mips 5" + to, 1, "has at most 4 levels, not 5"},
        {"texture '" + colourful + "' --format C4" + to, 1, "C4: the image has 17 colours"},
        {"texture '" + good + "' --format RGBA8 -o '" + scratchInAssetTool("no/such/folder.bin") + "'", 1,
         "cannot write"},
    };
    for (const sCase& c : cases)
    {
        const sRun run = runTool(c.mArguments);
        EXPECT_EQ(run.mStatus, c.mStatus) << c.mArguments << "\n" << run.mErrors;
        EXPECT_NE(run.mErrors.find(c.mMessage), std::string::npos) << c.mArguments << "\n" << run.mErrors;
        EXPECT_EQ(run.mOutput, "") << c.mArguments;
        EXPECT_FALSE(exists(output)) << c.mArguments;
        EXPECT_FALSE(exists(output + ".pal")) << c.mArguments;
    }
    // The same colours are accepted when reducing them is asked for.
    const sRun quantised = runTool("texture '" + colourful + "' --format C4 --quantise" + to);
    // --quantise lets C4 take the 17-colour image. Only the status is checked, and the cleanup
    // below removes whatever output and palette the run leaves.
    EXPECT_EQ(quantised.mStatus, 0) << quantised.mErrors;
    for (const std::string& path : {good, odd, colourful, text, output, output + ".pal"})
        unlink(path.c_str());
}

} // namespace
