// The camera entities and the points of interest: the table's keys, the
// look-at point, inactive cameras, the automatic camera's framing.

#include "entities/camera/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entities/factory.h"
#include "entities/level_context.h"
#include "foundation/debug/debug_stream.h"
#include "render/viewports/view_port.h"
#include "services/debug/debug_menu.h"
#include "tests/entities/models/model_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::eval;
using entitytest::expectRow;
using entitytest::kHalfPi;
using entitytest::run;

// A level context with a single entity list, the fixture's, as both list 0 and the main list, and
// no lighting manager. Through it the automatic camera finds the points of interest.
class cMainListLevel : public Entity::iLevelContext
{
public:
    explicit cMainListLevel(Entity::iEntityOwner& list) : mList(list) {}
    void SetLightingMngrEnt(Entity::cLightingInfo*) override {}
    Entity::cLightingInfo* getLightingMngrEnt() const override { return nullptr; }
    int getNumOfEntityLists() const override { return 1; }
    // Any index other than 0 gives no list.
    Entity::iEntityOwner* getEntityOwner(int i) const override { return i == 0 ? &mList : nullptr; }
    Entity::iEntityOwner* getMainEntityListOwner() const override { return &mList; }

private:
    Entity::iEntityOwner& mList;
};

// Puts its own viewport in place of the global main viewport, so render() writes there, and
// restores the old one when the test ends.
class CameraEntityTest : public modelentitytest::cModelEntityTest
{
protected:
    CameraEntityTest()
    {
        mSaved = gHcMainViewPort;
        gHcMainViewPort = &mView;
    }
    ~CameraEntityTest() override { gHcMainViewPort = mSaved; }

    // "g_level or {}" keeps any points already defined. The camera is always named cam and is made
    // without factory data.
    Entity::cCamera* camera(const std::string& keys)
    {
        run(mScript, "g_level = g_level or {} g_level.cam = { " + keys + " }");
        return static_cast<Entity::cCamera*>(
            Entity::cCamera::createFromLua(mLevel, mScript, "g_level/cam", nullptr));
    }
    Entity::cPointOfInterest* point(const std::string& name, float x, float priority,
                                    const std::string& keys = "")
    {
        // The point has the model box1, lies on the x axis and has the given priority; extra keys
        // are appended to its table.
        run(mScript, "g_level = g_level or {} g_level." + name + " = { model = 'box1', priority = " +
                         std::to_string(priority) + ", position = { x = " + std::to_string(x) +
                         ", y = 0, z = 0 }, " + keys + " }");
        return static_cast<Entity::cPointOfInterest*>(
            Entity::cPointOfInterest::createFromLua(mLevel, mScript, ("g_level/" + name).c_str(), nullptr));
    }
    // Without the level context in the factory data, the automatic camera would have no list in
    // which to find points.
    Entity::cCameraAuto* autoCamera()
    {
        run(mScript, "g_level = g_level or {} g_level.auto = { cameraDistance = 5 }");
        Entity::sFactoryData data;
        data.mLevel = &mContext;
        return static_cast<Entity::cCameraAuto*>(
            Entity::cCameraAuto::createFromLua(mLevel, mScript, "g_level/auto", &data));
    }

    // A 640×448 viewport on the back buffer; the tests read its camera matrix and field of view
    // after a render.
    cHcViewPort mView{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcViewPort* mSaved = nullptr;
    // mLevel belongs to the base fixture, so it already exists when this member is built.
    cMainListLevel mContext{mLevel};
};

ENGINE_TEST_SUITE_STARTS_THREADS(CameraEntityTest);
TEST_F(CameraEntityTest, ALookAtPointStaysOnceGiven)
{
    Entity::cCamera* cam = camera("writeToCppFrequency = 1, lookAtPoint = { x = 0, y = 0, z = 10 }, "
                                  "orientation = { x = 0, y = 1, z = 0 }, fov = 1, nearClip = 1, farClip = 50");
    cam->update(0.0f, 0.1f);
    // Looking from the origin toward (0, 0, 10) with y up gives the identity rotation rows.
    expectRow(cam->getMatrix(), 0, 1, 0, 0, 0);
    expectRow(cam->getMatrix(), 1, 0, 1, 0, 0);
    expectRow(cam->getMatrix(), 2, 0, 0, 1, 0);
    run(mScript, "g_level.cam.lookAtPoint = nil");
    cam->update(0.0f, 0.1f);
    // The orientation does not come back.
    expectRow(cam->getMatrix(), 2, 0, 0, 1, 0);
    // The lens values are kept across the update that drops the look-at point.
    EXPECT_FLOAT_EQ(cam->getCompCamera().getFov(), 1.0f);
    EXPECT_FLOAT_EQ(cam->getFarClip(), 50.0f);

    // Read every frame, a missing position is the origin.
    run(mScript, "g_level.cam.position = { x = 3, y = 0, z = 0 }");
    cam->update(0.0f, 0.1f);
    // Row 3 of the matrix holds the position.
    expectRow(cam->getMatrix(), 3, 3, 0, 0, 1);
    run(mScript, "g_level.cam.position = nil");
    cam->update(0.0f, 0.1f);
    expectRow(cam->getMatrix(), 3, 0, 0, 0, 1);
}

TEST_F(CameraEntityTest, AnInactiveCameraNeitherFollowsNorApplies)
{
    Entity::cCamera* cam =
        camera("writeToCppFrequency = 1, isActive = false, position = { x = 1, y = 2, z = 3 }, fov = 1");
    // The activity flag is taken from the table when the camera is created.
    EXPECT_FALSE(cam->getIsActive());
    run(mScript, "g_level.cam.position = { x = 9, y = 9, z = 9 }");
    cam->update(0.0f, 0.1f);
    // An inactive camera keeps the position it was created with, (1, 2, 3), and ignores the new
    // one.
    expectRow(cam->getMatrix(), 3, 1, 2, 3, 1);
    mView.mCameraMatrix.setIdentity();
    mView.mFieldOfView = 0.5f;
    // Rendering an inactive camera writes nothing into the viewport.
    cam->render();
    EXPECT_FLOAT_EQ(mView.mFieldOfView, 0.5f);

    run(mScript, "g_level.cam.isActive = true");
    // Once active, the update follows the position written earlier, (9, 9, 9).
    cam->update(0.0f, 0.1f);
    cam->render();
    EXPECT_FLOAT_EQ(mView.mFieldOfView, 1.0f);
    expectRow(mView.mCameraMatrix, 3, 9, 9, 9, 1);
}

TEST_F(CameraEntityTest, TheAutomaticCameraStandsBeyondTheMostInterestingPoint)
{
    // Point a is at x = 0 with priority 1, and point b at x = 10 with priority 3.
    point("a", 0.0f, 1.0f);
    point("b", 10.0f, 3.0f);
    Entity::cCameraAuto* cam = autoCamera();
    EXPECT_EQ(cam->getType(), Entity::cCamera::Type);

    cFxVector4 centroid;
    Entity::cPointOfInterest* best = nullptr;
    cam->computePoiCentroid(centroid, best);
    // The centroid is the mean weighted by priority: (0·1 + 10·3) / (1 + 3) = 7.5.
    EXPECT_FLOAT_EQ(centroid.x, 7.5f);
    ASSERT_NE(best, nullptr);
    EXPECT_STREQ(best->getName().getCStr(), "b");

    // Without damping the first update leaves it where it was placed: 2·P − C.
    cam->cameraPositionDamping() = 0.0f;
    cam->update(0.0f, 0.1f);
    EXPECT_FLOAT_EQ(cam->getCompCamera().getPosition().x, 12.5f);

    // With strong damping the camera reaches its target: cameraDistance 5 beyond b, on the line
    // from the centroid to b, so 10 + 5 = 15.
    cam->cameraPositionDamping() = 100.0f;
    cam->update(0.0f, 0.1f);
    const cFxVector4& position = cam->getCompCamera().getPosition();
    EXPECT_FLOAT_EQ(position.x, 15.0f);
    EXPECT_FLOAT_EQ(position.y, 0.0f);
    // A yaw of −π/2 turns the camera to look back along −x toward the points.
    EXPECT_NEAR(cam->getCompCamera().getRotation().y, -kHalfPi, 1e-6f);
    EXPECT_NEAR(cam->getCompCamera().getRotation().x, 0.0f, 1e-6f);
    // The update writes the position, the forward vector and the orientation back into the Lua
    // table.
    EXPECT_EQ(eval(mScript, "g_level.auto.position.x"), "15");
    EXPECT_EQ(eval(mScript, "math.floor(g_level.auto.forward.x + 0.5)"), "-1");
    EXPECT_EQ(eval(mScript, "type(g_level.auto.orientation)"), "table");
}

TEST_F(CameraEntityTest, EqualTopPrioritiesPickTheFirstAndNoPointKeepsThePlace)
{
    Entity::cCameraAuto* cam = autoCamera();
    cam->getCompCamera().setPosition(cFxVector4(1, 2, 3, 1));
    // With no points of interest the camera stays where it was placed.
    cam->update(0.0f, 0.1f);
    expectRow(cam->getMatrix(), 3, 1, 2, 3, 1);

    point("first", 1.0f, 2.0f);
    // With equal priorities the point created first is the one chosen.
    point("second", 2.0f, 2.0f);
    cFxVector4 centroid;
    Entity::cPointOfInterest* best = nullptr;
    cam->computePoiCentroid(centroid, best);
    ASSERT_NE(best, nullptr);
    EXPECT_STREQ(best->getName().getCStr(), "first");
}

TEST_F(CameraEntityTest, SnappingAtTheTargetChangesNothing)
{
    Entity::cCameraAuto* cam = autoCamera();
    cam->getCompCamera().setPosition(cFxVector4(1, 1, 1, 1));
    cam->getCompCamera().setRotation(cFxVector4(0.1f, 0.2f, 0.3f, 0));
    // When the target is the camera's own position there is no direction, and the rotation stays
    // as it was.
    cam->snapRotationToFace(cFxVector4(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(cam->getCompCamera().getRotation().y, 0.2f);
    // Straight down: pitch a quarter turn, the roll kept.
    cam->snapRotationToFace(cFxVector4(1, -5, 1, 1));
    EXPECT_NEAR(cam->getCompCamera().getRotation().x, kHalfPi, 1e-6f);
    EXPECT_FLOAT_EQ(cam->getCompCamera().getRotation().z, 0.3f);
}

TEST_F(CameraEntityTest, PointsOfInterestDrawOnlyWithTheirDebugSwitch)
{
    Entity::cPointOfInterest* poi = point("p", 0.0f, 1.0f, "baseAlpha = 0.5, writeToCppFrequency = 1");
    poi->update(0.0f, 0.1f);
    // The debug switch is a static shared by all points; the test sets it back to false at the end
    // so later tests draw nothing.
    Entity::cPointOfInterest::mDebug_render = false;
    poi->render();
    // A material modifier appears only once the point has actually been drawn.
    EXPECT_EQ(poi->getModel().getMaterialModifier(), nullptr) << "not drawn";
    Entity::cPointOfInterest::mDebug_render = true;
    poi->render();
    EXPECT_NE(poi->getModel().getMaterialModifier(), nullptr);
    Entity::cPointOfInterest::mDebug_render = false;
    EXPECT_TRUE(Entity::cPointOfInterest::mDebug_added);
}

TEST_F(CameraEntityTest, TheDampingItemsGoWithTheirCamera)
{
    // The damping items are placed under the LUA debug page, so that page is created here if it is
    // missing.
    if (Debug::getLuaPage() < 0)
        Debug::getData().mLuaPage = Debug::menuAddPage(cFxString<char16_t>(u"LUA"), true);
    Entity::cCameraAuto* first = autoCamera();
    const int folder = Entity::cCameraAuto::mDebug_menu;
    ASSERT_GE(folder, 0);
    EXPECT_NE(Debug::findItem(folder), nullptr);
    // Destroying the camera removes its folder and sets the static id back to -1.
    first->destroy();
    EXPECT_EQ(Debug::findItem(folder), nullptr);
    EXPECT_EQ(Entity::cCameraAuto::mDebug_menu, -1);
    autoCamera();
    EXPECT_GE(Entity::cCameraAuto::mDebug_menu, 0) << "the next camera takes them";
}

// A level of the two lists "g_level" (the main one) and "g_cameras".
class cTwoListLevel : public Entity::iLevelContext
{
public:
    // List 0 is the main list, list 1 the camera list, and any other index gives no list.
    cTwoListLevel(Entity::iEntityOwner& main, Entity::iEntityOwner& cameras) : mMain(main), mCameras(cameras) {}
    void SetLightingMngrEnt(Entity::cLightingInfo*) override {}
    Entity::cLightingInfo* getLightingMngrEnt() const override { return nullptr; }
    int getNumOfEntityLists() const override { return 2; }
    Entity::iEntityOwner* getEntityOwner(int i) const override
    {
        return i == 0 ? &mMain : i == 1 ? &mCameras : nullptr;
    }
    Entity::iEntityOwner* getMainEntityListOwner() const override { return &mMain; }

private:
    Entity::iEntityOwner& mMain;
    Entity::iEntityOwner& mCameras;
};

TEST_F(CameraEntityTest, AModelDrawsThroughItsCameraAndRestoresTheNormalOne)
{
    // A separate list of up to 4 entities named g_cameras, where the model looks up its cameras by
    // name.
    Entity::iEntityOwner cameras(mManager, 4, "g_cameras");
    cTwoListLevel level(mLevel, cameras);
    run(mScript, "g_cameras = { close = { fov = 0.7 }, normal = { fov = 1.3 } }\n"
                 "g_level = { m = { model = 'box1', writeToCppFrequency = 1, cameraToUse = 'close', "
                 "normalCamera = 'normal' } }");
    Entity::cCamera::createFromLua(cameras, mScript, "g_cameras/close", nullptr);
    Entity::cCamera::createFromLua(cameras, mScript, "g_cameras/normal", nullptr);
    auto* model = Entity::iEntity::create<Entity::cLuaBasicModel>(nullptr, mLevel, Entity::cLuaBasicModel::Type,
                                                                  cFxString<char16_t>(u"g_level/m"), mScript,
                                                                  &level, nullptr);
    model->loadAssets(mHeap);
    model->update(0.0f, 0.1f);
    mView.mFieldOfView = 0.1f;
    // After drawing through the "close" camera, the model leaves the view set by its normal
    // camera, so the field of view ends at 1.3.
    model->render();
    EXPECT_FLOAT_EQ(mView.mFieldOfView, 1.3f);

    // A camera that is not in its list: drawn with the current camera, and
    // said on the debug stream.
    run(mScript, "g_level.m.cameraToUse = 'nowhere' g_level.m.normalCamera = 'alsoNowhere'");
    model->update(0.0f, 0.1f);
    mView.mFieldOfView = 0.1f;
    // Debug stream 0 writes to stderr, which is captured here so the warning can be read.
    cDebugStream::setStreamEnabled(0, true);
    cDebugStream::stream = 0;
    ::testing::internal::CaptureStderr();
    model->render();
    const std::string message = ::testing::internal::GetCapturedStderr();
    cDebugStream::setStreamEnabled(0, false);
    // With neither camera found, the view keeps the values it already had.
    EXPECT_FLOAT_EQ(mView.mFieldOfView, 0.1f);
    EXPECT_NE(message.find("no camera \"nowhere\" in the list \"g_cameras\""), std::string::npos) << message;
    // The camera list's entities are destroyed before the local owner goes out of scope.
    for (Entity::iEntityOwner* owner : {&cameras})
    {
        Entity::cIterator it(*owner);
        while (it.next())
            (*it)->destroy();
    }
}

} // namespace
