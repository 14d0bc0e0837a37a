// asset_tool movie: the generated test pattern and PNG frames into the movie
// container, read back as the player reads them; frame 10 of a generated
// movie played and drawn through the graphics library; and the boot's
// committed disc files are what the tools make from their sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dvd/dvd.h"
#include "platform/gx/gx.h"
#include "platform/thp/thp.h"
#include "platform/thp/thp_container.h"
#include "platform/vi/vi.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/asset/png_test_support.h"
#include "tests/tools/tool_run.h"
#include "tools/asset/movie_pattern.h"
#include "tools/asset/texel_encoder.h"
#include "tools/asset/texel_format.h"
#include "tests/support/threaded_tests.h"

namespace fs = std::filesystem;

namespace
{

using tooltest::sRun;

std::string scratchInMovieTool(const std::string& name)
{
    return enginetest::testScratchFile(name);
}

sRun runMovieTool(const std::string& arguments)
{
    return tooltest::runTool(ENGINE_BUILT_FILE(ASSET_TOOL_FILE), arguments, scratchInMovieTool("run"));
}

std::vector<uint8_t> rgb565(const Asset::sRgbaImage& image)
{
    const Asset::sTexelFormat& format = *Asset::findTexelFormat("RGB565");
    std::vector<uint8_t> texels(Asset::levelSize(format, image.mWidth, image.mHeight));
    Asset::encodeLevel(format, image, nullptr, texels.data());
    return texels;
}

// The movie's header and frame `index` decoded, as the player checks them.
std::vector<uint8_t> decodedFrame(const std::vector<uint8_t>& file, uint32_t index, thp::sHeader& header)
{
    std::string error;
    EXPECT_TRUE(thp::parseFixedHeader(file.data(), file.size(), header, error)) << error;
    EXPECT_TRUE(thp::checkOffsets(file.data(), file.size(), header, file.size(), error)) << error;
    const uint8_t* table = file.data() + thp::kFixedHeaderSize;
    const uint32_t start = thp::frameOffset(table, index);
    std::vector<uint8_t> out(thp::decodedSize(header));
    EXPECT_TRUE(thp::decodeFrame(file.data() + start, thp::frameOffset(table, index + 1) - start, header, out.data()));
    return out;
}

TEST(MovieTool, WritesTheGeneratedPatternAtTheRateAndSizeAsked)
{
    const std::string output = scratchInMovieTool("pattern.thp");
    const sRun run = runMovieTool("movie '" + output + "' --pattern 12 --rate 30 --size 64x64");
    ASSERT_EQ(run.mStatus, 0) << run.mErrors;
    EXPECT_NE(run.mOutput.find("12 frames of 64 x 64 at 30 a second"), std::string::npos) << run.mOutput;
    const std::vector<uint8_t> file = assettest::readFile(output);
    thp::sHeader header;
    for (uint32_t frame : {0u, 10u, 11u})
        EXPECT_EQ(decodedFrame(file, frame, header), rgb565(Asset::moviePatternFrame(frame, 64, 64))) << frame;
    EXPECT_EQ(header.frameCount, 12u);
    EXPECT_EQ(header.frameRate, 30u);
    EXPECT_NE(decodedFrame(file, 10, header), decodedFrame(file, 11, header));
}

TEST(MovieTool, WritesPngFramesAndRefusesFramesOfAnotherSize)
{
    const std::string a = scratchInMovieTool("a.png"), b = scratchInMovieTool("b.png"), small = scratchInMovieTool("small.png");
    const Asset::sRgbaImage red =
        assettest::makeImage(16, 8, [](uint32_t, uint32_t) { return Asset::packRgba(255, 0, 0, 255); });
    const Asset::sRgbaImage stripes = assettest::makeImage(
        16, 8, [](uint32_t x, uint32_t) { return x % 2 ? Asset::packRgba(0, 0, 255, 255) : Asset::packRgba(0, 255, 0, 255); });
    assettest::writeFile(a, assettest::encodePng(red));
    assettest::writeFile(b, assettest::encodePng(stripes));
    assettest::writeFile(small, assettest::encodePng(assettest::makeImage(8, 8, [](uint32_t, uint32_t) { return 0u; })));

    const std::string output = scratchInMovieTool("frames.thp");
    sRun run = runMovieTool("movie '" + output + "' --frame '" + a + "' --frame '" + b + "'");
    ASSERT_EQ(run.mStatus, 0) << run.mErrors;
    const std::vector<uint8_t> file = assettest::readFile(output);
    thp::sHeader header;
    EXPECT_EQ(decodedFrame(file, 0, header), rgb565(red));
    EXPECT_EQ(decodedFrame(file, 1, header), rgb565(stripes));
    EXPECT_EQ(header.frameRate, 60u);

    const std::string refused = scratchInMovieTool("refused.thp");
    run = runMovieTool("movie '" + refused + "' --frame '" + a + "' --frame '" + small + "'");
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_NE(run.mErrors.find("8 x 8; every frame must be 16 x 8"), std::string::npos) << run.mErrors;
    EXPECT_FALSE(fs::exists(refused));
    const struct
    {
        std::string arguments;
        const char* message;
    } usage[] = {
        {"movie '" + refused + "'", "give either --frame IN.png ... or --pattern N"},
        {"movie '" + refused + "' --pattern 3 --frame '" + a + "'", "give either --frame IN.png ... or --pattern N"},
        {"movie '" + refused + "' --pattern 0", "--pattern needs a frame count from 1 to 65535"},
        {"movie '" + refused + "' --pattern 2 --rate 121", "--rate needs frames per second from 1 to 120"},
        {"movie '" + refused + "' --pattern 2 --size 66x64", "--size needs WxH, multiples of 4 from 64 to 1024"},
    };
    for (const auto& c : usage)
    {
        SCOPED_TRACE(c.arguments);
        run = runMovieTool(c.arguments);
        EXPECT_EQ(run.mStatus, 2);
        EXPECT_NE(run.mErrors.find(c.message), std::string::npos) << run.mErrors;
        EXPECT_FALSE(fs::exists(refused));
    }
}

// Frame 10 of a generated 640 x 448 movie, played from a disc and drawn at
// half size into a 320 x 224 frame. By hand, at half size: the bars (white,
// yellow, cyan, green, magenta, red, blue) start at x 0, 44, 90, 136, 182,
// 228 and 274 (640 × i / 7 down to a multiple of 4, halved) over the top 148
// rows; below, on black, the "1" (its top cell at x 12 to 18, y 154 to 160),
// the "0" (left column white at x 30 to 36, middle hollow at x 36 to 42 in
// rows 166 to 172) and the marker, moved 10 × 8 pixels: x 200 to 208, y 154
// to 162.
ENGINE_TEST_STARTS_THREADS(MovieTool, FrameTenOfAGeneratedMovieDrawsItsBarsNumberAndMarker);
TEST(MovieTool, FrameTenOfAGeneratedMovieDrawsItsBarsNumberAndMarker)
{
    const fs::path disc = scratchInMovieTool("disc");
    fs::create_directories(disc / "Movies");
    const sRun run = runMovieTool("movie '" + (disc / "Movies" / "test.thp").string() + "' --pattern 12");
    ASSERT_EQ(run.mStatus, 0) << run.mErrors;
    ASSERT_EQ(DVDSetDiscRoot(disc.c_str()), 1);
    VIHostReset();
    VIHostSetClock(eVIHostClock::deterministic);
    VIInit();
    THPHostReset();
    ASSERT_TRUE(THPSimpleInit(0));
    ASSERT_TRUE(THPSimpleOpen("Movies/test.thp")) << THPHostGetOpenError();
    std::vector<uint8_t> buffer(THPSimpleCalcNeedMemory() + 32);
    uint8_t* aligned = buffer.data() + (32 - reinterpret_cast<uintptr_t>(buffer.data()) % 32) % 32;
    ASSERT_TRUE(THPSimpleSetBuffer(aligned));
    while (THPSimpleGetCurrentFrame() < 10)
    {
        const int32_t answer = THPSimpleDecode(0);
        ASSERT_NE(answer, THP_SIMPLE_DECODE_ERROR);
        if (answer == THP_SIMPLE_DECODE_READ_AHEAD || answer == THP_SIMPLE_DECODE_READ_DIRECT)
            THPSimplePreLoad(false);
        VIHostStepRetrace();
    }

    gxtest::begin2D(320, 224, GXColor{40, 40, 40, 255});
    GXRenderModeObj mode{};
    mode.fbWidth = 320;
    mode.efbHeight = 224;
    EXPECT_EQ(THPSimpleDrawCurrentFrame(&mode, 0, 0, 320, 224), 10);
    const gxtest::sImage image = gxtest::capture(320, 224);
    gxtest::expectColor(image, 20, 60, 255, 255, 255, 12);
    gxtest::expectColor(image, 68, 60, 255, 255, 0, 12);
    gxtest::expectColor(image, 114, 60, 0, 255, 255, 12);
    gxtest::expectColor(image, 300, 60, 0, 0, 255, 12);
    gxtest::expectColor(image, 15, 158, 255, 255, 255, 12);
    gxtest::expectColor(image, 33, 170, 255, 255, 255, 12);
    gxtest::expectColor(image, 39, 170, 0, 0, 0, 12);
    gxtest::expectColor(image, 204, 159, 255, 255, 255, 12);
    gxtest::expectColor(image, 150, 200, 0, 0, 0, 12);
    gxtest::expectGolden(image, "movie_frame_10");
    THPHostReset();
    VIHostReset();
    DVDSetDiscRoot(nullptr);
    fs::remove_all(disc);
}

// The boot's texture groups and movie on the sample disc are the tool's
// output from their committed sources.
TEST(MovieTool, TheBootsDiscFilesAreUpToDate)
{
    const std::string source = ENGINE_SOURCE_DIR;
    const fs::path out = scratchInMovieTool("boot_disc");
    const std::string command = "ASSET_TOOL='" + std::string(ENGINE_BUILT_FILE(ASSET_TOOL_FILE)) + "' '" + source +
                                "/disc/source/make_boot_files.sh' '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out))
    {
        if (!entry.is_regular_file())
            continue;
        const fs::path relative = fs::relative(entry.path(), out);
        EXPECT_EQ(assettest::readFile(entry.path().string()), assettest::readFile(source + "/disc/" + relative.string()))
            << relative << ": run disc/source/make_boot_files.sh and commit the disc";
        ++compared;
    }
    // Nine notice groups, two legal ones and the movie.
    EXPECT_EQ(compared, 12);
    fs::remove_all(out);
}

} // namespace
