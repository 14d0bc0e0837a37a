// Models read from files: the file's path, what the model holds after a
// load, the refusal of damaged files, and what a load leaves behind.

#include "scene/geometry/geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/temporary.h"
#include "render/geometry/primitive_set.h"
#include "render/materials/collision_material.h"
#include "scene/nodes/scene_graph_node.h"
#include "tests/scene/geometry/geometry_test_files.h"
#include "tests/support/threaded_tests.h"

namespace
{

using geometry_files::GeometryTest;
using geometry_files::modelBinary;
using geometry_files::modelXml;
using geometry_files::sameMatrix;
using geometry_files::sModel;
using geometry_files::sNamedObject;
using geometry_files::translation;

// Must show: "tree" reads "tree.GeoWii", in either object stream, and the
// model holds what its file gave.
ENGINE_TEST_SUITE_STARTS_THREADS(GeometryTest);
TEST_F(GeometryTest, TreeReadsTreeGeoWiiInEitherStream)
{
    sModel tree;
    tree.mOcclusionRegions = 2;
    // Kept by nothing: the load must not leave it behind (the leak checks of
    // the sanitizer build see it).
    tree.mVertexData = true;
    tree.mIgnoreCullCheck = true;
    const std::vector<unsigned char> xml = modelXml(tree);
    writeFile("models/tree.GeoWii", xml);
    writeFile("models/binary/tree.GeoWii", modelBinary(tree));

    for (const char* name : {"models/tree", "models/binary/tree"})
    {
        SCOPED_TRACE(name);
        cHcGeometry* model = load(name);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->mCreationHeap, &mHeap);
        EXPECT_TRUE(cHcGeometry::cRegistry::getIt().contains(model));

        ASSERT_EQ(model->mNumTransforms, 2u);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_TRUE(sameMatrix(model->mSourceLToPTransforms[i], tree.mTransforms[i]));
            EXPECT_TRUE(sameMatrix(model->mLocalTransforms[i], tree.mTransforms[i]));
        }
        EXPECT_EQ(model->mTransformDependencies[0], -1);
        EXPECT_EQ(model->mTransformDependencies[1], 0);
        EXPECT_EQ(model->mTransformNames[0], cFxName<char>("Hips"));
        EXPECT_EQ(model->mTransformNames[1], cFxName<char>("Spine"));

        ASSERT_EQ(model->mLODControllerCount, 1u);
        const cHcGeometryLODController* controller = model->getLODController(0);
        ASSERT_EQ(controller->mLODCount, 2u);
        EXPECT_EQ(controller->mVisibleDistances[0], 10.0f);
        EXPECT_EQ(controller->mVisibleDistances[1], 40.0f);
        // No materials: nothing is drawn at any distance.
        EXPECT_EQ(controller->mMaxVisibleDistance, 0.0f);

        ASSERT_NE(model->mRoot, nullptr);
        EXPECT_EQ(model->mRoot->getChildCount(), 2);
        EXPECT_TRUE(model->mRoot->mIgnoreCullCheck);
        EXPECT_EQ(model->mCollisionRoot, nullptr);
        EXPECT_TRUE(model->mRequiresScaledTransforms);
        EXPECT_EQ(model->mRootMinExtents, tree.mMin);
        EXPECT_EQ(model->mRootMaxExtents, tree.mMax);

        ASSERT_EQ(model->mNamedObjectCount, 1u);
        const cHcNamedGeometryObject* door = model->getNamedObject(0);
        EXPECT_EQ(door->getName(), cFxName<char>("door"));
        EXPECT_FALSE(door->isHidden());
        EXPECT_EQ(door->mSphereRadius, 2.5f);
        EXPECT_EQ(door->mSphereTransformID, -1);
        ASSERT_EQ(door->mTransformIDCount, 1u);
        EXPECT_EQ(door->mTransformIDs[0], 0);
        EXPECT_EQ(door->mIndex, 0);

        ASSERT_EQ(model->mOcclusionRegionCount, 2u);
        EXPECT_EQ(model->mOcclusionRegionMin[1], cFxVector4(1.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(model->mOwnedParts, 0x7EBu); // every part but the materials, which the file has none of
        EXPECT_EQ(cHcTemporary::mList.mHead, nullptr);
    }
}

// Must show: a name whose file does not exist yields null and leaves no
// temporaries behind (those of an earlier load included).
TEST_F(GeometryTest, AMissingFileGivesNullAndNoTemporaries)
{
    new cHcPrimitiveSetDescWii();
    ASSERT_NE(cHcTemporary::mList.mHead, nullptr);
    EXPECT_EQ(load("models/absent"), nullptr);
    EXPECT_EQ(cHcTemporary::mList.mHead, nullptr);
    EXPECT_EQ(cHcGeometry::cRegistry::getIt().getCount(), 0);
}

// An OcclusionRegionMin count of 0 leaves both region arrays empty and the
// ownership bit clear; a model with transforms but no controllers loads.
TEST_F(GeometryTest, NoOcclusionRegionsAndNoControllers)
{
    sModel plain;
    plain.mLODControllers.clear();
    writeFile("models/plain.GeoWii", modelXml(plain));
    cHcGeometry* model = load("models/plain");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->mOcclusionRegionCount, 0u);
    EXPECT_EQ(model->mOcclusionRegionMin, nullptr);
    EXPECT_EQ(model->mOcclusionRegionMax, nullptr);
    EXPECT_EQ(model->mOwnedParts & cHcGeometry::kOwnsOcclusionRegions, 0u);
    EXPECT_EQ(model->mLODControllerCount, 0u);
    EXPECT_EQ(model->getMaxVisibleDistance(), 0.0f);
}

// The error line the last refusal wrote.
class GeometryRefusalTest : public GeometryTest
{
protected:
    void SetUp() override
    {
        GeometryTest::SetUp();
        mLine[0] = '\0';
        cDebugStream::setStreamEnabled(cDebugStream::stream, true);
        cDebugStream::setStreamBuffer(cDebugStream::stream, mLine, sizeof(mLine));
    }
    void TearDown() override
    {
        cDebugStream::setStreamBuffer(cDebugStream::stream, nullptr, 0);
        GeometryTest::TearDown();
    }
    char mLine[1024];
};

// Must show, and a mended fault: a file whose transform counts disagree
// ended the program; a load now refuses it with the broken condition and the
// file's name, and leaves no model, no temporaries and nothing allocated.
// Other damage the model cannot honour is refused alike.
ENGINE_TEST_SUITE_STARTS_THREADS(GeometryRefusalTest);
TEST_F(GeometryRefusalTest, FilesWhoseCountsDisagreeAreRefusedAndLeaveNothing)
{
    sModel names;
    names.mNames.push_back("Tail");
    sModel dependencies;
    dependencies.mDependencies = {-1};
    sModel badParent;
    badParent.mDependencies = {-1, 2};
    sModel manyIds;
    manyIds.mNamedObjects = {sNamedObject()};
    manyIds.mNamedObjects[0].mTransformIDs = std::vector<int>(17, 0);
    sModel rootless;
    rootless.mRoot = false;
    // The draws would read these transforms past the model's two.
    sModel farTransform;
    farTransform.mSameStateTransform = 2;
    sModel farBlend;
    farBlend.mSkinnedTransforms = {1, 7};
    const std::vector<unsigned char> good = modelXml(sModel());
    const struct
    {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason;
    } cases[] = {
        {"names", modelXml(names), "count == static_cast<sInt32>(mNumTransforms)"},
        {"dependencies", modelXml(dependencies), "count == static_cast<sInt32>(mNumTransforms)"},
        {"dependencies binary", modelBinary(dependencies), "count == static_cast<sInt32>(mNumTransforms)"},
        {"parent", modelXml(badParent), "transform 1 has parent 2, outside the 2 transforms"},
        {"transform ids", modelXml(manyIds), "door: 17 TransformIDs, at most 16 are held"},
        {"rootless", modelXml(rootless), "the model has no root node"},
        {"node transform", modelXml(farTransform), "a node draws with transform 2 of 2"},
        {"node transform binary", modelBinary(farTransform), "a node draws with transform 2 of 2"},
        {"skinned transform", modelXml(farBlend), "a skinned node blends transform 7 of 2"},
        {"truncated", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("damaged/") + c.name;
        writeFile(file + ".GeoWii", c.bytes);
        new cHcPrimitiveSetDescWii();
        const int usedBefore = mHeap.getUsedBytes();
        mLine[0] = '\0';
        EXPECT_EQ(load(file), nullptr);
        const std::string line = mLine;
        EXPECT_NE(line.find("Model \"@app:" + file + ".GeoWii\" refused"), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_EQ(cHcGeometry::cRegistry::getIt().getCount(), 0);
        EXPECT_EQ(cHcTemporary::mList.mHead, nullptr);
        EXPECT_EQ(mHeap.getUsedBytes(), usedBefore);
    }
    // The refusals left the loader as it was, and nodes naming the model's
    // own transforms load.
    writeFile("damaged/repaired.GeoWii", good);
    EXPECT_NE(load("damaged/repaired"), nullptr);
    sModel lastTransforms;
    lastTransforms.mSameStateTransform = 1;
    lastTransforms.mSkinnedTransforms = {0, 1};
    writeFile("damaged/last transforms.GeoWii", modelXml(lastTransforms));
    EXPECT_NE(load("damaged/last transforms"), nullptr);
}

// Outside a load the broken invariants stop the program, as the fatal stop
// does everywhere else.
TEST(GeometryDeathTest, BrokenCountsStopOutsideALoad)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* name;
        void (*call)(cHcGeometry&);
        const char* stop;
    } cases[] = {
        {"names", [](cHcGeometry& g) { g.setTransformNameCount(3); },
         "count == static_cast<sInt32>\\(mNumTransforms\\)"},
        {"dependencies", [](cHcGeometry& g) { g.setTransformDependencyCount(1); },
         "count == static_cast<sInt32>\\(mNumTransforms\\)"},
        {"negative", [](cHcGeometry& g) { g.setSourceLToPTransformCount(-1); },
         "negative SourceLToPTransform count -1"},
        {"vertex data", [](cHcGeometry& g) { g.getVertexData(); }, "VertexData cannot be read back"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                cHcGeometry* model = new cHcGeometry();
                model->setSourceLToPTransformCount(2);
                c.call(*model);
            },
            c.stop);
    }
}

// Must show: getLODForDistance with levels (10, 20) and maximum 20.
TEST(GeometryLODControllerTest, LevelForDistance)
{
    cHcGeometryLODController controller;
    controller.setLODCount(2);
    EXPECT_EQ(controller.setVisibleDistance(0, 10.0f, false), 10.0f);
    controller.setVisibleDistance(1, 20.0f, true);
    EXPECT_EQ(controller.mMaxVisibleDistance, 20.0f);
    const struct
    {
        float distance;
        int level;
    } cases[] = {{0.0f, 0}, {10.0f, 0}, {15.0f, 1}, {20.0f, 1}, {20.5f, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(controller.getLODForDistance(c.distance), c.level) << c.distance;
    // Within the maximum but past the last level.
    controller.mMaxVisibleDistance = 30.0f;
    EXPECT_EQ(controller.getLODForDistance(25.0f), -1);
}

// A model built in the test heap, with its transforms set.
cHcGeometry* makeModel(cFxMemoryHeap& heap, int transforms)
{
    cHcBaseMainHeap redirect(&heap, false);
    cHcGeometry* model = new cHcGeometry();
    model->setSourceLToPTransformCount(transforms);
    for (int i = 0; i < transforms; ++i)
        model->setSourceLToPTransform(i, translation(float(i), 0.0f, 0.0f));
    return model;
}

// Must show: a controller's maximum is its last level's distance, or a
// material's own distance where one has it; every material of the model
// counts. And a mended fault: a controller without levels read level -1; it
// now contributes 0.
TEST_F(GeometryTest, MaximumVisibleDistancesComeFromTheLastLevelOrTheMaterials)
{
    cHcGeometry* model = makeModel(mHeap, 1);
    cHcBaseMainHeap redirect(&mHeap, false);
    model->setLODControllerCount(2);
    model->getLODController(0)->setLODCount(2);
    model->getLODController(0)->setVisibleDistance(0, 10.0f, false);
    model->getLODController(0)->setVisibleDistance(1, 40.0f, false);
    // The second controller has no levels.
    model->getLODController(1)->mMaxVisibleDistance = 99.0f;

    model->findMaxVisibleDistances();
    EXPECT_EQ(model->getLODController(0)->mMaxVisibleDistance, 0.0f); // no materials
    EXPECT_EQ(model->getLODController(1)->mMaxVisibleDistance, 0.0f);

    model->setMaterialCount(2);
    cHcCollisionMaterial* custom = new cHcCollisionMaterial();
    custom->setHasCustomMaxVisibleDistance(true);
    custom->setCustomMaxVisibleDistance(25.0f);
    model->setMaterial(0, *custom);
    model->setMaterial(1, *new cHcCollisionMaterial());
    EXPECT_EQ(custom->getIndexGeometryOwned(), 0);
    EXPECT_EQ(model->getMaterial(1)->getIndexGeometryOwned(), 1);

    const struct
    {
        float custom;
        float first;
        float second;
    } cases[] = {{25.0f, 40.0f, 25.0f}, {60.0f, 60.0f, 60.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.custom);
        custom->setCustomMaxVisibleDistance(c.custom);
        model->findMaxVisibleDistances();
        EXPECT_EQ(model->getLODController(0)->mMaxVisibleDistance, c.first);
        EXPECT_EQ(model->getLODController(1)->mMaxVisibleDistance, c.second);
        EXPECT_EQ(model->getMaxVisibleDistance(), c.first);
    }
}

// The counting heaps of one test: how many blocks went back to each.
struct sFrees
{
    int mine;
    int shared;
};

// Must show: an instance copy owns and releases only its two transform
// arrays; the shared model keeps everything else, and its own transforms are
// untouched by the copy's.
TEST_F(GeometryTest, AnInstanceCopyReleasesOnlyItsTwoTransformArrays)
{
    writeFile("models/shared.GeoWii", modelXml(sModel()));
    cHcGeometry* shared = load("models/shared");
    ASSERT_NE(shared, nullptr);
    geometry_files::cCountingHeap& instanceHeap = geometry_files::testHeap("TestInstances");

    cHcGeometry* copy = nullptr;
    {
        cHcBaseMainHeap redirect(&instanceHeap, false);
        copy = new cHcGeometry();
        copy->copyAsInstanceOf(*shared);
    }
    EXPECT_EQ(copy->mOwnedParts, 0x600u);
    EXPECT_EQ(copy->mCreationHeap, &instanceHeap);
    EXPECT_EQ(copy->mRoot, shared->mRoot);
    EXPECT_EQ(copy->mLODControllers, shared->mLODControllers);
    EXPECT_EQ(copy->mTransformNames, shared->mTransformNames);
    EXPECT_NE(copy->mLocalTransforms, shared->mLocalTransforms);
    EXPECT_NE(copy->mWorldTransforms, shared->mWorldTransforms);
    EXPECT_TRUE(sameMatrix(copy->mLocalTransforms[1], shared->mLocalTransforms[1]));
    EXPECT_EQ(cHcGeometry::cRegistry::getIt().getCount(), 2);

    copy->mLocalTransforms[1] = translation(9, 9, 9);
    EXPECT_TRUE(sameMatrix(shared->mLocalTransforms[1], translation(0, 5, 0)));

    const sFrees before{instanceHeap.mFrees, mHeap.mFrees};
    {
        cHcBaseMainHeap redirect(&instanceHeap, false);
        delete copy;
    }
    // Two arrays and the object itself, all into the copy's heap.
    EXPECT_EQ(instanceHeap.mFrees - before.mine, 3);
    EXPECT_EQ(mHeap.mFrees, before.shared);
    EXPECT_EQ(cHcGeometry::cRegistry::getIt().getCount(), 1);
    EXPECT_EQ(shared->mRoot->getChildCount(), 2);
    EXPECT_EQ(shared->mTransformNames[1], cFxName<char>("Spine"));
}

// Must show: removeAll destroys every model with the main heap redirected to
// the heap each was made in; the objects' own storage is not returned.
TEST_F(GeometryTest, RemoveAllDestroysEachModelInItsOwnHeap)
{
    geometry_files::cCountingHeap& other = geometry_files::testHeap("TestOtherModels");
    cHcGeometry* first = makeModel(mHeap, 2);
    cHcGeometry* second = makeModel(other, 3);
    const sFrees before{mHeap.mFrees, other.mFrees};
    const int usedBefore = mHeap.getUsedBytes();

    cHcGeometry::removeAll();

    EXPECT_EQ(cHcGeometry::cRegistry::getIt().getCount(), 0);
    // Five arrays of transforms each (sources, locals, worlds, parents, names).
    EXPECT_EQ(mHeap.mFrees - before.mine, 5);
    EXPECT_EQ(other.mFrees - before.shared, 5);
    EXPECT_LT(mHeap.getUsedBytes(), usedBefore);
    // The storage goes back by hand, in the heap it came from.
    {
        cHcBaseMainHeap redirect(&mHeap, false);
        cHcBase::operator delete(first, sizeof(cHcGeometry));
    }
    {
        cHcBaseMainHeap redirect(&other, false);
        cHcBase::operator delete(second, sizeof(cHcGeometry));
    }
}

// The registry is reached from loads on the worker while the main thread
// makes and destroys models of its own.
TEST_F(GeometryTest, TheRegistryIsSharedBetweenThreads)
{
    constexpr int kRounds = 200;
    auto churn = []
    {
        for (int i = 0; i < kRounds; ++i)
        {
            cHcGeometry* model = new cHcGeometry();
            model->setSourceLToPTransformCount(1);
            EXPECT_TRUE(cHcGeometry::cRegistry::getIt().contains(model));
            delete model;
        }
    };
    std::thread worker(churn);
    churn();
    worker.join();
    EXPECT_EQ(cHcGeometry::cRegistry::getIt().getCount(), 0);
}

} // namespace
