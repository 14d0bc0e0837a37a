// The graphics interface's draws through the graphics processor stand-in:
// texture coordinates, clamped addressing and the rotated form's angle 0.

#include "services/graphics/lua_graphics_interface.h"

#include <gtest/gtest.h>

#include "platform/gx/gx.h"
#include "render/textures/texture.h"
#include "render/viewports/view_port.h"
#include "services/graphics/graphics_2d.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/draw_fixture.h"
#include "tests/render/quarter_texture.h"
#include "tests/render/textures/texture_group_files.h"
#include "tests/services/graphics/frame_2d.h"
#include "tests/support/threaded_tests.h"

namespace
{

// A 640 × 448 display and main view port, and the quarters texture (red,
// green / blue, white; 8 × 8 texels).
class GraphicsInterfaceTest : public texture_files::TextureGroupTest
{
protected:
    void SetUp() override
    {
        TextureGroupTest::SetUp();
        startTestDisplay();
        GXSetCopyFilter(GX_FALSE, display().mRenderMode.sample_pattern, GX_FALSE, display().mRenderMode.vfilter);
        draw().init();
        draw().mWii.setPrimitiveProjection(0.0f, -1.0f);
        mSavedView = gHcMainViewPort;
        gHcMainViewPort = &mView;
        texture_files::sTexture quarters;
        quarters.mName = "quarters";
        quarters.mWidth = 8;
        quarters.mHeight = 8;
        quarters.mTopSize = 256;
        uint8_t texels[256];
        fillQuarterTexture(texels);
        quarters.mPixels.assign(texels, texels + 256);
        writeFile("textures/quarters.TgWii", texture_files::xmlToBinary(texture_files::groupXml({quarters})));
        ASSERT_NE(Graphics::loadTexGroup("@app:textures/quarters", mHeap), nullptr);
    }

    void TearDown() override
    {
        gHcMainViewPort = mSavedView;
        draw().shutdown();
        stopTestDisplay();
        TextureGroupTest::TearDown();
    }

    static cHcDrawInterface& draw() { return cHcDrawInterface::mSingleInstance; }
    static cHcDisplayManager& display() { return cHcDisplayManager::mSingleInstance; }

    // Whether every stage addresses both axes by wrapping.
    static bool allStagesWrap()
    {
        for (const cHcDrawInterfaceWii::sStage& stage : draw().mWii.mStages)
        {
            if (stage.mAddressS != HC_TEXTURE_ADDR_MODE_WRAP || stage.mAddressT != HC_TEXTURE_ADDR_MODE_WRAP)
                return false;
        }
        return true;
    }

    cHcViewPort mView{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcViewPort* mSavedView = nullptr;
};

ENGINE_TEST_SUITE_STARTS_THREADS(GraphicsInterfaceTest);
TEST_F(GraphicsInterfaceTest, CoordinatesClampingAndTheUnturnedSpriteInOneFrame)
{
    int wrappedAfter = 0;
    drawFrame2D([&] {
        Graphics::cLuaGraphicsInterface graphics(Graphics::getViewportSize());
        // Each draw starts from mirrored addressing and must leave wrap.
        const auto drawn = [&](auto draw) {
            Graphics::setTextureWrapMode(HC_TEXTURE_ADDR_MODE_MIRROR);
            draw();
            wrappedAfter += allStagesWrap() ? 1 : 0;
        };
        drawn([&] { graphics.drawFullScreenRect("quarters", 2.0f, 2.0f); });
        drawn([&] { graphics.drawRectRotated("quarters", 400, 250, 64, 64, 0.5f, 0.5f, 0.0f); });
        drawn([&] { graphics.drawRectRotated("quarters", 500, 250, 64, 64, 0.5f, 0.5f, 0.01f); });
    });
    EXPECT_EQ(wrappedAfter, 3);
    const gxtest::sImage image = gxtest::capture(640, 448);
    // The full-screen rectangle: texture coordinates 0 to 2 over 640 × 448,
    // so the texture fills the top-left 320 × 224 (a quarter 160 × 112) and
    // its edge texels stretch over the rest; tiling would repeat red at
    // (400, 56) and (80, 300).
    gxtest::expectColor(image, 80, 56, 255, 0, 0, 12);
    gxtest::expectColor(image, 240, 56, 0, 255, 0, 12);
    gxtest::expectColor(image, 80, 168, 0, 0, 255, 12);
    gxtest::expectColor(image, 240, 168, 255, 255, 255, 12);
    gxtest::expectColor(image, 400, 56, 0, 255, 0, 12);
    gxtest::expectColor(image, 80, 300, 0, 0, 255, 12);
    gxtest::expectColor(image, 400, 200, 255, 255, 255, 12);
    // Angle 0 ignores u and v: the whole texture in quarters of 32 × 32.
    gxtest::expectColor(image, 416, 266, 255, 0, 0, 12);
    gxtest::expectColor(image, 448, 266, 0, 255, 0, 12);
    gxtest::expectColor(image, 416, 298, 0, 0, 255, 12);
    // Angle 0.01 keeps u = v = 0.5: the red quarter over the whole sprite.
    for (const auto& [x, y] : {std::pair{504u, 254u}, {532u, 282u}, {548u, 298u}})
        gxtest::expectColor(image, x, y, 255, 0, 0, 12);
    gxtest::expectGolden(image, "graphics_interface");
}

} // namespace
