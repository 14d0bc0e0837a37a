// Texture groups written by the asset tool, loaded as the game loads them:
// textures found by name without regard to case, with their sizes, formats,
// mip chains and palettes; bad inputs refused with a message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/textures/texture.h"
#include "render/textures/texture_data.h"
#include "render/textures/texture_group.h"
#include "tests/render/textures/texture_group_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/threaded_tests.h"
#include "tests/tools/asset/png_test_support.h"
#include "tests/tools/tool_run.h"
#include "tools/asset/encoded_texture.h"
#include "tools/asset/texel_values.h"

namespace
{

using assettest::encodePng;
using assettest::makeImage;
using tooltest::sRun;

std::string scratchInTextureGroupWriter(const std::string& name)
{
    return enginetest::testScratchFile(name);
}

sRun runToolInTextureGroupWriter(const std::string& arguments)
{
    // Every asset tool run in this file uses the same scratch "run" folder.
    return tooltest::runTool(ENGINE_BUILT_FILE(ASSET_TOOL_FILE), arguments, scratchInTextureGroupWriter("run"));
}

// Sixteen colours in a pattern that differs between every texel of a tile.
Asset::sRgbaImage pattern(uint32_t width, uint32_t height)
{
    // The palette index is (5x + 3y) mod 16. For example (0,0) gives 0, (1,0) gives 5, (0,1) gives
    // 3 and (1,1) gives 8. Each step along x adds 5 and each step along y adds 3.
    return makeImage(
        width, height,
        [](uint32_t x, uint32_t y)
        { return Asset::fromRgb5A3(static_cast<uint16_t>(0x8000 | ((x * 5 + y * 3) % 16) * 0x0421)); });
}

// Encodes in the test process with the format and level count that a --texture suffix names,
// giving the bytes the loaded texture is compared with. A failure is recorded without stopping the
// test.
Asset::sEncodedTexture encodeInTextureGroupWriter(const Asset::sRgbaImage& image, const char* format, uint32_t levels)
{
    Asset::sTextureOptions options;
    options.mFormat = Asset::findTexelFormat(format);
    options.mLevelCount = levels;
    Asset::sEncodedTexture texture;
    std::string error;
    EXPECT_TRUE(Asset::encodeTexture(image, options, texture, error)) << error;
    return texture;
}

// Adds nothing to TextureGroupTest; the load, writeFile, mHeap and mMem2 used below come from it.
class AssetToolGroupTest : public texture_files::TextureGroupTest
{
};

ENGINE_TEST_SUITE_STARTS_THREADS(AssetToolGroupTest);
TEST_F(AssetToolGroupTest, WrittenGroupsLoadWithTheirTexturesInBothStreams)
{
    const std::string wide = scratchInTextureGroupWriter("wide.png"), square = scratchInTextureGroupWriter("square.png");
    const Asset::sRgbaImage wideImage = pattern(16, 8), squareImage = pattern(16, 16);
    assettest::writeFile(wide, encodePng(wideImage));
    assettest::writeFile(square, encodePng(squareImage));

    struct sExpected
    {
        const char* mLookUp;
        Asset::sEncodedTexture mTexture;
        eHcImageFormat mFormat;
    };
    // Each lookup name differs in case from its --texture name (Sky against "SKY", grass against
    // "Grass"), so every find checks that lookup ignores case. The format name "cmpr" is lower
    // case too.
    const std::vector<sExpected> expected = {
        {"SKY", encodeInTextureGroupWriter(wideImage, "RGBA8", 1), HC_IMAGE_FORMAT_COLA8888},
        {"font", encodeInTextureGroupWriter(squareImage, "C8", 3), HC_IMAGE_FORMAT_PAL8},
        {"Grass", encodeInTextureGroupWriter(squareImage, "cmpr", 2), HC_IMAGE_FORMAT_COMPRESSED},
        {"tiles", encodeInTextureGroupWriter(squareImage, "RGB565", 5), HC_IMAGE_FORMAT_COL565},
    };
    // Each texture is NAME='PATH[:FORMAT[:LEVELS]]'. Sky has no suffix, and its expected texture
    // is RGBA8 with one level.
    const std::string textures = "--texture Sky='" + wide + "' --texture Font='" + square +
                                 ":C8:3' --texture grass='" + square + ":cmpr:2' --texture Tiles='" + square +
                                 ":RGB565:5'";

    for (const bool binary : {false, true})
    {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const std::string output = scratchInTextureGroupWriter(binary ? "Binary.TgWii" : "Xml.TgWii");
        const sRun run = runToolInTextureGroupWriter("group '" + output + "' " + textures + (binary ? " --binary" : ""));
        ASSERT_EQ(run.mStatus, 0) << run.mErrors;
        EXPECT_EQ(run.mErrors, "");
        const std::vector<uint8_t> bytes = assettest::readFile(output);
        ASSERT_GT(bytes.size(), 4u);
        // The binary stream starts with "SERZ" and the XML stream with the "<?xm" of its
        // declaration.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), binary ? "SERZ" : "<?xm");
        writeFile(binary ? "textures/Binary.TgWii" : "textures/Xml.TgWii", bytes);

        // The group is loaded by its path without the .TgWii extension.
        cHcTextureGroup* group = load(binary ? "textures/Binary" : "textures/Xml");
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->getTextureCount(), 4);
        for (const sExpected& e : expected)
        {
            SCOPED_TRACE(e.mLookUp);
            const cHcTexture* texture = cHcTexture::find(cFxName<char>(e.mLookUp));
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->getWidth(), e.mTexture.mWidth);
            EXPECT_EQ(texture->getHeight(), e.mTexture.mHeight);
            EXPECT_EQ(texture->getData()->getMipCount(), int(e.mTexture.mLevels.size()));
            const cHcTextureDataWii& data = texture->getData()->getPlatformData();
            EXPECT_EQ(data.mImageFormat, e.mFormat);
            // The top-level texel bytes must match the in-process encoding exactly. Mip levels
            // from 1 up are checked by width, height and offset.
            ASSERT_EQ(data.mImageDataSize, int(e.mTexture.mTexels.size()));
            EXPECT_EQ(std::memcmp(data.mImageData, e.mTexture.mTexels.data(), e.mTexture.mTexels.size()), 0);
            for (size_t level = 1; level < e.mTexture.mLevels.size(); ++level)
            {
                const cHcImageWii& mip = texture->getData()->getMip(int(level));
                EXPECT_EQ(mip.getWidth(), e.mTexture.mLevels[level].mWidth);
                EXPECT_EQ(mip.getHeight(), e.mTexture.mLevels[level].mHeight);
                EXPECT_EQ(mip.getMipOffset(), e.mTexture.mLevels[level].mOffset);
            }
            // Only the C8 texture here has a palette. Its loaded palette must be COLA5551 with the
            // encoder's entry count and bytes; the other textures must load with no palette data.
            if (e.mTexture.mHasPalette)
            {
                EXPECT_EQ(data.mPaletteFormat, HC_IMAGE_FORMAT_COLA5551);
                EXPECT_EQ(data.mPaletteEntries, int(e.mTexture.mPalette.mEntries.size()));
                ASSERT_EQ(data.mPaletteDataSize, int(e.mTexture.mPaletteBytes.size()));
                EXPECT_EQ(
                    std::memcmp(data.mPaletteData, e.mTexture.mPaletteBytes.data(), data.mPaletteDataSize),
                    0);
            }
            else
                EXPECT_EQ(data.mPaletteData, nullptr);
        }
        // After the group is removed, its names no longer resolve, and the second pass loads into
        // an empty registry where the count of 4 holds again.
        cHcTexture::removeGroup(group);
        EXPECT_EQ(cHcTexture::find(cFxName<char>("sky")), nullptr);
    }
}

TEST_F(AssetToolGroupTest, BadInputsExitWithAMessageAndWriteNothing)
{
    const std::string image = scratchInTextureGroupWriter("ok.png"), damaged = scratchInTextureGroupWriter("damaged.png");
    assettest::writeFile(image, encodePng(pattern(8, 8)));
    std::vector<uint8_t> broken = encodePng(pattern(8, 8));
    // Cutting the PNG in half gives a file whose name must appear in the refusal message.
    broken.resize(broken.size() / 2);
    assettest::writeFile(damaged, broken);
    const std::string output = scratchInTextureGroupWriter("Bad.TgWii");

    const struct
    {
        const char* mWhat;
        std::string mArguments;
        int mStatus;
        const char* mMessage;
    } cases[] = {
        {"no texture", "group '" + output + "'", 2, "no --texture"},
        {"no output", "group --texture a='" + image + "'", 2, "no output file"},
        {"no name", "group '" + output + "' --texture ='" + image + "'", 2, "NAME=IN.png"},
        {"unknown format", "group '" + output + "' --texture a='" + image + ":RGB9:2'", 2,
         "unknown texel format"},
        {"no mips", "group '" + output + "' --texture a='" + image + ":RGBA8:0'", 2, "must be positive"},
        {"missing image", "group '" + output + "' --texture a='" + scratchInTextureGroupWriter("absent.png") + "'", 1,
         "absent.png"},
        {"damaged image", "group '" + output + "' --texture a='" + damaged + "'", 1, "damaged.png"},
        {"names alike but for case",
         "group '" + output + "' --texture Sky='" + image + "' --texture SKY='" + image + "'", 1,
         "names ignore case"},
        {"format without a record value", "group '" + output + "' --texture a='" + image + ":I4'", 1,
         "has no texture-record value"},
        {"too many levels", "group '" + output + "' --texture a='" + image + ":RGBA8:9'", 1, "ok.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mWhat);
        const sRun run = runToolInTextureGroupWriter(c.mArguments);
        EXPECT_EQ(run.mStatus, c.mStatus);
        EXPECT_NE(run.mErrors.find(c.mMessage), std::string::npos) << run.mErrors;
        // No case may create the output; access() returning nonzero means the file does not exist.
        EXPECT_NE(access(output.c_str(), F_OK), 0);
    }
}

// The sample disc's group is committed beside its source image: it must be
// what the tool makes from that source now, and it must load where the game
// loads it.
TEST_F(AssetToolGroupTest, TheDiscGroupIsUpToDateAndLoads)
{
    const std::string disc = std::string(ENGINE_SOURCE_DIR) + "/disc/";
    const std::string output = scratchInTextureGroupWriter("Icon.TgWii");
    // The icon is built as a binary group in C4 from the committed PNG and must equal the
    // committed group byte for byte.
    const sRun run = runToolInTextureGroupWriter("group '" + output + "' --texture homeMenuNotAvailable='" + disc +
                             "source/textures/homeMenuNotAvailable.png:C4' --binary");
    ASSERT_EQ(run.mStatus, 0) << run.mErrors;
    const std::vector<uint8_t> committed =
        assettest::readFile(disc + "Textures/LotCheck/homeMenuNotAvailable.TgWii");
    EXPECT_EQ(assettest::readFile(output), committed)
        << "run disc/source/textures/make_groups.sh and commit disc/Textures";
    // The committed bytes are placed in the test's file area at the path that the "@app:" name
    // with backslashes below is expected to resolve to, so the load uses the game's own kind of
    // path.
    writeFile("Textures/LotCheck/homeMenuNotAvailable.TgWii", committed);
    cHcTextureGroup* group = cHcTexture::loadGroup(
        cFxString<char>("@app:Textures\\LotCheck\\homeMenuNotAvailable"), &mHeap, &mMem2, false);
    ASSERT_NE(group, nullptr);
    const cHcTexture* icon = cHcTexture::find(cFxName<char>("homemenunotavailable"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getWidth(), 64u);
    EXPECT_EQ(icon->getHeight(), 64u);
    const cHcTextureDataWii& data = icon->getData()->getPlatformData();
    // C4 is expected to load as PAL4 with a COLA5551 palette, at 64 × 64.
    EXPECT_EQ(data.mImageFormat, HC_IMAGE_FORMAT_PAL4);
    EXPECT_EQ(data.mPaletteFormat, HC_IMAGE_FORMAT_COLA5551);
}

// The herding level's group and the particle group (which holds the herding
// feather too) are what the tool makes from their images now.
TEST_F(AssetToolGroupTest, TheHerdingAndParticleGroupsAreUpToDate)
{
    const std::string disc = std::string(ENGINE_SOURCE_DIR) + "/disc/";
    struct sTexture
    {
        const char* mName;
        // Each image path is relative to disc/source/textures/ and given without ".png"; the loop
        // adds the folder, the extension and the ":RGB5A3" format.
        const char* mImage; // below disc/source/textures/
    };
    const struct
    {
        const char* mGroup; // below disc/Textures/
        std::vector<sTexture> mTextures;
    } groups[] = {
        {"chickenrun.TgWii",
         {{"chickenRef", "chickenrun/chickenRef"},           {"chickenWalk01", "chickenrun/chickenWalk01"},
          {"chickenWalk02", "chickenrun/chickenWalk02"},     {"chickenWalk03", "chickenrun/chickenWalk03"},
          {"chickenWalk04", "chickenrun/chickenWalk04"},     {"chickenScared01", "chickenrun/chickenScared01"},
          {"chickenScared02", "chickenrun/chickenScared02"}, {"chickenScared03", "chickenrun/chickenScared03"},
          {"chickenShadow", "chickenrun/chickenShadow"},     {"herdField", "chickenrun/herdField"},
          {"herdCoop", "chickenrun/herdCoop"},               {"herdDog", "chickenrun/herdDog"},
          {"herdFeather", "chickenrun/herdFeather"},         {"herdDigit0", "chickenrun/herdDigit0"},
          {"herdDigit1", "chickenrun/herdDigit1"},           {"herdDigit2", "chickenrun/herdDigit2"},
          {"herdDigit3", "chickenrun/herdDigit3"},           {"herdDigit4", "chickenrun/herdDigit4"},
          {"herdDigit5", "chickenrun/herdDigit5"},           {"herdDigit6", "chickenrun/herdDigit6"},
          {"herdDigit7", "chickenrun/herdDigit7"},           {"herdDigit8", "chickenrun/herdDigit8"},
          {"herdDigit9", "chickenrun/herdDigit9"}}},
        {"Particles/particles.TgWii",
         {{"spark", "particles/spark"},
          {"puff", "particles/puff"},
          {"atlas", "particles/atlas"},
          {"feather", "chickenrun/herdFeather"}}},
    };
    for (const auto& group : groups)
    {
        SCOPED_TRACE(group.mGroup);
        const std::string output = scratchInTextureGroupWriter("group.TgWii");
        std::string arguments = "group '" + output + "'";
        // The --texture options follow the list order. The herdFeather image goes into both
        // groups, under the name "herdFeather" in one and "feather" in the other.
        for (const sTexture& texture : group.mTextures)
            arguments += std::string(" --texture ") + texture.mName + "='" + disc + "source/textures/" +
                         texture.mImage + ".png:RGB5A3'";
        const sRun run = runToolInTextureGroupWriter(arguments + " --binary");
        ASSERT_EQ(run.mStatus, 0) << run.mErrors;
        // Both groups are written to the same scratch file, one after the other, and each must
        // equal its committed group under disc/Textures/.
        EXPECT_EQ(assettest::readFile(output), assettest::readFile(disc + "Textures/" + group.mGroup))
            << "run disc/source/textures/make_groups.sh and commit disc/Textures";
    }
}

} // namespace
