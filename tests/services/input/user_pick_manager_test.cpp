// Picking: the ray against spheres, the pick over a level's lists (spheres
// and their modifier, ties, who takes part), and projection to the screen.

#include "services/input/user_pick_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "entities/camera/camera.h"
#include "entities/level_context.h"
#include "entities/models/basic_model.h"
#include "entities/models/ground_reflection.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "scene/geometry/geometry.h"
#include "services/graphics/graphics_2d.h"
#include "services/refcount/ref_count.h"
#include "tests/entities/entity_test_support.h"
#include "tests/services/input/input_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::run;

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

// A level as picking sees it: two entity lists, "g_first" and "g_level",
// and the script whose tables of the same names hold the entities' tables.
class cPickLevel : public Entity::iLevelContext
{
public:
    cPickLevel(Entity::cEntityMngr& manager, Script::cScript& script)
        : mFirst(manager, 8, "g_first"), mLevel(manager, 8, "g_level"), mScript(script)
    {
    }
    ~cPickLevel() { destroyAll(); }
    void destroyAll()
    {
        for (Entity::iEntityOwner* owner : {&mFirst, &mLevel})
        {
            Entity::cIterator it(*owner);
            while (it.next())
            {
                (*it)->unloadAssets();
                (*it)->destroy();
            }
        }
    }
    void SetLightingMngrEnt(Entity::cLightingInfo*) override {}
    Entity::cLightingInfo* getLightingMngrEnt() const override { return nullptr; }
    int getNumOfEntityLists() const override { return 2; }
    Entity::iEntityOwner* getEntityOwner(int index) const override
    {
        return index == 0 ? &mFirst : index == 1 ? &mLevel : nullptr;
    }
    Script::cScript* getScript() const override { return &mScript; }

private:
    mutable Entity::iEntityOwner mFirst;
    mutable Entity::iEntityOwner mLevel;
    Script::cScript& mScript;
};

// Models named "sphere<r>" load as empty geometries whose box has a
// bounding sphere of radius r about the model's origin (a cube of half side
// 2r/√3: a quarter of its diagonal is r).
cHcGeometry* loadSphereModel(const cFxString<char>& name, cFxMemoryHeap&)
{
    const float radius = std::stof(std::string(name.getCStr()).substr(6));
    const float half = 2.0f * radius / std::sqrt(3.0f);
    auto* geometry = new cHcGeometry();
    geometry->mRootMinExtents = cFxVector4(-half, -half, -half, 1.0f);
    geometry->mRootMaxExtents = cFxVector4(half, half, half, 1.0f);
    return geometry;
}

void unloadSphereModel(cHcGeometry* geometry, cFxMemoryHeap&)
{
    delete geometry;
}

class PickTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        ASSERT_TRUE(cInputManager::init());
        mSavedGeoms = RefCount::gRefCount.mGeoms;
        RefCount::gRefCount.mGeoms = &mGeoms;
        ASSERT_TRUE(mHeap.init("PickModels", 1 << 20));
        run(mScript, "g_first = {} g_level = { camera = {} }");
        mCamera = Entity::iEntity::create<Entity::cCamera>(nullptr, *mLevel.getEntityOwner(1),
                                                           cFxString<char16_t>(u"g_level/camera"), mScript);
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
        mLevel.destroyAll();
        RefCount::gRefCount.mGeoms = mSavedGeoms;
        mHeap.shutdown();
        InputTest::TearDown();
    }

    // A model whose bounding sphere of that radius lies at (x, 0, 0) in list
    // `list` (0 or 1), whose table is <list>.<name> (made from `keys`); of
    // class tModel, its assets loaded.
    template <class tModel = Entity::cLuaBasicModel>
    tModel* addModel(int list, const char* name, float x, float radius, const char* keys = "")
    {
        const std::string table = std::string(list == 0 ? "g_first" : "g_level") + "." + name;
        run(mScript, table + " = { model = 'sphere" + std::to_string(radius) + "', position = { x = " +
                         std::to_string(x) + ", y = 0, z = 0 }, " + keys + " }");
        std::u16string path;
        for (char c : std::string(list == 0 ? "g_first/" : "g_level/") + name)
            path += static_cast<char16_t>(c);
        auto* model = Entity::iEntity::create<tModel>(nullptr, *mLevel.getEntityOwner(list), tModel::Type,
                                                      cFxString<char16_t>(path.c_str()), mScript);
        model->getModel().forceSetGeom(mHeap);
        return model;
    }
    // The pick through the middle of the view.
    std::string pickCentre()
    {
        return cInputManager::getPickedEntityName(*mCamera, mLevel, kWidth / 2, kHeight / 2).getCStr();
    }

    // The main view port: the display of InputTest.
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 448;

    bool mHeapsGiven = (entitytest::giveHeaps(), true);
    RefCount::tGeomArray mGeoms{loadSphereModel, unloadSphereModel};
    RefCount::tGeomArray* mSavedGeoms = nullptr;
    cFxMemoryHeapPassThru mHeap;
    Entity::cEntityMngr mManager;
    Script::cScript mScript{"pick test"};
    cPickLevel mLevel{mManager, mScript};
    Entity::cCamera* mCamera = nullptr;
};

ENGINE_TEST_STARTS_THREADS(PickTest, WithoutAModifierASphereReachesTwiceItsRadius);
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
        {0.0f, "", false}, // by geometry: the test models have no nodes to hit
        {0.0f, "pickAgainstGeometry = true", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.keys) + " at " + std::to_string(c.offset));
        Entity::cLuaBasicModel* model = addModel(1, "ball", c.offset, 1.0f, c.keys);
        EXPECT_EQ(pickCentre(), c.picked ? "ball" : "");
        model->unloadAssets();
        model->destroy();
    }
}

ENGINE_TEST_STARTS_THREADS(PickTest, TheNearestWinsAndEqualDistancesKeepTheFirstInListOrder);
TEST_F(PickTest, TheNearestWinsAndEqualDistancesKeepTheFirstInListOrder)
{
    // Spheres of radius 1 once modified, all left at z = 1.
    addModel(1, "one", 0.0f, 1.0f, "pickAgainstGeometry = false, collisionSphereModifier = 1");
    addModel(1, "twin", 0.0f, 0.25f, "pickAgainstGeometry = false, collisionSphereModifier = 4");
    EXPECT_EQ(pickCentre(), "one");
    addModel(0, "first", 0.0f, 0.5f, "pickAgainstGeometry = false"); // twice 0.5
    EXPECT_EQ(pickCentre(), "first"); // an earlier list
    addModel(1, "closer", 0.0f, 0.1f, "pickAgainstGeometry = false, position = { x = 0, y = 0, z = -5 }");
    EXPECT_EQ(pickCentre(), "closer");
}

ENGINE_TEST_STARTS_THREADS(PickTest, OnlyPickableModelsWithGeometryOfTheTwoModelKindsTakePart);
TEST_F(PickTest, OnlyPickableModelsWithGeometryOfTheTwoModelKindsTakePart)
{
    addModel(1, "hidden", 0.0f, 1.0f, "pickAgainstGeometry = false, canBePicked = false");
    Entity::cLuaBasicModel* empty = addModel(1, "empty", 0.0f, 1.0f, "pickAgainstGeometry = false");
    empty->unloadAssets();
    // A plain frame with its table's keys is no model.
    run(mScript, "g_level.frame = { pickAgainstGeometry = false }");
    Entity::cLuaFrame::createFromLua(*mLevel.getEntityOwner(1), mScript, "g_level/frame", nullptr);
    EXPECT_EQ(pickCentre(), "");

    addModel<Entity::cLuaGroundReflection>(1, "floor", 0.0f, 1.0f, "pickAgainstGeometry = false");
    EXPECT_EQ(pickCentre(), "floor");
}

ENGINE_TEST_STARTS_THREADS(PickTest, APointOutsideTheViewPicksNothing);
TEST_F(PickTest, APointOutsideTheViewPicksNothing)
{
    addModel(1, "wide", 0.0f, 50.0f, "pickAgainstGeometry = false");
    EXPECT_EQ(pickCentre(), "wide");
    ASSERT_EQ(Graphics::getViewportSize().x, kWidth);
    ASSERT_EQ(Graphics::getViewportSize().y, kHeight);
    for (const auto& point : {std::pair{-1, kHeight / 2}, std::pair{kWidth + 1, kHeight / 2},
                              std::pair{kWidth / 2, -1}, std::pair{kWidth / 2, kHeight + 1}})
        EXPECT_STREQ(cInputManager::getPickedEntityName(*mCamera, mLevel, point.first, point.second).getCStr(), "");
    EXPECT_EQ(cInputManager::getPickedEntityName(*mCamera, mLevel, kWidth, kHeight), "wide");
}

ENGINE_TEST_STARTS_THREADS(PickTest, ThePointerPickUsesRemoteOnesRay);
TEST_F(PickTest, ThePointerPickUsesRemoteOnesRay)
{
    addModel(1, "ball", 0.0f, 1.0f, "pickAgainstGeometry = false");
    setLive(0, pointingAt(0.0f, 0.0f));
    cInputManager::update(0.0f, 0.1f);
    cInputManager::calculateVectorsForCursorPosition(*mCamera, mLevel);
    EXPECT_EQ(cInputManager::getPickedEntityNameWithValidScreenPointer(*mCamera, mLevel), "ball");
    EXPECT_EQ(cInputManager::getPickedEntityNameWithoutValidScreenPointer(mLevel), "ball");
    // Pointing away: the ray through (-1, -1) misses.
    setLive(0, WPADHostRestingRecord());
    cInputManager::update(0.1f, 0.1f);
    EXPECT_EQ(cInputManager::getPickedEntityNameWithValidScreenPointer(*mCamera, mLevel), "");
}

ENGINE_TEST_STARTS_THREADS(PickTest, ProjectionPutsTheViewsCentreInTheMiddleAndRefusesPointsBehind);
TEST_F(PickTest, ProjectionPutsTheViewsCentreInTheMiddleAndRefusesPointsBehind)
{
    cFxVector2 out(-3.0f, -3.0f);
    ASSERT_TRUE(cInputManager::transformWorldPositionToScreenSpace(*mCamera, cFxVector4(0.0f, 0.0f, 5.0f, 1.0f), out));
    EXPECT_FLOAT_EQ(out.x, kWidth / 2);
    EXPECT_FLOAT_EQ(out.y, kHeight / 2);
    // Right and up of the axis: right and up on the screen, by the same
    // number of (square) pixels; at the width's quarter for the quarter turn.
    ASSERT_TRUE(cInputManager::transformWorldPositionToScreenSpace(*mCamera, cFxVector4(5.0f, 5.0f, 0.0f, 1.0f), out));
    EXPECT_FLOAT_EQ(out.x, kWidth / 2 + kWidth / 4);
    EXPECT_NEAR(out.y, kHeight / 2 - kWidth / 4, 1e-4f);
    out.setXY(-3.0f, -3.0f);
    EXPECT_FALSE(cInputManager::transformWorldPositionToScreenSpace(*mCamera, cFxVector4(0.0f, 0.0f, -20.0f, 1.0f), out));
    EXPECT_EQ(out.x, -3.0f);
    EXPECT_EQ(out.y, -3.0f);
}

} // namespace
