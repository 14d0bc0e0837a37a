// A fixed camera over the disc's lit floor with distance fog, a marker and a
// circle from the line renderer, drawn through the graphics processor
// stand-in against a golden image; the marker's ends and one fogged floor
// pixel are first worked out by hand from the view port's projection and the
// stand-in's linear fog.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "entities/camera/camera.h"
#include "entities/effects/effect_fog.h"
#include "entities/factory.h"
#include "entities/lua/line_renderer.h"
#include "tests/entities/golden_fixture.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::run;

constexpr float kFogStart = 7.0f;
constexpr float kFogEnd = 25.0f;
constexpr int kFogColour[3] = {204, 217, 230}; // 0.8, 0.85, 0.9 of 255
constexpr float kMarker[2] = {0.25f, 0.1f};

class SceneEffectsGoldenTest : public entitytest::cGoldenTest
{
protected:
    void SetUp() override
    {
        cGoldenTest::SetUp();
        // Without the display copy's vertical filter a line one pixel thin
        // keeps its colour.
        const GXRenderModeObj& mode = cHcDisplayManager::mSingleInstance.mRenderMode;
        GXSetCopyFilter(GX_FALSE, mode.sample_pattern, GX_FALSE, mode.vfilter);
        ASSERT_TRUE(mAssets.init("Assets", 8 << 20));
        writeDiscFile("Models/floor.GeoWii", "disc/Models/floor.GeoWii");
        writeDiscFile("Models/floor.TgWii", "disc/Models/floor.TgWii");
        writeDiscFile("Scripts/Entity/Classes/game/class_linerenderer.lua",
                      "disc/Scripts/Entity/Classes/game/class_linerenderer.lua");
        // 2·atan(0.4), as the cube's golden: 320 pixels from the centre are
        // 0.4 units across per unit ahead.
        run(mScript, "g_cameras = { cam = { position = { x = 0, y = 0, z = -6 }, fov = 2 * math.atan(0.4), "
                     "nearClip = 0.5, farClip = 100 } }");
        Entity::cCamera::createFromLua(mCameraList, mScript, "g_cameras/cam", nullptr);
        run(mScript,
            "dofile('@app:Scripts/Entity/Classes/game/class_linerenderer.lua')\n"
            "g_level = { data = { creationOrder = { { name = 'lights' }, { name = 'fog' }, { name = 'floor' },"
            "    { name = 'lines' } } },\n"
            "  lights = { cppType = 'lightingInfo', maxLights = 2, lights = {\n"
            "    { enabled = true, type = 'lightAmbient', colour = { r = 0.35, g = 0.35, b = 0.35, a = 1 } },\n"
            "    { enabled = true, type = 'lightDirectional', direction = { x = -0.4, y = -1, z = 0.3 },\n"
            "      diffuse = { r = 1, g = 1, b = 1, a = 1 } } } },\n"
            "  fog = { cppType = 'effectFog', writeToCppFrequency = 1, isActive = true, startDistance = " +
                std::to_string(kFogStart) + ", endDistance = " + std::to_string(kFogEnd) +
                ", colour = { r = 0.8, g = 0.85, b = 0.9, a = 1 } },\n"
                "  floor = { cppType = 'basicModel', model = '@app:Models/floor' },\n"
                "  lines = LineRenderer:new({ cameraToUseEntityOwner = 'g_cameras' }),\n"
                "}");
        Entity::sFactoryData data;
        data.mLevel = &mContext;
        Entity::luaFactory_createAllEntitiesInTable(mLevel, mScript, "g_level", &data);
        Entity::cIterator it(mLevel);
        while (it.next())
            (*it)->loadAssets(mAssets);
        // One update, as the level runs its entities before it draws them.
        Entity::cIterator update(mLevel);
        while (update.next())
            (*update)->update(0.0f, 0.0f);
        // The camera the lines go through is the scene's own.
        run(mScript, "g_cameras.cursorCamera = g_cameras.cam");
        Entity::cCamera::createFromLua(mCameraList, mScript, "g_cameras/cursorCamera", nullptr);
    }
    void TearDown() override
    {
        cGoldenTest::TearDown();
        mAssets.shutdown();
    }

    cFxMemoryHeapPassThru mAssets;
};

ENGINE_TEST_SUITE_STARTS_THREADS(SceneEffectsGoldenTest);
TEST_F(SceneEffectsGoldenTest, AFoggedFloorUnderAMarkerAndACircle)
{
    auto* lines = dynamic_cast<Entity::cLuaLineRenderer*>(mLevel.contains("lines"));
    ASSERT_NE(lines, nullptr);
    // Off the screen's centre lines, so that no line runs along a pixel edge.
    lines->addMarker(kMarker[0], kMarker[1], 0, 2);
    lines->addCircle(kMarker[0], -0.5f, 0, 2, 450, 0, 0);
    auto* fog = dynamic_cast<Entity::cEffectFog*>(mLevel.contains("fog"));
    ASSERT_NE(fog, nullptr);

    const gxtest::sImage image = drawFrame();

    // The marker's right end, (x + 1, y, 0), 6 units ahead: Hs·(x + 1)/6
    // right of the centre, Vs·y/6 above it; its top end, (x, y + 1, 0),
    // likewise. The end pixels are white (fog starts at 7); a pixel past
    // each end is not.
    const auto column = [&](float x) { return 320.0f + mView.mHorizontalScale * x / 6.0f; };
    const auto row = [&](float y) { return 224.0f - mView.mVerticalScale * y / 6.0f; };
    const uint32_t rightX = uint32_t(column(kMarker[0] + 1.0f)), rightY = uint32_t(row(kMarker[1]));
    const uint32_t topX = uint32_t(column(kMarker[0])), topY = uint32_t(row(kMarker[1] + 1.0f));
    gxtest::expectColor(image, rightX, rightY, 255, 255, 255, 3);
    gxtest::expectColor(image, topX, topY + 1, 255, 255, 255, 3);
    EXPECT_LT(image.at(rightX + 2, rightY)[0], 128);
    EXPECT_LT(image.at(topX, topY - 2)[0], 128);

    // A floor pixel (top at y = -1) 13 units ahead, left of the marker: the
    // row whose centre sees the floor at that depth.
    const uint32_t floorX = 200;
    const uint32_t floorY = uint32_t(224.0f + mView.mVerticalScale / 13.0f);
    const float depth = mView.mVerticalScale / (float(floorY) + 0.5f - 224.0f);
    const int k = int((depth - kFogStart) / (kFogEnd + 0.0001f - kFogStart) * 256.0f);
    ASSERT_GT(k, 0);
    ASSERT_LT(k, 256);
    uint8_t fogged[3];
    for (int i = 0; i < 3; ++i)
        fogged[i] = image.at(floorX, floorY)[i];

    gxtest::expectGolden(image, "scene_effects_fog_lines");

    // The same frame without fog: the lit texel, then the formula.
    run(mScript, "g_level.fog.isActive = false");
    fog->update(0, 0);
    const gxtest::sImage clear = drawFrame();
    for (int i = 0; i < 3; ++i)
    {
        const int expected = (clear.at(floorX, floorY)[i] * (256 - k) + kFogColour[i] * k + 128) >> 8;
        EXPECT_NEAR(fogged[i], expected, 2) << "channel " << i << ", k " << k;
    }
    EXPECT_NE(clear.at(floorX, floorY)[0], fogged[0]);
}

} // namespace
