// Ray picking and the screen transforms through a camera of "g_cameras".

#include <gtest/gtest.h>

#include <cmath>

#include "entities/camera/camera.h"
#include "entities/camera/comp_camera.h"
#include "render/display/display_manager.h"
#include "scriptapi/picking.h"
#include "tests/scriptapi/script_api_test_support.h"

namespace
{

using scriptapitest::cScriptApiTest;

// Counts level lookups through the hooks, so a test can see whether pick reached the level.
int gLevelLookups = 0;

Entity::iLevelContext* countingLevelOf(Level::cNewLevel& level)
{
    ++gLevelLookups;
    return scriptapitest::levelOf(level);
}

// Only the level lookup is given; every other hook is null.
const Lua::sGameHooks kCountingHooks{countingLevelOf, nullptr, nullptr, nullptr, nullptr, nullptr};

class PickingTest : public cScriptApiTest
{
protected:
    void SetUp() override
    {
        cScriptApiTest::SetUp();
        Lua::setGameHooks(&kCountingHooks);
        gLevelLookups = 0;
        mSavedDisplay = cHcDisplayManager::mSingleInstance;
        // A 640 × 448 display at aspect 4/3; TearDown puts back these three fields only.
        cHcDisplayManager::mSingleInstance.mWidth = 640;
        cHcDisplayManager::mSingleInstance.mHeight = 448;
        cHcDisplayManager::mSingleInstance.mAspect = 4.0f / 3.0f;
        fillLevelContext();
        run("g_cameras = { cam = {} }");
        // The camera goes into g_cameras under the path, so scripts reach it as 'cam'.
        mCamera = Entity::iEntity::create<Entity::cCamera>(nullptr, mLevel.mCameras,
                                                           cFxString<char16_t>(u"g_cameras/cam"), mScript);
        // At (0, 0, -10) looking along +z, a quarter turn wide.
        Entity::cCompCamera& camera = mCamera->getCompCamera();
        camera.setPosition(cFxVector4(0.0f, 0.0f, -10.0f, 1.0f));
        camera.updateMatrix();
        camera.setFov(1.5707964f);
        camera.setNearClip(1.0f);
        camera.setFarClip(100.0f);
    }
    void TearDown() override
    {
        cHcDisplayManager::mSingleInstance.mWidth = mSavedDisplay.mWidth;
        cHcDisplayManager::mSingleInstance.mHeight = mSavedDisplay.mHeight;
        cHcDisplayManager::mSingleInstance.mAspect = mSavedDisplay.mAspect;
        cScriptApiTest::TearDown();
    }

    // Copies just width, height and aspect from the display, so saving and restoring touches no
    // other display state.
    struct sDisplay
    {
        sDisplay& operator=(const cHcDisplayManager& display)
        {
            mWidth = display.mWidth;
            mHeight = display.mHeight;
            mAspect = display.mAspect;
            return *this;
        }
        decltype(cHcDisplayManager::mWidth) mWidth;
        decltype(cHcDisplayManager::mHeight) mHeight;
        float mAspect;
    } mSavedDisplay;
    Entity::cCamera* mCamera = nullptr;
};

ENGINE_TEST_SUITE_STARTS_THREADS(PickingTest);
TEST_F(PickingTest, TheProjectionScalesYByTheAspectOfTheView)
{
    cFxMatrix4x4 projection;
    Geometry::createProjection(mCamera->getCompCamera(), projection);
    EXPECT_NEAR(projection.m[0], 1.0f, 1e-6f);
    // 1.9047619 is (4/3) × (640 / 448), the aspect times the view's width over height; m[0] is 1
    // for a quarter-turn field of view.
    EXPECT_NEAR(projection.m[5], 1.9047619f, 1e-6f);
    EXPECT_EQ(projection.m[11], 1.0f);
}

TEST_F(PickingTest, AMissWritesNoCollisionAndZeroVectorsAndLengthZeroLooksAtNothing)
{
    // Without pickLength the pick looks up no level, yet it still writes collision false and
    // zeroes the preset intersection point and normal.
    run("q = { pickFrom = { x = 0, y = 0, z = -10 }, pickDir = { x = 0, y = 0, z = 1 },\n"
        "      entityToPickName = 'nothing', intersectionPoint = { x = 5, y = 5, z = 5 } }\n"
        "Lua.pick('q')");
    EXPECT_EQ(gLevelLookups, 0);
    EXPECT_EQ(eval("q.collision"), "false");
    EXPECT_EQ(eval("q.intersectionPoint.x .. q.intersectionPoint.y .. q.intersectionPoint.z"), "000");
    EXPECT_EQ(eval("q.intersectionNormal.x .. q.intersectionNormal.y .. q.intersectionNormal.z"), "000");
    // With a length the level is looked up once, and a miss sets collision back to false.
    run("q.pickLength = 100 q.collision = true Lua.pick('q')");
    EXPECT_EQ(gLevelLookups, 1);
    EXPECT_EQ(eval("q.collision"), "false");
}

TEST_F(PickingTest, ScreenPositionsOfWorldPointsAndBack)
{
    // Ahead on the forward axis: the middle of the view.
    EXPECT_EQ(eval("table.concat({Lua.screenPosFromXYZ('cam', 0, 0, 5)}, ' ', 1, 2)"), "320 224");
    // The point at z = 5 is 15 units ahead of the camera at z = −10, so the third value is 15.
    EXPECT_NEAR(number("select(3, Lua.screenPosFromXYZ('cam', 0, 0, 5))"), 15.0f, 1e-4f);
    // Through the middle at depth 10: ten units ahead of the camera.
    EXPECT_EQ(eval("table.concat({Lua.screenPosToWorldCamPos('cam', 320, 224, 10)}, ' ')"), "0 0 0");
    // A missing camera leaves the in-out values as passed.
    EXPECT_EQ(eval("table.concat({Lua.screenPosToWorldCamPos('none', 320, 224, 10, 1, 2, 3)}, ' ')"), "1 2 3");
    EXPECT_EQ(eval("table.concat({Lua.screenPosFromXYZ('none', 0, 0, 5, 4, 5, 6, 7)}, ' ')"), "4 5 6 7");
    // Far equal to near: no depth range.
    mCamera->getCompCamera().setFarClip(1.0f);
    // With far equal to near the fourth value comes out as 0.
    EXPECT_EQ(eval("select(4, Lua.screenPosFromXYZ('cam', 0, 0, 5))"), "0");
}

} // namespace
