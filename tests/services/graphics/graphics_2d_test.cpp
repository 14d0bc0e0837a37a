// The 2D drawing services: the scissor rectangle, the fade interpolator, the
// game's vertex record, and quads drawn through the graphics processor and
// compared with their golden images.

#include "services/graphics/graphics_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gx/gx.h"
#include "platform/sc/sc.h"
#include "render/geometry/vertex_type.h"
#include "render/textures/texture.h"
#include "render/viewports/view_port.h"
#include "services/graphics/interpolater.h"
#include "services/graphics/vertex.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/draw_fixture.h"
#include "tests/render/quarter_texture.h"
#include "tests/render/textures/texture_group_files.h"
#include "tests/services/graphics/frame_2d.h"
#include "tests/support/threaded_tests.h"

namespace
{

TEST(ScissorTest, CornersAreClampedToTheProcessorsRange)
{
    const struct
    {
        Graphics::sRect in;
        Graphics::sRect out;
    } cases[] = {
        {{-10, -10, 3000, 3000}, {0, 0, 2047, 2047}},      {{16, 32, 100, 50}, {16, 32, 100, 50}},
        {{2000, 0, 100, 10}, {2000, 0, 47, 10}},           {{50, 50, -80, 10}, {50, 50, 0, 10}},
        {{0x7FFFFFF0, 0, 0x7FFFFFF0, 1}, {2047, 0, 0, 1}},
    };
    for (const auto& c : cases)
    {
        Graphics::setScissorSize(c.in);
        const Graphics::sRect got = Graphics::getScissorSize();
        EXPECT_EQ(got.x, c.out.x) << c.in.x << "," << c.in.width;
        EXPECT_EQ(got.y, c.out.y);
        EXPECT_EQ(got.width, c.out.width) << c.in.x << "," << c.in.width;
        EXPECT_EQ(got.height, c.out.height);
    }
    EXPECT_EQ(Graphics::clamp(-1, 0, 5), 0);
    EXPECT_EQ(Graphics::clamp(6, 0, 5), 5);
    EXPECT_EQ(Graphics::clamp(3, 0, 5), 3);
}

TEST(InterpolaterTest, AForwardFadeStopsAtItsEndAndDoesNotStartAgainThere)
{
    Graphics::cInterpolater fade(0.0f, 10.0f, 1.0f);
    EXPECT_TRUE(fade.isAtBegin());
    fade.startFade(true);
    for (int i = 0; i < 3; ++i)
        fade.update(0.4f);
    EXPECT_EQ(fade.getTime(), 1.0f);
    EXPECT_EQ(fade.getDirection(), 0);
    EXPECT_TRUE(fade.isAtEnd());
    EXPECT_EQ(fade.getFade(), 10.0f);
    fade.startFade(true);
    EXPECT_EQ(fade.getDirection(), 0);

    fade.startFade(false);
    fade.update(0.25f);
    EXPECT_EQ(fade.getDirection(), -1);
    EXPECT_FLOAT_EQ(fade.getFade(), 7.5f);
    fade.update(2.0f);
    EXPECT_TRUE(fade.isAtBegin());
    EXPECT_EQ(fade.getDirection(), 0);

    fade.reset(false);
    EXPECT_TRUE(fade.isAtEnd());
    fade.reset(true);
    EXPECT_TRUE(fade.isAtBegin());
    EXPECT_EQ(Graphics::cInterpolater(2.0f, 4.0f, 0.0f).getFade(), 4.0f) << "no 0 / 0";
}

TEST(VertexTest, TheColourLiesAsAlphaBlueGreenRedBytesAtOffset24)
{
    const cVertex vertex(cFxVector4(1, 2, 3, 9), cFxVector4(0, 1, 0, 0), cFxVector4(1.0f, 0.5f, 0.25f, 1.0f),
                         cFxVector2(0.5f, 0.25f), cFxVector2(1, 2));
    unsigned char bytes[sizeof(cVertex)];
    std::memcpy(bytes, &vertex, sizeof bytes);
    EXPECT_EQ(bytes[24], 0xFF);
    EXPECT_EQ(bytes[25], 0x3F);
    EXPECT_EQ(bytes[26], 0x7F);
    EXPECT_EQ(bytes[27], 0xFF);
    float position[3];
    std::memcpy(position, bytes, sizeof position);
    EXPECT_EQ(position[2], 3.0f);
    float uv1[2];
    std::memcpy(uv1, bytes + 36, sizeof uv1);
    EXPECT_EQ(uv1[1], 2.0f);
    EXPECT_EQ(cVertex::getVertexType().mFormatFlags, 0x3111u);
    EXPECT_EQ(cVertex::getVertexType().calcSingleVertexSize(), 44u);
}

TEST(WideScreenTest, FollowsTheConsolesAspectSetting)
{
    sSCHostSettings settings;
    settings.mAspectRatio = 1;
    SCHostSetSettings(settings);
    EXPECT_TRUE(Graphics::isWideScreen());
    SCHostSetSettings(sSCHostSettings());
    EXPECT_FALSE(Graphics::isWideScreen());
}

// The program's draw interface over a fresh 640 × 448 display, a main view
// port of that size, and the quarters texture (red, green / blue, white) of
// 8 × 8 texels loaded from a group on the test disc.
class QuadGoldenTest : public texture_files::TextureGroupTest
{
protected:
    void SetUp() override
    {
        TextureGroupTest::SetUp();
        startTestDisplay();
        // Without the display's vertical filter, which would blend each
        // line with its neighbours: the pixels show what was drawn.
        GXSetCopyFilter(GX_FALSE, display().mRenderMode.sample_pattern, GX_FALSE,
                        display().mRenderMode.vfilter);
        draw().init();
        draw().mWii.setPrimitiveProjection(0.0f, -1.0f);
        mSavedView = gHcMainViewPort;
        gHcMainViewPort = &mView;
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

    void loadQuarters()
    {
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

    template <typename tDraw> void drawFrame(tDraw&& content) { drawFrame2D(content); }

    cHcViewPort mView{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcViewPort* mSavedView = nullptr;
};

ENGINE_TEST_SUITE_STARTS_THREADS(QuadGoldenTest);
TEST_F(QuadGoldenTest, ARedRectangleCoversExactlyItsPixels)
{
    drawFrame(
        []
        {
            Graphics::renderQuad(cHcPrimCoord{10.0f, 20.0f}, cHcPrimCoord{30.0f, 40.0f},
                                 cHcColour(1, 0, 0, 1), 0.0f);
        });
    const gxtest::sImage image = gxtest::capture(64, 80);
    // Inside: the corners' pixels x 10 and 39, y 20 and 59.
    for (uint32_t x : {10u, 39u})
        for (uint32_t y : {20u, 59u})
            gxtest::expectColor(image, x, y, 255, 0, 0, 1);
    // Outside, one pixel beyond each edge.
    const uint32_t outside[][2] = {{9, 30}, {40, 30}, {20, 19}, {20, 60}};
    for (const auto& p : outside)
        gxtest::expectColor(image, p[0], p[1], 128, 128, 128, 1);
    gxtest::expectGolden(image, "red_rectangle_2d");
}

TEST_F(QuadGoldenTest, ATexturedQuadRotatedByAQuarterTurnOfPi)
{
    loadQuarters();
    drawFrame(
        []
        {
            Graphics::renderRotatedQuad(cHcPrimCoord{64.0f, 64.0f}, cHcPrimCoord{0.5f, 0.5f},
                                        cHcPrimCoord{0, 0}, cHcPrimCoord{1, 1}, cHcPrimCoord{8, 8},
                                        static_cast<float>(M_PI / 4.0), cFxName<char>("quarters"),
                                        cHcColour(1, 1, 1, 1), 0.0f);
        });
    const gxtest::sImage image = gxtest::capture(128, 128);
    // The 64 × 64 sprite turns clockwise on the screen (y down) about its
    // centre (64, 64): each quarter's centre, 22.6 pixels from it, moves a
    // quarter of the way round.
    gxtest::expectColor(image, 64, 42, 255, 0, 0, 12);     // top left, red: now above
    gxtest::expectColor(image, 86, 64, 0, 255, 0, 12);     // top right, green: now right
    gxtest::expectColor(image, 42, 64, 0, 0, 255, 12);     // bottom left, blue: now left
    gxtest::expectColor(image, 64, 86, 255, 255, 255, 12); // bottom right, white: now below
    // |dx| + |dy| > 45: beyond the turned square's edge.
    gxtest::expectColor(image, 34, 34, 128, 128, 128, 1);
    gxtest::expectColor(image, 100, 96, 128, 128, 128, 1);
    // Addressing goes back to wrap on every stage after the draw.
    for (const cHcDrawInterfaceWii::sStage& stage : draw().mWii.mStages)
        EXPECT_EQ(stage.mAddressS, HC_TEXTURE_ADDR_MODE_WRAP);
    gxtest::expectGolden(image, "rotated_quad_2d");
}

// The quarters drawn first stay in the graphics processor's texture map: a
// textured form that went on without a texture of its own would show them
// again (the boot's pointer drew the splash screen so).
TEST_F(QuadGoldenTest, TexturedQuadsWithoutTheirTextureDrawNothing)
{
    loadQuarters();
    static const cHcColour white(1, 1, 1, 1);
    static const cFxName<char> missing("missing");
    const struct
    {
        const char* form;
        void (*draw)();
    } forms[] = {
        {"centred, by name", [] { Graphics::renderQuad(missing, white, 0.0f); }},
        {"by name",
         [] {
             Graphics::renderQuad(cHcPrimCoord{16, 16}, cHcPrimCoord{40, 40}, missing, white, 0.0f);
         }},
        {"by name, to uv1",
         [] {
             Graphics::renderQuad(cHcPrimCoord{16, 16}, cHcPrimCoord{40, 40}, missing, white, cHcUV{1, 1},
                                  0.0f);
         }},
        {"by name, uv0 to uv1",
         []
         {
             Graphics::renderQuad(cHcPrimCoord{16, 16}, cHcPrimCoord{40, 40}, missing, white, cHcUV{0, 0},
                                  cHcUV{1, 1}, 0.0f);
         }},
        {"rotated, by name",
         []
         {
             Graphics::renderRotatedQuad(cHcPrimCoord{36, 36}, cHcPrimCoord{0.5f, 0.5f}, cHcPrimCoord{0, 0},
                                         cHcPrimCoord{1, 1}, cHcPrimCoord{4, 4}, 0.5f, missing, white, 0.0f);
         }},
        {"rotated, null texture",
         [] {
             Graphics::renderRotatedQuad(cHcPrimCoord{36, 36}, cHcPrimCoord{40, 40}, 0.5f, nullptr, 0.0f);
         }},
        {"rotated, null texture, to (u, v)",
         []
         {
             Graphics::renderRotatedQuad(cHcPrimCoord{36, 36}, cHcPrimCoord{40, 40}, 0.5f, nullptr, 1.0f,
                                         1.0f, white, 0.0f);
         }},
    };
    for (const auto& form : forms)
    {
        size_t calls = 0;
        drawFrame(
            [&]
            {
                Graphics::renderQuad(cHcPrimCoord{600, 0}, cHcPrimCoord{8, 8}, cFxName<char>("quarters"),
                                     white, 0.0f);
                draw().startRecording();
                form.draw();
                calls += draw().getRecords().size();
                draw().stopRecording();
            });
        EXPECT_EQ(calls, 0u) << form.form;
        const gxtest::sImage image = gxtest::capture(640, 448);
        // Grey everywhere but the quarters' corner.
        int drawn = 0;
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < (y < 8 ? 600u : image.width); ++x)
                for (int channel = 0; channel < 3; ++channel)
                    drawn += std::abs(image.at(x, y)[channel] - 128) > 1 ? 1 : 0;
        EXPECT_EQ(drawn, 0) << form.form;
    }
}

TEST_F(QuadGoldenTest, TheViewPortsSizeAndAspect)
{
    EXPECT_EQ(Graphics::getViewportSize().x, 640.0f);
    EXPECT_EQ(Graphics::getViewportSize().y, 448.0f);
    EXPECT_EQ(Graphics::getTargetAspect(), 1.0f);
    EXPECT_EQ(&Graphics::getDrawInterface(), &cHcDrawInterface::mSingleInstance);
}

} // namespace
