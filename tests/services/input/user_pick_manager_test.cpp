// Picking: the ray against spheres, the pick over a level's lists (spheres
// and their modifier, ties, who takes part), and projection to the screen.

#include "services/input/user_pick_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "entities/camera.h"
#include "entities/model_entities.h"
#include "foundation/memory/memory_config.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/levels/input_game_access.h"
#include "game/levels/new_level.h"
#include "game/levels/session_mngr.h"
#include "render/geometry/geometry.h"
#include "tests/game/script/script_test_support.h"
#include "tests/services/input/input_test_support.h"

namespace
{

TEST(RayVsSphereTest, TheRayLeavesTheSphereOnItsFarSide)
{
    const cFxVector4 origin(0.0f, 0.0f, -10.0f, 1.0f);
    const cFxVector4 forward(0.0f, 0.0f, 1.0f, 0.0f);
    const cFxVector4 centre(0.0f, 0.0f, 0.0f, 1.0f);
    cFxVector4 hit(7.0f, 7.0f, 7.0f, 7.0f);
    ASSERT_TRUE(intersectRayVsSphere(origin, forward, centre, 1.0f, hit));
    EXPECT_EQ(hit, cFxVector4(0.0f, 0.0f, 1.0f, 1.0f));

    EXPECT_FALSE(intersectRayVsSphere(cFxVector4(2.0f, 0.0f, -10.0f, 1.0f), forward, centre, 1.0f, hit));
    // In front of the sphere, pointing away.
    EXPECT_FALSE(intersectRayVsSphere(cFxVector4(0.0f, 0.0f, 10.0f, 1.0f), forward, centre, 1.0f, hit));
    // From inside it still leaves it.
    ASSERT_TRUE(intersectRayVsSphere(centre, forward, centre, 2.0f, hit));
    EXPECT_EQ(hit, cFxVector4(0.0f, 0.0f, 2.0f, 1.0f));
}

class PickTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        hcBaseEnsureMemoryInitialised();
        Level::installInputGameAccess();
        ASSERT_TRUE(cInputManager::init());
        mGeometryHolder = std::make_unique<cHcGeometry>();
        mGeometryPointer = mGeometryHolder.get();
        mScript = std::make_unique<Script::cScript>("pick test");
        mGamestates = std::make_unique<Gamestate::cGamestateMngr>();
        new Gamestate::cAlwaysOn(*mGamestates);
        mSession = std::make_unique<Session::cSessionMngr>(*mGamestates, mScript.get());
        mLevel = mSession->getLevel();
        mLevel->loadLevel(writeScriptFile("scripts/levels/pickLevel.lua",
                                          "g_entityListsCreationOrder = {\n"
                                          "  { name = 'g_first', maxEntities = 8 },\n"
                                          "  { name = 'g_level', maxEntities = 8 } }\n"
                                          "g_first = { data = { creationOrder = {} } }\n"
                                          "g_level = { data = { creationOrder = {} } }\n"
                                          "g_entityLists = { g_first = {}, g_level = {} }\n")
                              .c_str());
        ASSERT_EQ(mLevel->getNumOfEntityLists(), 2);
        // At (0, 0, -10) looking along +z, a quarter turn wide.
        cFxMatrix4x4 matrix;
        matrix.setIdentity();
        matrix.setTranslation(cFxVector4(0.0f, 0.0f, -10.0f, 1.0f));
        mCamera.getCompCamera().setMatrix(matrix);
        mCamera.getCompCamera().setFov(1.5707964f);
        mCamera.getCompCamera().setNearClip(1.0f);
        mCamera.getCompCamera().setFarClip(100.0f);
    }
    void TearDown() override
    {
        mSession.reset();
        mGamestates.reset();
        mScript.reset();
        mGeometryHolder.reset();
        InputTest::TearDown();
    }

    // A pickable model with a bounding sphere, in list `list`, whose table
    // is g_level.<name> (made from `keys`).
    Entity::cLuaBasicModel* addModel(int list, const char* name, float x, float radius, const char* keys = "")
    {
        auto* model = new Entity::cLuaBasicModel(name);
        model->setFullName(cFxString<char>("g_level/") + name);
        model->setGeom(mGeometryPointer);
        model->setIsPickable(true);
        model->setBoundingSphere(cFxVector4(x, 0.0f, 0.0f, 1.0f), radius);
        run(*mScript, (std::string("g_level.") + name + " = { " + keys + " }").c_str());
        EXPECT_TRUE(mLevel->getEntityOwner(list)->add(model));
        return model;
    }
    // The pick through the middle of the view.
    std::string pickCentre()
    {
        return cInputManager::getPickedEntityName(mCamera, *mLevel, 320, 240).getCStr();
    }

    std::unique_ptr<Script::cScript> mScript;
    std::unique_ptr<Gamestate::cGamestateMngr> mGamestates;
    std::unique_ptr<Session::cSessionMngr> mSession;
    Level::cNewLevel* mLevel = nullptr;
    Entity::cCamera mCamera{"camera"};
    std::unique_ptr<cHcGeometry> mGeometryHolder;
    cHcGeometry* mGeometryPointer = nullptr;
};

TEST_F(PickTest, WithoutAModifierASphereReachesTwiceItsRadius)
{
    const struct
    {
        float offset;
        const char* keys;
        bool picked;
    } cases[] = {
        {1.5f, "pickAgainstGeometry = false", true},
        {2.5f, "pickAgainstGeometry = false", false},
        {1.5f, "pickAgainstGeometry = false, collisionSphereModifier = 1", false},
        {2.5f, "pickAgainstGeometry = false, collisionSphereModifier = 3", true},
        {0.0f, "", false}, // by geometry, and the model's visit finds nothing yet
        {0.0f, "pickAgainstGeometry = true", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.keys) + " at " + std::to_string(c.offset));
        Entity::cLuaBasicModel* model = addModel(1, "ball", c.offset, 1.0f, c.keys);
        EXPECT_EQ(pickCentre(), c.picked ? "ball" : "");
        model->setIsPickable(false);
    }
}

TEST_F(PickTest, TheNearestWinsAndEqualDistancesKeepTheFirstInListOrder)
{
    // Spheres of radius 1 once modified, all left at z = 1.
    addModel(1, "one", 0.0f, 1.0f, "pickAgainstGeometry = false, collisionSphereModifier = 1");
    addModel(1, "twin", 0.0f, 0.25f, "pickAgainstGeometry = false, collisionSphereModifier = 4");
    EXPECT_EQ(pickCentre(), "one");
    addModel(0, "first", 0.0f, 0.5f, "pickAgainstGeometry = false"); // twice 0.5
    EXPECT_EQ(pickCentre(), "first"); // an earlier list
    Entity::cLuaBasicModel* closer = addModel(1, "closer", 0.0f, 0.1f, "pickAgainstGeometry = false");
    closer->setBoundingSphere(cFxVector4(0.0f, 0.0f, -5.0f, 1.0f), 0.1f);
    EXPECT_EQ(pickCentre(), "closer");
}

TEST_F(PickTest, OnlyPickableModelsWithGeometryOfTheTwoModelKindsTakePart)
{
    Entity::cLuaBasicModel* hidden = addModel(1, "hidden", 0.0f, 1.0f, "pickAgainstGeometry = false");
    hidden->setIsPickable(false);
    Entity::cLuaBasicModel* empty = addModel(1, "empty", 0.0f, 1.0f, "pickAgainstGeometry = false");
    empty->setGeom(nullptr);
    EXPECT_EQ(pickCentre(), "");

    auto* reflection = new Entity::cLuaGroundReflection("floor");
    reflection->setFullName("g_level/floor");
    reflection->setGeom(mGeometryPointer);
    reflection->setIsPickable(true);
    reflection->setBoundingSphere(cFxVector4(0.0f, 0.0f, 0.0f, 1.0f), 1.0f);
    run(*mScript, "g_level.floor = { pickAgainstGeometry = false }");
    ASSERT_TRUE(mLevel->getEntityOwner(1)->add(reflection));
    EXPECT_EQ(pickCentre(), "floor");
}

TEST_F(PickTest, APointOutsideTheViewPicksNothing)
{
    addModel(1, "wide", 0.0f, 50.0f, "pickAgainstGeometry = false");
    EXPECT_EQ(pickCentre(), "wide");
    for (const auto& point : {std::pair{-1, 240}, std::pair{641, 240}, std::pair{320, -1}, std::pair{320, 481}})
        EXPECT_STREQ(cInputManager::getPickedEntityName(mCamera, *mLevel, point.first, point.second).getCStr(), "");
    EXPECT_EQ(cInputManager::getPickedEntityName(mCamera, *mLevel, 640, 480), "wide");
}

TEST_F(PickTest, ThePointerPickUsesRemoteOnesRay)
{
    addModel(1, "ball", 0.0f, 1.0f, "pickAgainstGeometry = false");
    setLive(0, pointingAt(0.0f, 0.0f));
    cInputManager::update(0.0f, 0.1f);
    cInputManager::calculateVectorsForCursorPosition(mCamera, *mLevel);
    EXPECT_EQ(cInputManager::getPickedEntityNameWithValidScreenPointer(mCamera, *mLevel), "ball");
    EXPECT_EQ(cInputManager::getPickedEntityNameWithoutValidScreenPointer(*mLevel), "ball");
    // Pointing away: the ray through (-1, -1) misses.
    setLive(0, WPADHostRestingRecord());
    cInputManager::update(0.1f, 0.1f);
    EXPECT_EQ(cInputManager::getPickedEntityNameWithValidScreenPointer(mCamera, *mLevel), "");
}

TEST_F(PickTest, ProjectionPutsTheViewsCentreInTheMiddleAndRefusesPointsBehind)
{
    cFxVector2 out(-3.0f, -3.0f);
    ASSERT_TRUE(cInputManager::transformWorldPositionToScreenSpace(mCamera, cFxVector4(0.0f, 0.0f, 5.0f, 1.0f), out));
    EXPECT_FLOAT_EQ(out.x, 320.0f);
    EXPECT_FLOAT_EQ(out.y, 240.0f);
    // Right and up of the axis: right and up on the screen.
    ASSERT_TRUE(cInputManager::transformWorldPositionToScreenSpace(mCamera, cFxVector4(5.0f, 5.0f, 0.0f, 1.0f), out));
    EXPECT_FLOAT_EQ(out.x, 480.0f);
    EXPECT_FLOAT_EQ(out.y, 120.0f);
    out.setXY(-3.0f, -3.0f);
    EXPECT_FALSE(cInputManager::transformWorldPositionToScreenSpace(mCamera, cFxVector4(0.0f, 0.0f, -20.0f, 1.0f), out));
    EXPECT_EQ(out.x, -3.0f);
    EXPECT_EQ(out.y, -3.0f);
}

} // namespace
