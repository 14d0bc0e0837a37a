// Models of the sample disc for the entity tests: the standard shaders and
// the disc's models on the test disc, the model table loading them for real
// and the visitor dispatch (a name beginning "box" gets an empty box of half size given after it, as
// model_test_support.h makes), a script and the list "g_level".
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "entities/entity.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "scene/draw_start_up.h"
#include "scene/geometry/geometry.h"
#include "scene/visitors/visitor_graph_node.h"
#include "services/refcount/ref_count.h"
#include "tests/entities/entity_test_support.h"
#include "tests/render/shaders/shader_test_support.h"

namespace discmodeltest
{

inline std::vector<unsigned char> readSource(const std::string& path)
{
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline cHcGeometry* loadGeom(const cFxString<char>& name, cFxMemoryHeap&)
{
    const std::string text = name.getCStr();
    if (text.rfind("box", 0) != 0)
        return cHcGeometry::load(name);
    const float half = std::stof(text.substr(3));
    auto* geometry = new cHcGeometry();
    geometry->mRootMinExtents = cFxVector4(-half, -half, -half, 1.0f);
    geometry->mRootMaxExtents = cFxVector4(half, half, half, 1.0f);
    return geometry;
}

inline void unloadGeom(cHcGeometry* geometry, cFxMemoryHeap&)
{
    delete geometry;
}

class cDiscModelTest : public shadertest::ShaderHeapTest
{
protected:
    // The disc's models copied to the test disc as Models/<name>.GeoWii.
    void SetUp() override
    {
        ShaderHeapTest::SetUp();
        ASSERT_TRUE(mMem2Heap.init("HcMem2Memory", 8 << 20));
        mSavedMem2 = gHcMem2Memory;
        gHcMem2Memory = &mMem2Heap;
        cFileTestEnvironment& files = cFileTestEnvironment::get();
        files.writeDiscFile("data/shaders/StandardWii.shaders", readSource("disc/Data/shaders/StandardWii.shaders"));
        for (const char* model : {"cube", "floor", "fencePost", "blob", "slope", "floorPatch"})
            files.writeDiscFile(std::string("models/") + model + ".GeoWii",
                                readSource(std::string("disc/Models/") + model + ".GeoWii"));
        cHcShader::loadGroup("data/shaders", "StandardWii");
        ASSERT_NE(cHcShader::find(cFxName<char>("TexturedLit")), nullptr);
        mSavedGeoms = RefCount::gRefCount.mGeoms;
        RefCount::gRefCount.mGeoms = &mGeoms;
        mLevel = std::make_unique<Entity::iEntityOwner>(mManager, 32, "g_level");
        // The visitor dispatch of the draw start-up: rays need it.
        registerSceneGraphNodeTypes();
    }
    void TearDown() override
    {
        clearLevel();
        mLevel.reset();
        RefCount::gRefCount.mGeoms = mSavedGeoms;
        cHcGeometry::removeAll();
        cHcSceneGraphNode::shutdownRegistry();
        cHcVisitorGraphNode::shutdownDispatch();
        gHcMem2Memory = mSavedMem2;
        mMem2Heap.shutdown();
        ShaderHeapTest::TearDown();
    }

    // Unloads and destroys every entity of the list.
    void clearLevel()
    {
        Entity::cIterator it(*mLevel);
        while (it.next())
        {
            (*it)->unloadAssets();
            (*it)->destroy();
        }
    }
    // Loads every entity of the list, in entry order, as a level does.
    void loadAll()
    {
        Entity::cIterator it(*mLevel);
        while (it.next())
            (*it)->loadAssets(*Mem::luaBasicModel);
    }

    // First: the script below needs the heaps.
    bool mHeapsGiven = (entitytest::giveHeaps(), true);
    cFxMemoryHeapPassThru mMem2Heap;
    cFxMemoryHeap* mSavedMem2 = nullptr;
    RefCount::tGeomArray mGeoms{loadGeom, unloadGeom};
    RefCount::tGeomArray* mSavedGeoms = nullptr;
    Entity::cEntityMngr mManager;
    Script::cScript mScript{"disc model test"};
    std::unique_ptr<Entity::iEntityOwner> mLevel;
};

} // namespace discmodeltest
