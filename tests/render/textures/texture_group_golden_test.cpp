// Sprites textured from a texture group that the asset tool writes from a
// PNG fixture at test time, drawn through the draw interface and compared
// with their golden image: the texels reach the screen as the image has them,
// through the direct and the colour-index (palette) paths, and through a mip
// chain drawn at its top level.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gx/gx_host.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/textures/texture.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/draw_fixture.h"
#include "tests/render/textures/texture_group_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/threaded_tests.h"
#include "tests/tools/tool_run.h"

namespace
{

std::vector<unsigned char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

class TextureGroupGoldenTest : public texture_files::TextureGroupTest
{
protected:
    void SetUp() override
    {
        TextureGroupTest::SetUp();
        startTestDisplay();
        mDraw = new cHcDrawInterface();
        mDraw->init();
        mDraw->mWii.setPrimitiveProjection(0.0f, -1.0f);
    }

    void TearDown() override
    {
        delete mDraw;
        stopTestDisplay();
        TextureGroupTest::TearDown();
    }

    static cHcDisplayManager& display() { return cHcDisplayManager::mSingleInstance; }

    // One frame as the frame loop draws it.
    template <typename tDraw> void drawFrame(tDraw&& content)
    {
        mDraw->beginScene();
        for (uint32_t pass = 0; pass < display().mPassCount; ++pass)
        {
            display().beginPass();
            mDraw->setSingleStageDefaultShader();
            mDraw->mWii.startDrawPrimitives();
            content();
            mDraw->mWii.endDrawPrimitives();
        }
        mDraw->endScene();
    }

    cHcDrawInterface* mDraw = nullptr;
};

ENGINE_TEST_SUITE_STARTS_THREADS(TextureGroupGoldenTest);
TEST_F(TextureGroupGoldenTest, SpritesFromAToolWrittenGroupMatchTheirGoldenImage)
{
    const std::string base = enginetest::testScratchFile("texture_group_golden");
    const std::string fixture = std::string(ENGINE_SOURCE_FILE(ENGINE_TEST_DATA_FOLDER)) + "/textures/quarters.png";
    const tooltest::sRun run = tooltest::runTool(
        ENGINE_BUILT_FILE(ASSET_TOOL_FILE),
        "group '" + base + ".TgWii' --texture Direct='" + fixture + "' --texture Indexed='" + fixture +
            ":C8' --texture Mipped='" + fixture + ":RGB5A3:3' --binary",
        base);
    ASSERT_EQ(run.mStatus, 0) << run.mErrors;
    writeFile("textures/Quarters.TgWii", readBytes(base + ".TgWii"));
    cHcTextureGroup* group = load("textures/Quarters");
    ASSERT_NE(group, nullptr);

    // The clear of a frame happens with the copy that ends the frame before.
    mDraw->mClearColour = cHcColour(0.5f, 0.5f, 0.5f, 1);
    drawFrame([] {});
    mDraw->submitScene();
    drawFrame(
        [&]
        {
            const char* names[] = {"direct", "INDEXED", "Mipped"};
            for (int i = 0; i < 3; ++i)
            {
                cHcTexture* texture = cHcTexture::find(cFxName<char>(names[i]));
                ASSERT_NE(texture, nullptr) << names[i];
                mDraw->setTexture(texture, 0);
                mDraw->drawPrimitive(
                    cHcSprite({8.0f + 72.0f * float(i), 8}, {64, 64}, cHcColour(1, 1, 1, 1), {0, 0}, {1, 1}),
                    0.0f);
            }
        });
    const gxtest::sImage image = gxtest::capture(232, 80);
    // Texel (6, 1) of each sprite, in the red quarter (230, 30, 30), whatever
    // the path it took; texel (14, 9) of the first, in the yellow one; and
    // the background.
    for (uint32_t x : {34u, 106u, 178u})
        gxtest::expectColor(image, x, 14, 230, 30, 30, 12);
    gxtest::expectColor(image, 66, 46, 250, 220, 40, 12);
    gxtest::expectColor(image, 228, 76, 128, 128, 128, 2);
    gxtest::expectGolden(image, "texture_group_sprites");
}

} // namespace
