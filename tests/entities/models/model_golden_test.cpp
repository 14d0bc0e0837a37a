// The sample disc's cube drawn as the game draws it: a camera entity applied,
// then a basic model and a collection of the model, through the graphics
// processor stand-in, against golden images.

#include <gtest/gtest.h>

#include <cmath>

#include "entities/camera/camera.h"
#include "entities/factory.h"
#include "entities/models/basic_model.h"
#include "entities/models/basic_model_coll.h"
#include "tests/entities/golden_fixture.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::run;

// The disc's cube on the test disc, seen by a camera entity of g_cameras.
class ModelGoldenTest : public entitytest::cGoldenTest
{
protected:
    void SetUp() override
    {
        cGoldenTest::SetUp();
        writeDiscFile("models/cube.GeoWii", "disc/Models/cube.GeoWii");
        // 2·atan(0.4): the cube's front face, 5 units away, fills half the width.
        run(mScript, "g_cameras = { cam = { position = { x = 0, y = 0, z = -6 }, fov = 2 * math.atan(0.4), "
                     "nearClip = 0.5, farClip = 100 } }");
        Entity::cCamera::createFromLua(mCameraList, mScript, "g_cameras/cam", nullptr);
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(ModelGoldenTest);
TEST_F(ModelGoldenTest, TheCubeFromItsFrontFillsHalfTheWidth)
{
    run(mScript, "g_level = { cube = { model = '@app:models/cube', loadTextureGroup = false } }");
    auto* cube = Entity::iEntity::create<Entity::cLuaBasicModel>(nullptr, mLevel, Entity::cLuaBasicModel::Type,
                                                                 cFxString<char16_t>(u"g_level/cube"), mScript);
    cube->loadAssets(*Mem::luaBasicModel);
    ASSERT_NE(cube->getGeom(), nullptr);

    const gxtest::sImage image = drawFrame();
    // The front face's vertex colour (230, 80, 60), within the 8-bit
    // colour path's rounding, over columns 160 to 479.
    for (uint32_t x : {160u, 320u, 479u})
        gxtest::expectColor(image, x, 224, 230, 80, 60, 2);
    for (int x : {157, 482})
        EXPECT_GT(std::abs(int(image.at(x, 224)[0]) - 230), 50) << x;
    gxtest::expectGolden(image, "basic_model_cube");
}

TEST_F(ModelGoldenTest, ACollectionDrawsItsCubesInOneCall)
{
    run(mScript, "g_level = { data = { creationOrder = { { name = 'a' }, { name = 'b' }, { name = 'c' } } } }\n"
                 "for i, name in ipairs({ 'a', 'b', 'c' }) do\n"
                 "  g_level[name] = { cppType = 'basicModel', isGroupable = true, model = '@app:models/cube',\n"
                 "    position = { x = (i - 2) * 2.5, y = (i - 2) * 0.5, z = 4 }, scale = { x = 0.8, y = 0.8, z = 0.8 },\n"
                 "    orientation = { x = 0.4, y = 0.6 * i, z = 0 } }\n"
                 "end");
    Entity::luaFactory_createAllEntitiesInTable(mLevel, mScript, "g_level", nullptr);
    Entity::cIterator it(mLevel, Entity::cLuaBasicModelColl::Type);
    ASSERT_TRUE(it.next());
    auto* collection = static_cast<Entity::cLuaBasicModelColl*>(*it);
    ASSERT_EQ(collection->getNumInstances(), 3);
    collection->loadAssets(*Mem::luaEntities);
    ASSERT_NE(collection->getModel().getGeom(), nullptr);

    // The shared contexts for the level's largest collection.
    struct cLevel : Entity::iLevelContext
    {
        Entity::iEntityOwner* mList;
        void SetLightingMngrEnt(Entity::cLightingInfo*) override {}
        Entity::cLightingInfo* getLightingMngrEnt() const override { return nullptr; }
        int getNumOfEntityLists() const override { return 1; }
        Entity::iEntityOwner* getEntityOwner(int) const override { return mList; }
    } level;
    level.mList = &mLevel;
    Entity::cLuaBasicModelColl::initContexts(level);

    const gxtest::sImage image = drawFrame();
    gxtest::expectGolden(image, "basic_model_collection");
}

} // namespace
