// The sample disc's cube drawn as the game draws it: a camera entity applied,
// then a basic model and a collection of the model, through the graphics
// processor stand-in, against golden images.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "entities/camera/camera.h"
#include "entities/models/basic_model.h"
#include "entities/models/basic_model_coll.h"
#include "entities/factory.h"
#include "entities/level_context.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/viewports/view_port.h"
#include "scene/geometry/geometry.h"
#include "services/refcount/ref_count.h"
#include "tests/entities/entity_test_support.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/draw_fixture.h"
#include "tests/render/shaders/shader_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::run;

std::vector<unsigned char> readSource(const std::string& path)
{
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The disc's standard shaders and cube on the test disc, the program's model
// tables, the one draw interface and a 640 × 448 main view port.
class ModelGoldenTest : public shadertest::ShaderHeapTest
{
protected:
    void SetUp() override
    {
        ShaderHeapTest::SetUp();
        ASSERT_TRUE(mMem2Heap.init("HcMem2Memory", 8 << 20));
        mSavedMem2 = gHcMem2Memory;
        gHcMem2Memory = &mMem2Heap;
        cFileTestEnvironment& files = cFileTestEnvironment::get();
        files.writeDiscFile("data/shaders/StandardWii.shaders", readSource("disc/Data/shaders/StandardWii.shaders"));
        files.writeDiscFile("models/cube.GeoWii", readSource("disc/Models/cube.GeoWii"));
        cHcShader::loadGroup("data/shaders", "StandardWii");
        ASSERT_NE(cHcShader::find(cFxName<char>("VertexColour")), nullptr);
        RefCount::init();
        startTestDisplay();
        draw = &cHcDrawInterface::mSingleInstance;
        draw->init();
        mSavedView = gHcMainViewPort;
        gHcMainViewPort = &mView;
        mLevel = std::make_unique<Entity::iEntityOwner>(mManager, 8, "g_level");
        // 2·atan(0.4): the cube's front face, 5 units away, fills half the width.
        run(mScript, "g_cameras = { cam = { position = { x = 0, y = 0, z = -6 }, fov = 2 * math.atan(0.4), "
                     "nearClip = 0.5, farClip = 100 } }");
        mCameraList = std::make_unique<Entity::iEntityOwner>(mManager, 2, "g_cameras");
        mCamera = static_cast<Entity::cCamera*>(
            Entity::cCamera::createFromLua(*mCameraList, mScript, "g_cameras/cam", nullptr));
    }
    void TearDown() override
    {
        for (Entity::iEntityOwner* owner : {mLevel.get(), mCameraList.get()})
        {
            Entity::cIterator it(*owner);
            while (it.next())
            {
                (*it)->unloadAssets();
                (*it)->destroy();
            }
        }
        mLevel.reset();
        mCameraList.reset();
        Entity::cLuaBasicModelColl::deinitContexts();
        gHcMainViewPort = mSavedView;
        draw->shutdown();
        stopTestDisplay();
        RefCount::deinit();
        cHcGeometry::removeAll();
        gHcMem2Memory = mSavedMem2;
        mMem2Heap.shutdown();
        ShaderHeapTest::TearDown();
    }

    // One frame: the camera, then every entity of the level list.
    gxtest::sImage drawFrame()
    {
        draw->mClearColour = cHcColour(0.1f, 0.1f, 0.2f, 1);
        for (int frame = 0; frame < 2; ++frame)
        {
            draw->beginScene();
            cHcDisplayManager::mSingleInstance.beginPass();
            draw->setSingleStageDefaultShader();
            mView.apply(*draw, true);
            mCamera->render();
            Entity::cIterator it(*mLevel);
            while (it.next())
                (*it)->render();
            draw->endScene();
            if (frame == 0)
                draw->submitScene();
        }
        return gxtest::capture(640, 448);
    }

    // First: the script below needs the heaps.
    bool mHeapsGiven = (entitytest::giveHeaps(), true);
    cFxMemoryHeapPassThru mMem2Heap;
    cFxMemoryHeap* mSavedMem2 = nullptr;
    cHcDrawInterface* draw = nullptr;
    cHcViewPort mView{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcViewPort* mSavedView = nullptr;
    Entity::cEntityMngr mManager;
    Script::cScript mScript{"golden test"};
    std::unique_ptr<Entity::iEntityOwner> mLevel;
    std::unique_ptr<Entity::iEntityOwner> mCameraList;
    Entity::cCamera* mCamera = nullptr;
};

ENGINE_TEST_SUITE_STARTS_THREADS(ModelGoldenTest);
TEST_F(ModelGoldenTest, TheCubeFromItsFrontFillsHalfTheWidth)
{
    run(mScript, "g_level = { cube = { model = '@app:models/cube', loadTextureGroup = false } }");
    auto* cube = Entity::iEntity::create<Entity::cLuaBasicModel>(nullptr, *mLevel, Entity::cLuaBasicModel::Type,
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
    Entity::luaFactory_createAllEntitiesInTable(*mLevel, mScript, "g_level", nullptr);
    Entity::cIterator it(*mLevel, Entity::cLuaBasicModelColl::Type);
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
    level.mList = mLevel.get();
    Entity::cLuaBasicModelColl::initContexts(level);

    const gxtest::sImage image = drawFrame();
    gxtest::expectGolden(image, "basic_model_collection");
}

} // namespace
