// The camera component: its matrix from Euler angles and from lookAt, the
// projection, what apply hands the main view port, and screen rays.

#include "entities/camera/comp_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entities/camera/screen_ray.h"
#include "render/viewports/view_port.h"
#include "services/debug/debug_menu.h"
#include "tests/entities/entity_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using Entity::cCompCamera;
using entitytest::expectRow;
using entitytest::kHalfPi;

// A 640 × 448 main view port of target aspect 1 for the test's length.
class CameraTest : public ::testing::Test
{
protected:
    // Runs before each test: heaps are given first, then the global main view port is swapped for
    // mView, so apply, the projection's aspect and screen rays all read this fixture's 640 × 448
    // port.
    void SetUp() override
    {
        entitytest::giveHeaps();
        mSaved = gHcMainViewPort;
        gHcMainViewPort = &mView;
    }
    // Puts the saved view port back and resets every camera global except mDebugFolder, so manual
    // multipliers set by one test do not reach the next while the folder index carries over.
    void TearDown() override
    {
        gHcMainViewPort = mSaved;
        Entity::gCamera() = Entity::sCameraGlobals{Entity::gCamera().mDebugFolder};
    }

    cHcViewPort mView{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcViewPort* mSaved = nullptr;
};

ENGINE_TEST_SUITE_STARTS_THREADS(CameraTest);
TEST_F(CameraTest, RotationZeroGivesTheIdentityAndThePosition)
{
    // With zero rotation, rows 0 to 2 stay the unit axes and row 3 carries the position with w =
    // 1, so translation lives in the last row.
    const cCompCamera camera(cFxVector4(1, 2, 3, 1), cFxVector4(), 1.0f, 1.0f, 100.0f);
    expectRow(camera.getMatrix(), 0, 1, 0, 0, 0);
    expectRow(camera.getMatrix(), 1, 0, 1, 0, 0);
    expectRow(camera.getMatrix(), 2, 0, 0, 1, 0);
    expectRow(camera.getMatrix(), 3, 1, 2, 3, 1);
}

TEST_F(CameraTest, YawTurnsTowardsXAndPitchTiltsDown)
{
    cCompCamera camera;
    // A yaw of half pi turns forward (row 2) to +x. A pitch of half pi alone turns it to (0, -1,
    // 0), so positive pitch looks down.
    camera.setRotation(cFxVector4(0, kHalfPi, 0, 0));
    expectRow(camera.getMatrix(), 2, 1, 0, 0, 0);
    camera.setRotation(cFxVector4(kHalfPi, 0, 0, 0));
    expectRow(camera.getMatrix(), 2, 0, -1, 0, 0);
    // Forward is (cos p sin y, -sin p, cos p cos y).
    camera.setRotation(cFxVector4(0.3f, 0.7f, 0.2f, 0));
    expectRow(camera.getMatrix(), 2, std::cos(0.3f) * std::sin(0.7f), -std::sin(0.3f),
              std::cos(0.3f) * std::cos(0.7f), 0);
}

TEST_F(CameraTest, LookAtBuildsTheBasisAndAZeroOneAtItsOwnPosition)
{
    cCompCamera camera;
    // Looking from the origin at (0, 0, 10) with +y up rebuilds the identity basis, and the
    // position row stays (0, 0, 0, 1).
    camera.lookAt(cFxVector4(0, 0, 10, 1), cFxVector4(0, 1, 0, 0));
    expectRow(camera.getMatrix(), 0, 1, 0, 0, 0);
    expectRow(camera.getMatrix(), 1, 0, 1, 0, 0);
    expectRow(camera.getMatrix(), 2, 0, 0, 1, 0);
    expectRow(camera.getMatrix(), 3, 0, 0, 0, 1);

    camera.setPosition(cFxVector4(4, 5, 6, 1));
    // Looking at its own position leaves no direction to build from, so rows 0 to 2 come out all
    // zero while row 3 keeps (4, 5, 6, 1).
    camera.lookAt(cFxVector4(4, 5, 6, 1), cFxVector4(0, 1, 0, 0));
    for (int row = 0; row < 3; ++row)
        expectRow(camera.getMatrix(), row, 0, 0, 0, 0);
    expectRow(camera.getMatrix(), 3, 4, 5, 6, 1);
    // A later rotation rebuilds from the stored angles.
    camera.setRotation(cFxVector4());
    expectRow(camera.getMatrix(), 2, 0, 0, 1, 0);
}

TEST_F(CameraTest, TheProjectionOfNearOneFarOneHundredAndOne)
{
    const cCompCamera camera(cFxVector4(), cFxVector4(), kHalfPi, 1.0f, 101.0f);
    cFxMatrix4x4 p;
    camera.generateWorldToProjectionMatrix(p);
    // With m[11] = 1 and m[15] = 0, view z goes into w. At view z = 1 the depth is 1 × 104.02 −
    // 103.02 = 1, over w = 1.
    EXPECT_NEAR(p.m[10], 104.02f, 1e-4f);
    EXPECT_NEAR(p.m[14], -103.02f, 1e-4f);
    EXPECT_EQ(p.m[11], 1.0f);
    EXPECT_EQ(p.m[15], 0.0f);
    // A field of view of half pi gives an x scale of 1, and y is scaled by the port's width over
    // height, 640 / 448.
    EXPECT_NEAR(p.m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(p.m[5], 640.0f / 448.0f, 1e-6f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13})
        EXPECT_EQ(p.m[i], 0.0f) << i;
}

TEST_F(CameraTest, ApplyHandsTheViewPortTheCameraWithTheManualMultipliers)
{
    const cCompCamera camera(cFxVector4(0, 0, 10, 1), cFxVector4(), 0.8f, 0.5f, 300.0f);
    // The camera at z = 10 reaches the view port as translation m[14] = 10, with its fov and clip
    // planes as given.
    camera.apply();
    EXPECT_EQ(mView.mCameraMatrix.m[14], 10.0f);
    EXPECT_EQ(mView.mFieldOfView, 0.8f);
    EXPECT_EQ(mView.mNearClip, 0.5f);
    EXPECT_EQ(mView.mFarClip, 300.0f);
    // Applied by force: the view transform is the inverse at once.
    EXPECT_EQ(mView.getUpdateCount(), 1u);
    EXPECT_EQ(mView.mWorldToView.m[14], -10.0f);

    // With manual multipliers on, only what is handed over changes: z 10 × 0.5 = 5 and fov 0.8 × 2
    // = 1.6. The camera's own position and fov stay 10 and 0.8.
    Entity::gCamera().mUseManualMultipliers = true;
    Entity::gCamera().mFovMultiplier = 2.0f;
    Entity::gCamera().mTransZMultiplier = 0.5f;
    camera.apply();
    EXPECT_EQ(mView.mCameraMatrix.m[14], 5.0f);
    EXPECT_FLOAT_EQ(mView.mFieldOfView, 1.6f);
    EXPECT_EQ(mView.getUpdateCount(), 2u);
    EXPECT_EQ(camera.getPosition().z, 10.0f);
    EXPECT_EQ(camera.getFov(), 0.8f);

    // The debug folder goes under the rendering page, which this game
    // registers disabled: nothing is added.
    for (const Debug::cItem* item : Debug::getData().mItems)
        EXPECT_FALSE(item != nullptr && item->getName() == cFxString<char16_t>(u"FOV"));
    // No folder was made, so mDebugFolder keeps -1.
    EXPECT_EQ(Entity::gCamera().mDebugFolder, -1);
}

TEST_F(CameraTest, TheRayThroughTheViewsCentreRunsAlongTheForwardAxis)
{
    // Yaw half pi points forward along +x, and the near clip 2 and far clip 50 place the two
    // points at x = 1 + 2 = 3 and x = 1 + 50 = 51.
    cCompCamera camera(cFxVector4(1, 2, 3, 1), cFxVector4(0, kHalfPi, 0, 0), 1.0f, 2.0f, 50.0f);
    cFxVector4 nearPoint;
    cFxVector4 farPoint;
    Graphics::createScreenRay(cFxVector2(320, 224), camera, nearPoint, farPoint);
    // d = (0, 0, 1, 1): the points lie on forward = +x, near and far away.
    EXPECT_NEAR(nearPoint.x, 3.0f, 1e-5f);
    EXPECT_NEAR(nearPoint.y, 2.0f, 1e-5f);
    EXPECT_NEAR(nearPoint.z, 3.0f, 1e-5f);
    EXPECT_NEAR(farPoint.x, 51.0f, 1e-4f);
    // The direction of the same centre ray is the unit forward axis, +x.
    const cFxVector4 direction = Graphics::getScreenRayDirection(cFxVector2(320, 224), camera);
    EXPECT_NEAR(direction.x, 1.0f, 1e-6f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-6f);

    // The top-left pixel: d = (-1 / P[0][0], 1 / P[1][1], 1, 1).
    const cCompCamera straight(cFxVector4(), cFxVector4(), kHalfPi, 1.0f, 10.0f);
    // At this fov P[0][0] = 1 and P[1][1] = 640 / 448, so the top-left pixel's point at near clip
    // 1 is (-1, 448 / 640, 1).
    Graphics::createScreenRay(cFxVector2(0, 0), straight, nearPoint, farPoint);
    EXPECT_NEAR(nearPoint.x, -1.0f, 1e-5f);
    EXPECT_NEAR(nearPoint.y, 448.0f / 640.0f, 1e-5f);
    EXPECT_NEAR(nearPoint.z, 1.0f, 1e-6f);
}

} // namespace
