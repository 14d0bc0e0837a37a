// The herding game's frame through the graphics processor: chickens heading
// left and right, one dropping in with its shadow, over a white frame.

#include "entities/herding/chicken_run.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gx/gx.h"
#include "tests/entities/herding/herding_fixture.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/draw_fixture.h"
#include "tests/services/graphics/frame_2d.h"
#include "tests/support/threaded_tests.h"

namespace
{

using herdingtest::Chicken;
using Entity::cChickenRun;

class ChickenRunGoldenTest : public herdingtest::cHerdingTest
{
protected:
    ChickenRunGoldenTest()
    {
        startTestDisplay();
        // Without the display's vertical filter: the pixels show what was drawn.
        GXSetCopyFilter(GX_FALSE, display().mRenderMode.sample_pattern, GX_FALSE, display().mRenderMode.vfilter);
        draw().init();
        draw().mWii.setPrimitiveProjection(0.0f, -1.0f);

        const uint8_t white[4] = {255, 255, 255, 255};
        const uint8_t red[4] = {255, 0, 0, 255};
        const uint8_t blue[4] = {0, 0, 255, 255};
        const uint8_t green[4] = {0, 255, 0, 255};
        const uint8_t black[4] = {0, 0, 0, 255};
        mTextures.add("ref", 32, 32, white);
        // Left half red, right half blue.
        mTextures.add("walk01", 32, 32, red);
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 16; x < 32; ++x)
                mTextures.set(x, y, blue);
        mTextures.add("scared01", 32, 32, green);
        mTextures.add("shadow", 32, 32, black);
    }
    ~ChickenRunGoldenTest() override
    {
        draw().shutdown();
        stopTestDisplay();
    }

    static cHcDrawInterface& draw() { return cHcDrawInterface::mSingleInstance; }
    static cHcDisplayManager& display() { return cHcDisplayManager::mSingleInstance; }

    static void place(Chicken& c, float x, float y, float angle, uint8_t mode)
    {
        c.mX = x;
        c.mY = y;
        c.mAngle = angle;
        c.mMode = mode;
        c.mFrame = 1;
        c.mFear = 0.0f;
    }

    herdingtest::cTestTextures mTextures;
};

ENGINE_TEST_SUITE_STARTS_THREADS(ChickenRunGoldenTest);
// Must show: a chicken at field (100, 100) covers columns and rows 100 to
// 123; heading left its left half is red, heading right (mirrored) blue; a
// black shadow at alpha 0.4 over white reads 153.
TEST_F(ChickenRunGoldenTest, ChickensAndAShadowOverWhite)
{
    entitytest::run(mScript, "g_level.run.startNumChickens = 3");
    cChickenRun& run = make();
    ASSERT_EQ(run.getScaleX(), 0.75f);
    place(run.getChicken(0), 100.0f, 100.0f, static_cast<float>(-M_PI / 2), cChickenRun::kStanding);
    place(run.getChicken(1), 200.0f, 100.0f, static_cast<float>(M_PI / 2), cChickenRun::kStanding);
    Chicken& dropping = run.getChicken(2);
    place(dropping, 300.0f, 20.0f, 0.0f, cChickenRun::kDroppingIn);
    dropping.mTargetX = 300.0f;
    dropping.mTargetY = 200.0f;

    drawFrame2D(
        [&]
        {
            Graphics::renderQuad(cHcColour(1, 1, 1, 1), 0.0f);
            run.render();
        });
    const gxtest::sImage image = gxtest::capture(640, 448);

    // Heading left: the texture as it is.
    gxtest::expectColor(image, 101, 112, 255, 0, 0);
    gxtest::expectColor(image, 122, 112, 0, 0, 255);
    // Heading right: mirrored.
    gxtest::expectColor(image, 201, 112, 0, 0, 255);
    gxtest::expectColor(image, 222, 112, 255, 0, 0);
    // The first chicken's edges: columns and rows 100 to 123.
    for (uint32_t at : {100u, 123u})
    {
        gxtest::expectColor(image, at, 112, at == 100 ? 255 : 0, 0, at == 100 ? 0 : 255);
        gxtest::expectColor(image, 105, at, 255, 0, 0);
    }
    for (uint32_t at : {99u, 124u})
    {
        gxtest::expectColor(image, at, 112, 255, 255, 255);
        gxtest::expectColor(image, 105, at, 255, 255, 255);
    }
    // The dropping chicken in its scared frame, its shadow at the landing
    // point 12 px lower: screen (312, 224).
    gxtest::expectColor(image, 312, 32, 0, 255, 0);
    gxtest::expectColor(image, 312, 224, 153, 153, 153);
    gxtest::expectGolden(image, "chicken_run_frame");
}

} // namespace
