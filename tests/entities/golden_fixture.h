// Entities drawn as the game draws them, through the graphics processor
// stand-in: the disc's standard shaders on the test disc, the program's
// model tables, the one draw interface, a 640 × 448 main view port and a
// level of two lists, "g_level" and "g_cameras", that the entities reach
// through their level context.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "entities/entity.h"
#include "entities/level_context.h"
#include "entities/models/basic_model_coll.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/shaders/shader.h"
#include "render/textures/texture.h"
#include "render/viewports/view_port.h"
#include "scene/geometry/geometry.h"
#include "services/refcount/ref_count.h"
#include "tests/entities/entity_test_support.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/draw_fixture.h"
#include "tests/render/shaders/shader_test_support.h"

namespace entitytest
{

inline std::vector<unsigned char> readSource(const std::string& path)
{
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The two lists as the level holds them.
class cTwoListLevel : public Entity::iLevelContext
{
public:
    cTwoListLevel(Entity::iEntityOwner& level, Entity::iEntityOwner& cameras) : mLevel(level), mCameras(cameras) {}
    void SetLightingMngrEnt(Entity::cLightingInfo* lighting) override { mLighting = lighting; }
    Entity::cLightingInfo* getLightingMngrEnt() const override { return mLighting; }
    int getNumOfEntityLists() const override { return 2; }
    Entity::iEntityOwner* getEntityOwner(int i) const override
    {
        return i == 0 ? &mLevel : i == 1 ? &mCameras : nullptr;
    }
    Entity::iEntityOwner* getMainEntityListOwner() const override { return &mLevel; }

private:
    Entity::iEntityOwner& mLevel;
    Entity::iEntityOwner& mCameras;
    Entity::cLightingInfo* mLighting = nullptr;
};

class cGoldenTest : public shadertest::ShaderHeapTest
{
protected:
    void SetUp() override
    {
        ShaderHeapTest::SetUp();
        ASSERT_TRUE(mMem2Heap.init("HcMem2Memory", 8 << 20));
        mSavedMem2 = gHcMem2Memory;
        gHcMem2Memory = &mMem2Heap;
        writeDiscFile("data/shaders/StandardWii.shaders", "disc/Data/shaders/StandardWii.shaders");
        cHcShader::loadGroup("data/shaders", "StandardWii");
        ASSERT_NE(cHcShader::find(cFxName<char>("VertexColour")), nullptr);
        RefCount::init();
        startTestDisplay();
        draw = &cHcDrawInterface::mSingleInstance;
        draw->init();
        mSavedView = gHcMainViewPort;
        gHcMainViewPort = &mView;
    }
    void TearDown() override
    {
        for (Entity::iEntityOwner* owner : {&mCameraList, &mLevel})
        {
            Entity::cIterator it(*owner);
            while (it.next())
            {
                (*it)->unloadAssets();
                (*it)->destroy();
            }
        }
        Entity::cLuaBasicModelColl::deinitContexts();
        gHcMainViewPort = mSavedView;
        draw->shutdown();
        stopTestDisplay();
        RefCount::deinit();
        cHcGeometry::removeAll();
        cHcTexture::removeAll();
        gHcMem2Memory = mSavedMem2;
        mMem2Heap.shutdown();
        ShaderHeapTest::TearDown();
    }

    // A file of the repository (below its root) onto the test disc.
    static void writeDiscFile(const std::string& discPath, const std::string& sourcePath)
    {
        cFileTestEnvironment::get().writeDiscFile(discPath, readSource(sourcePath));
    }

    // Two frames (the second one shown): the camera list, then the level
    // list, each in entry order, then `after`; what is drawn is captured
    // from the second.
    gxtest::sImage drawFrame(const std::function<void()>& after = {})
    {
        draw->mClearColour = cHcColour(0.1f, 0.1f, 0.2f, 1);
        for (int frame = 0; frame < 2; ++frame)
        {
            draw->beginScene();
            cHcDisplayManager::mSingleInstance.beginPass();
            draw->setSingleStageDefaultShader();
            mView.apply(*draw, true);
            for (Entity::iEntityOwner* owner : {&mCameraList, &mLevel})
            {
                Entity::cIterator it(*owner);
                while (it.next())
                    (*it)->render();
            }
            if (after)
                after();
            draw->endScene();
            if (frame == 0)
                draw->submitScene();
        }
        return gxtest::capture(640, 448);
    }

    // First: the script below needs the heaps.
    bool mHeapsGiven = (giveHeaps(), true);
    cFxMemoryHeapPassThru mMem2Heap;
    cFxMemoryHeap* mSavedMem2 = nullptr;
    cHcDrawInterface* draw = nullptr;
    cHcViewPort mView{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcViewPort* mSavedView = nullptr;
    Entity::cEntityMngr mManager;
    Script::cScript mScript{"golden test"};
    Entity::iEntityOwner mLevel{mManager, 8, "g_level"};
    Entity::iEntityOwner mCameraList{mManager, 2, "g_cameras"};
    cTwoListLevel mContext{mLevel, mCameraList};
};

} // namespace entitytest
