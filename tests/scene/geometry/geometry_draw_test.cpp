// Drawing a model: world transforms, the draw context a draw makes current,
// its culling volumes, the multi-instance draw and its buffer.

#include "scene/geometry/geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/draw/culling_volume.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/aa_cache.h"
#include "render/lighting/lighting_rig.h"
#include "render/materials/collision_material.h"
#include "scene/nodes/bounding_nodes.h"
#include "scene/nodes/scene_graph_node.h"
#include "tests/scene/scene_test_records.h"
#include "tests/scene/geometry/geometry_test_files.h"
#include "tests/support/threaded_tests.h"

namespace
{

using geometry_files::sameMatrix;
using geometry_files::translation;

// A root node that keeps a copy of the draw context current while it draws,
// and of each instance's context in a multi-instance draw.
class cRecordingNode : public cHcSceneGraphNode
{
public:
    void draw() const override
    {
        const cHcDrawContext* current = cHcDrawInterface::mSingleInstance.mDrawContext;
        mDrawn.push_back(current != nullptr ? *current : cHcDrawContext());
        // The matrices a context points at may live only as long as the draw.
        sMatrices matrices;
        if (current != nullptr && current->mTransformSet.mInstanceMatrix != nullptr)
        {
            matrices.mModel = *current->mTransformSet.getTransform(-1);
            for (uint32_t i = 0; i < current->mTransformSet.mCount && i < 2; ++i)
                matrices.mTransforms[i] = *current->mTransformSet.getTransform(static_cast<int>(i));
        }
        mMatrices.push_back(matrices);
        if (mRigToNarrow != nullptr)
            mRigToNarrow->selectPointLightsOverlapping(cFxVector4(100, 100, 100, 1),
                                                       cFxVector4(101, 101, 101, 1));
    }
    void drawMulti(cHcMultiDrawContext& multi) const override
    {
        mMultiCounts.push_back(multi.mInstanceCount);
        for (uint32_t i = 0; i < multi.mInstanceCount; ++i)
        {
            if (multi.isExcluded(i))
                continue;
            cHcDrawInterface::mSingleInstance.setDrawContext(multi.mContexts[i], false);
            draw();
            cHcDrawInterface::mSingleInstance.clearDrawContext(multi.mContexts[i], false);
        }
    }

    struct sMatrices
    {
        cFxMatrix4x4 mModel{};
        cFxMatrix4x4 mTransforms[2]{};
    };
    mutable std::vector<cHcDrawContext> mDrawn;
    mutable std::vector<sMatrices> mMatrices;
    mutable std::vector<uint32_t> mMultiCounts;
    cHcLightingRigReducable* mRigToNarrow = nullptr;
};

// A model of two transforms (transform 1 the child of 0, both identity), a
// recording root, and a view with its near plane at 1 and far plane at 100
// along world z (the camera at the origin, looking down z).
class GeometryDrawTest : public geometry_files::GeometryTest
{
protected:
    void SetUp() override
    {
        GeometryTest::SetUp();
        cHcBaseMainHeap redirect(&mHeap, false);
        mModel = new cHcGeometry();
        mModel->setSourceLToPTransformCount(2);
        mModel->setTransformDependency(1, 0);
        mRoot = new cRecordingNode();
        mModel->setRoot(mRoot);

        mView.mPlaneCount = 2;
        mView.mPlanes[0] = cFxVector4(0, 0, 1, -1);
        mView.mPlanes[1] = cFxVector4(0, 0, -1, 100);
        draw().mCullingVolume = &mView;
        cFxMatrix4x4 identity;
        identity.setIdentity();
        draw().mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE,
                                                    cHcMatrixPipeline::VIEW_SPACE, identity);
    }
    void TearDown() override
    {
        draw().mCullingVolume = nullptr;
        cHcGeometry::setUpInstanceRenderBuffer(0, nullptr);
        GeometryTest::TearDown();
    }

    static cHcDrawInterface& draw() { return cHcDrawInterface::mSingleInstance; }

    // A controller whose last level is at `distance`, with one material so
    // that the level counts.
    void giveController(float distance)
    {
        cHcBaseMainHeap redirect(&mHeap, false);
        mModel->setLODControllerCount(1);
        mModel->getLODController(0)->setLODCount(1);
        mModel->getLODController(0)->setVisibleDistance(0, distance, false);
        mModel->setMaterialCount(1);
        mModel->setMaterial(0, *new cHcCollisionMaterial());
        mModel->findMaxVisibleDistances();
    }

    void drawAt(const cFxMatrix4x4& m, cHcLightingRig* rig = nullptr, bool transformsAreWorld = false,
                cHcAACacheWii* cache = nullptr)
    {
        mModel->draw(m, nullptr, rig, nullptr, false, -1, transformsAreWorld, cache);
    }

    cHcGeometry* mModel = nullptr;
    cRecordingNode* mRoot = nullptr;
    cHcCullingVolume mView;
};

// Must show: transform 0 a root, transform 1 its child, both identity; with M
// a translation by (5, 0, 0) both world matrices are M; with
// transforms-are-world both are the identity while the context's own matrix,
// used by nodes without a transform, is still M.
ENGINE_TEST_SUITE_STARTS_THREADS(GeometryDrawTest);
TEST_F(GeometryDrawTest, WorldTransformsFollowTheParentsAndTheModelMatrix)
{
    const cFxMatrix4x4 m = translation(5, 0, 0);
    cFxMatrix4x4 identity;
    identity.setIdentity();
    const struct
    {
        bool transformsAreWorld;
        cFxMatrix4x4 expected;
    } cases[] = {{false, m}, {true, identity}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.transformsAreWorld);
        mRoot->mDrawn.clear();
        drawAt(m, nullptr, c.transformsAreWorld);
        EXPECT_TRUE(sameMatrix(mModel->mWorldTransforms[0], c.expected));
        EXPECT_TRUE(sameMatrix(mModel->mWorldTransforms[1], c.expected));
        ASSERT_EQ(mRoot->mDrawn.size(), 1u);
        const cHcTransformSet& set = mRoot->mDrawn[0].mTransformSet;
        EXPECT_EQ(set.mCount, 2u);
        EXPECT_EQ(set.mMatrices, mModel->mWorldTransforms);
        EXPECT_TRUE(sameMatrix(*set.getTransform(-1), m));
        EXPECT_EQ(mRoot->mDrawn[0].mTransformsAreWorld, c.transformsAreWorld);
    }
    // A child's world matrix is its local one after its parent's world matrix.
    mModel->mLocalTransforms[1] = translation(0, 2, 0);
    drawAt(m);
    EXPECT_TRUE(sameMatrix(mModel->mWorldTransforms[1], translation(5, 2, 0)));
    // Nothing is current once the draw is over.
    EXPECT_EQ(draw().mDrawContext, nullptr);
}

// Must show: a model without LOD controllers draws with a maximum visible
// distance of 0: the far planes lie at view depth 0 and a sphere in front of
// the camera is outside both volumes. With a controller at 40, the far planes
// lie at depth 40, in the model's space too.
TEST_F(GeometryDrawTest, TheFarPlanesLieAtTheMaximumVisibleDistance)
{
    const cFxMatrix4x4 m = translation(0, 0, 5);
    drawAt(m);
    ASSERT_EQ(mRoot->mDrawn.size(), 1u);
    const cHcDrawContext& none = mRoot->mDrawn[0];
    EXPECT_EQ(none.mMaxVisibleDistance, 0.0f);
    EXPECT_EQ(none.mFarPlaneBase, -0.0f);
    EXPECT_EQ(none.mWorldCullingVolume.cullSphere(cFxVector4(0, 0, 10, 1), 1), cHcCullingVolume::kOutside);
    EXPECT_EQ(none.mModelCullingVolume.cullSphere(cFxVector4(0, 0, 5, 1), 1), cHcCullingVolume::kOutside);

    giveController(40.0f);
    drawAt(m);
    const cHcDrawContext& far = mRoot->mDrawn[1];
    EXPECT_EQ(far.mMaxVisibleDistance, 40.0f);
    EXPECT_EQ(far.mFarPlaneModelScale, 1.0f);
    EXPECT_EQ(far.mFarPlaneModelOffset, -5.0f);
    const struct
    {
        float worldZ;
        int world;
    } cases[] = {{30.0f, cHcCullingVolume::kInside},
                 {40.0f, cHcCullingVolume::kCrossing},
                 {45.0f, cHcCullingVolume::kOutside}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.worldZ);
        EXPECT_EQ(far.mWorldCullingVolume.cullSphere(cFxVector4(0, 0, c.worldZ, 1), 1), c.world);
        // The same place in the model's space, 5 nearer along z.
        EXPECT_EQ(far.mModelCullingVolume.cullSphere(cFxVector4(0, 0, c.worldZ - 5, 1), 1), c.world);
    }

    // A model scaled by 2: model distances are half the world's.
    cFxMatrix4x4 scaled = translation(0, 0, 0);
    scaled.m[0] = scaled.m[5] = scaled.m[10] = 2.0f;
    drawAt(scaled);
    const cHcDrawContext& halved = mRoot->mDrawn[2];
    EXPECT_EQ(halved.mFarPlaneModelScale, 0.5f);
    EXPECT_EQ(halved.mModelCullingVolume.cullSphere(cFxVector4(0, 0, 15, 1), 1), cHcCullingVolume::kInside);
    EXPECT_EQ(halved.mModelCullingVolume.cullSphere(cFxVector4(0, 0, 25, 1), 1), cHcCullingVolume::kOutside);
}

// The eye distance: the camera's depth from the world-to-view matrix, or the
// length of the viewpoint when the draw overrides it.
TEST_F(GeometryDrawTest, TheEyeDistanceComesFromTheViewOrTheViewpoint)
{
    giveController(40.0f);
    cFxMatrix4x4 worldToView = translation(0, 0, 7);
    draw().mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE, cHcMatrixPipeline::VIEW_SPACE,
                                                worldToView);
    const cFxMatrix4x4 m = translation(0, 0, 0);
    cHcTransformSet set;
    set.mInstanceMatrix = &m;
    cHcGeometryInstanceData instance;
    instance.mTransforms = &set;
    mModel->draw(instance);
    EXPECT_EQ(mRoot->mDrawn[0].mFarPlaneBase, -7.0f);
    EXPECT_EQ(mRoot->mDrawn[0].mWorldCullingVolume.mPlanes[1].w, 33.0f);

    instance.mViewpointOverride = true;
    instance.mViewpoint = cFxVector4(0, 3, 0, 4);
    mModel->draw(instance);
    EXPECT_EQ(mRoot->mDrawn[1].mFarPlaneBase, -5.0f);
    instance.mViewpoint = cFxVector4(0, 0, 0, 1e-20f); // counts as length 0
    mModel->draw(instance);
    EXPECT_EQ(mRoot->mDrawn[2].mFarPlaneBase, -0.0f);
}

// The instance data reaches the context: depth sort, forced level, level
// offset and scale, the cache (whose positions a draw rewinds), and a draw
// through a caller's transforms leaves the model's own alone.
TEST_F(GeometryDrawTest, TheInstanceDataReachesTheContext)
{
    cHcAACacheWii cache;
    cache.mSkinnedSetIndex = 3;
    cache.mReflectiveSetIndex = 4;
    const cFxMatrix4x4 m = translation(1, 1, 1);
    cFxMatrix4x4 callers[2] = {translation(7, 0, 0), translation(8, 0, 0)};
    cHcTransformSet set;
    set.mCount = 2;
    set.mMatrices = callers;
    set.mInstanceMatrix = &m;
    const cFxMatrix4x4 before = mModel->mWorldTransforms[1];
    cHcGeometryInstanceData instance;
    instance.mTransforms = &set;
    instance.mDepthSort = true;
    instance.mForcedLOD = 2;
    instance.mLODIndexOffset = 1;
    instance.mLODDistanceScale = 0.5f;
    instance.mAACache = &cache;
    mModel->draw(instance);

    ASSERT_EQ(mRoot->mDrawn.size(), 1u);
    const cHcDrawContext& context = mRoot->mDrawn[0];
    EXPECT_TRUE(context.mDepthSortRequest);
    EXPECT_EQ(context.mForcedLodIndex, 2);
    EXPECT_EQ(context.mLodIndexOffset, 1);
    EXPECT_EQ(context.mLodDistanceScale, 0.5f);
    EXPECT_EQ(context.mAACache, &cache);
    EXPECT_EQ(context.mTransformSet.mMatrices, callers);
    EXPECT_EQ(cache.mSkinnedSetIndex, 0u);
    EXPECT_EQ(cache.mReflectiveSetIndex, 0u);
    EXPECT_TRUE(sameMatrix(mModel->mWorldTransforms[1], before));
}

std::vector<cHcLightSource> twoPointLights()
{
    std::vector<cHcLightSource> lights(2);
    for (cHcLightSource& light : lights)
    {
        light.setType(cHcLightSource::LIGHT_TYPE_POINT);
        light.mPosition.setXYZW(0, 0, 0, 1);
        light.setAttenuation(cHcLightSource::ATTENUATION_RANGE, 1, 1, 0);
    }
    return lights;
}

// Must show: without controllers the far planes lie at depth 0, so a
// bounding box in front of the camera culls its subtree, while a tree whose
// top node ignores the cull check (each node hands the flag down) draws.
TEST_F(GeometryDrawTest, WithoutControllersBoundingNodesCullAllButThoseThatIgnoreTheCheck)
{
    std::vector<std::string> log;
    for (const bool ignore : {false, true})
    {
        cHcBaseMainHeap redirect(&mHeap, false);
        auto* inner = new cHcSGBoundingBox;
        inner->setBoxMin(cFxVector4(-1, -1, 9, 1));
        inner->setBoxMax(cFxVector4(1, 1, 11, 1));
        inner->setChildCount(1);
        inner->setChild(0, new scene_test::cTestSceneNode(ignore ? "ignoring" : "culled", &log));
        auto* root = new cHcSceneGraphNode;
        root->mIgnoreCullCheck = ignore;
        root->setChildCount(1);
        root->setChild(0, inner);
        mModel->setRoot(root);
        drawAt(translation(0, 0, 0));
    }
    EXPECT_EQ(log, std::vector<std::string>{"ignoring"});
}

// Must show: drawing with a lighting rig leaves every light selected, even
// when a node of the graph narrowed the selection.
TEST_F(GeometryDrawTest, DrawingWithARigLeavesEveryLightSelected)
{
    std::vector<cHcLightSource> lights = twoPointLights();
    cHcLightingRigReducable rig;
    rig.setLights(2, lights.data());
    mRoot->mRigToNarrow = &rig;
    drawAt(translation(0, 0, 0), &rig);
    ASSERT_EQ(mRoot->mDrawn.size(), 1u);
    EXPECT_EQ(mRoot->mDrawn[0].mLightingRig, &rig);
    EXPECT_EQ(rig.getSelected(), 0b11u);
}

// Must show: drawMultipleInstances with n = 0 draws nothing, and the rig
// still ends with every light selected.
TEST_F(GeometryDrawTest, NoInstancesDrawNothingAndLeaveEveryLightSelected)
{
    cHcGeometry::setUpInstanceRenderBuffer(4, &mHeap);
    std::vector<cHcLightSource> lights = twoPointLights();
    cHcLightingRigReducable rig;
    rig.setLights(2, lights.data());
    rig.selectPointLightsOverlapping(cFxVector4(50, 50, 50, 1), cFxVector4(51, 51, 51, 1));
    ASSERT_EQ(rig.getSelected(), 0u);

    mModel->drawMultipleInstances(0, nullptr, nullptr, &rig, nullptr);
    EXPECT_EQ(mRoot->mMultiCounts, std::vector<uint32_t>{0});
    EXPECT_TRUE(mRoot->mDrawn.empty());
    EXPECT_EQ(rig.getSelected(), 0b11u);
}

// Each instance gets its own context: its own model matrix and world
// transforms in scratch space, the culling volumes of its place; instances
// beyond the buffer's capacity are not drawn.
TEST_F(GeometryDrawTest, EachInstanceDrawsWithItsOwnContext)
{
    giveController(40.0f);
    cHcGeometry::setUpInstanceRenderBuffer(3, &mHeap);
    const cFxMatrix4x4 places[4] = {translation(1, 0, 0), translation(2, 0, 0), translation(3, 0, 0),
                                    translation(4, 0, 0)};
    mModel->mLocalTransforms[1] = translation(0, 1, 0);
    mModel->drawMultipleInstances(4, places, nullptr, nullptr, nullptr);

    EXPECT_EQ(mRoot->mMultiCounts, std::vector<uint32_t>{3});
    ASSERT_EQ(mRoot->mDrawn.size(), 3u);
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        const cHcDrawContext& context = mRoot->mDrawn[k];
        const cRecordingNode::sMatrices& matrices = mRoot->mMatrices[k];
        EXPECT_EQ(context.mTransformSet.mCount, 2u);
        EXPECT_TRUE(sameMatrix(matrices.mModel, places[k]));
        EXPECT_TRUE(sameMatrix(matrices.mTransforms[0], places[k]));
        EXPECT_TRUE(sameMatrix(matrices.mTransforms[1], translation(float(k + 1), 1, 0)));
        EXPECT_EQ(context.mMaxVisibleDistance, 40.0f);
        EXPECT_EQ(context.mFarPlaneModelOffset, 0.0f);
        EXPECT_EQ(context.mForcedLodIndex, -1);
        EXPECT_EQ(context.mAACache, nullptr);
    }
    // Without a buffer nothing is drawn.
    cHcGeometry::setUpInstanceRenderBuffer(0, nullptr);
    mModel->drawMultipleInstances(2, places, nullptr, nullptr, nullptr);
    EXPECT_EQ(mRoot->mMultiCounts.back(), 0u);
    EXPECT_EQ(mRoot->mDrawn.size(), 3u);
}

// Must show: a count of 0 releases the instance buffer and clears the
// statics; a second call with a new count replaces the buffer.
TEST_F(GeometryDrawTest, TheInstanceBufferIsReplacedAndReleased)
{
    geometry_files::cCountingHeap& heap = geometry_files::testHeap("TestInstanceBuffer");
    const int frees = heap.mFrees;
    cHcGeometry::setUpInstanceRenderBuffer(2, &heap);
    EXPECT_NE(cHcGeometry::mInstanceRenderingDCBuffer, nullptr);
    EXPECT_EQ(cHcGeometry::mNumOfInstances, 2u);
    EXPECT_EQ(cHcGeometry::mInstanceDrawContextHeap, &heap);
    EXPECT_EQ(cHcGeometry::mInstanceRenderingDCBuffer[1].mForcedLodIndex, -1);

    cHcGeometry::setUpInstanceRenderBuffer(5, &heap);
    EXPECT_EQ(heap.mFrees, frees + 1);
    EXPECT_EQ(cHcGeometry::mNumOfInstances, 5u);
    EXPECT_EQ(cHcGeometry::mInstanceRenderingDCBuffer[4].mLodDistanceScale, 1.0f);

    cHcGeometry::setUpInstanceRenderBuffer(0, &heap);
    EXPECT_EQ(heap.mFrees, frees + 2);
    EXPECT_EQ(cHcGeometry::mInstanceRenderingDCBuffer, nullptr);
    EXPECT_EQ(cHcGeometry::mNumOfInstances, 0u);
    EXPECT_EQ(cHcGeometry::mInstanceDrawContextHeap, nullptr);

    cHcGeometry::setUpInstanceRenderBuffer(1, &heap);
    cHcGeometry::staticTidyUp();
    EXPECT_EQ(heap.mFrees, frees + 3);
    EXPECT_EQ(cHcGeometry::mInstanceRenderingDCBuffer, nullptr);
}

} // namespace
