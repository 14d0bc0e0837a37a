// How the bounding, level-of-detail, material, collision, light-selector,
// inserter and sorter nodes cull, draw and visit their subtrees under a draw
// context.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/memory/memory_config.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/draw/draw_statistics.h"
#include "render/geometry/primitive_set.h"
#include "render/lighting/lighting_rig.h"
#include "render/materials/base_material.h"
#include "render/shaders/shader.h"
#include "scene/geometry/geometry.h"
#include "scene/nodes/bounding_nodes.h"
#include "scene/nodes/material_nodes.h"
#include "scene/nodes/occluder.h"
#include "scene/sorting/z_sorted_scene_graph.h"
#include "scene/visitors/visitor_context.h"
#include "tests/render/draw_fixture.h"
#include "tests/render/geometry/primitive_set_builder.h"
#include "tests/scene/scene_test_records.h"

namespace
{

using namespace primtest;
using scene_test::cTestSceneNode;
using scene_test::cTestVisitor;

std::vector<std::string> sLog;

cHcDrawInterface& draw()
{
    return cHcDrawInterface::mSingleInstance;
}

// Logs "name" when drawn, "name@pass" under a material, "name:inside" when
// the current context's inside flag is set, and "multi:name" for each
// multi-instance draw with the instances not excluded.
class cLeaf : public cTestSceneNode
{
public:
    explicit cLeaf(const char* name) : cTestSceneNode(name) {}
    void draw() const override
    {
        std::string entry = mName;
        if (mLogPass)
            entry += "@" + std::to_string(::draw().mCurrentPass);
        const cHcDrawContext* context = ::draw().mDrawContext;
        if (context != nullptr && context->mInside)
            entry += ":inside";
        sLog.push_back(entry);
    }
    void drawMulti(cHcMultiDrawContext& multi) const override
    {
        std::string entry = "multi:" + mName;
        for (uint32_t i = 0; i < multi.mInstanceCount; ++i)
            if (!multi.isExcluded(i))
                entry += " " + std::to_string(i);
        sLog.push_back(entry);
    }
    bool mLogPass = false;
};

bool logVisit(cHcVisitorGraphNode&, cHcSceneGraphNode& node, cHcVisitorContext&, bool&)
{
    sLog.push_back("visit:" + static_cast<cTestSceneNode&>(node).mName);
    return true;
}

// A material whose shader has `passes` passes; it sets nothing.
class cPassMaterial : public cHcBaseMaterial
{
public:
    class cShader : public cHcShader
    {
    public:
        explicit cShader(uint32_t passes) { mNumPasses = passes; }
        int getUVChannel(unsigned int) override { return 0; }
        void updateMatrices(cHcMatrixPipeline&) override {}
        void updateBlendingMatrices(unsigned int, const unsigned short*) override {}
    };
    explicit cPassMaterial(uint32_t passes = 1) { setShader(new cShader(passes)); }
    void apply(unsigned int, cHcLightingRig*, bool) override {}
    void finalApply() override {}
    void unapply() override {}
    cHcBaseMaterial* clone() override { return nullptr; }
};

template <class tNode> tNode* withChildren(tNode* node, std::initializer_list<cHcSceneGraphNode*> children)
{
    node->setChildCount(static_cast<int>(children.size()));
    int i = 0;
    for (cHcSceneGraphNode* child : children)
        node->setChild(i++, child);
    return node;
}

cHcSGBoundingBox* box(cFxVector4 min, cFxVector4 max, std::initializer_list<cHcSceneGraphNode*> children)
{
    auto* node = withChildren(new cHcSGBoundingBox, children);
    node->setBoxMin(min);
    node->setBoxMax(max);
    return node;
}

cHcSGBoundingSphere* sphere(cFxVector4 centre, float radius, std::initializer_list<cHcSceneGraphNode*> children)
{
    auto* node = withChildren(new cHcSGBoundingSphere, children);
    node->mCentre = centre;
    node->mRadius = radius;
    return node;
}

// The view looks down +z from the origin (view space = world space); the
// culling volumes keep z between 1 and 100, in model and world space alike.
class NodeDrawTest : public PrimitiveSetHeaps
{
protected:
    void SetUp() override
    {
        PrimitiveSetHeaps::SetUp();
        startTestDisplay();
        draw().init();
        draw().mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE,
                                                    cHcMatrixPipeline::VIEW_SPACE, gIdentity);
        sLog.clear();
        mContext.mTransformSet.setIdentity();
        cHcCullingVolume volume;
        volume.mPlaneCount = 2;
        volume.mPlanes[0] = cFxVector4(0, 0, 1, -1);
        volume.mPlanes[1] = cFxVector4(0, 0, -1, 100);
        mContext.mModelCullingVolume = volume;
        mContext.mWorldCullingVolume = volume;
        mContext.mFarPlaneModelScale = 1.0f;
        draw().setDrawContext(mContext, false);
    }
    void TearDown() override
    {
        draw().mDrawContext = nullptr;
        draw().mZSortedSceneGraph = nullptr;
        draw().mZSortedDrawing = false;
        draw().shutdown();
        stopTestDisplay();
        PrimitiveSetHeaps::TearDown();
    }

    cHcDrawContext mContext;
};

using Log = std::vector<std::string>;

// Must show: a box wholly inside sets the inside flag for its subtree, so a
// box below it draws even where it lies outside; the flag is clear again
// after. A box outside draws nothing; a crossing sphere sets no flag.
TEST_F(NodeDrawTest, ABoxInsideMarksItsSubtreeInsideAndRestoresTheFlag)
{
    cHcSceneGraphNode* outsideBelow = box({0, 0, 200, 1}, {1, 1, 201, 1}, {new cLeaf("deep")});
    cHcSceneGraphNode* root = withChildren(
        new cHcSceneGraphNode,
        {box({-1, -1, 10, 1}, {1, 1, 12, 1}, {new cLeaf("in"), outsideBelow}),
         box({-1, -1, 200, 1}, {1, 1, 202, 1}, {new cLeaf("out")}),
         sphere({0, 0, 1, 1}, 2, {new cLeaf("crossing")}), new cLeaf("after")});
    root->draw();
    EXPECT_EQ(sLog, (Log{"in:inside", "deep:inside", "crossing", "after"}));
    EXPECT_FALSE(mContext.mInside);
    delete root;
}

// A crossing sphere still asks the box itself: a box whose enclosing sphere
// crosses the near plane while the box lies wholly beyond it is inside.
TEST_F(NodeDrawTest, ACrossingEnclosingSphereFallsBackToTheBoxTest)
{
    cHcSceneGraphNode* flat = box({-10, -10, 2, 1}, {10, 10, 2.5f, 1}, {new cLeaf("flat")});
    flat->draw();
    EXPECT_EQ(sLog, (Log{"flat:inside"}));
    delete flat;
}

// Must show: a sphere on transform 3 under a transform that scales by 2
// tests twice its radius, in world space.
TEST_F(NodeDrawTest, ASphereOnAScaledTransformTestsTheScaledRadius)
{
    cFxMatrix4x4 matrices[4] = {gIdentity, gIdentity, gIdentity, gIdentity};
    matrices[3].scaleBy(2, 2, 2);
    matrices[3].setTranslation(cFxVector4(0, 0, -0.5f, 1));
    mContext.mTransformSet.mFlags = 0;
    mContext.mTransformSet.mCount = 4;
    mContext.mTransformSet.mMatrices = matrices;
    // Centre at z -0.5 after the transform, 1.5 in front of the near plane:
    // radius 1 is outside, radius 2 crosses.
    cHcSGBoundingSphere* scaled = sphere({0, 0, 0, 1}, 1, {new cLeaf("scaled")});
    scaled->mTransformID = 3;
    scaled->draw();
    EXPECT_EQ(sLog, (Log{"scaled"}));
    matrices[3] = gIdentity;
    matrices[3].setTranslation(cFxVector4(0, 0, -0.5f, 1));
    sLog.clear();
    scaled->draw();
    EXPECT_TRUE(sLog.empty());
    delete scaled;
}

// An occluder that hides handle 7 hides the occluded box that carries it
// and its subtree, and a geometry node that carries it; others draw.
TEST_F(NodeDrawTest, TheOccluderHidesTheNodesWhoseHandleItAnswersNoFor)
{
    class cHideSeven : public cHcOccluder
    {
    public:
        bool isVisible(const cHcSceneGraphNode&, int16_t handle) override { return handle != 7; }
    } occluder;
    mContext.mOccluder = &occluder;
    auto occluded = [](int16_t handle, const char* name)
    {
        auto* node = withChildren(new cHcSGBoundingBoxOccluded, {new cLeaf(name)});
        node->setBoxMin(cFxVector4(-1, -1, 10, 1));
        node->setBoxMax(cFxVector4(1, 1, 12, 1));
        node->mOcclusionHandle = handle;
        return node;
    };
    cHcSceneGraphNode* root = withChildren(new cHcSceneGraphNode, {occluded(7, "hidden"), occluded(3, "shown")});
    root->draw();
    EXPECT_EQ(sLog, (Log{"shown:inside"}));
    delete root;

    cHcGeometryNode geometry;
    geometry.mOcclusionHandle = 7;
    EXPECT_FALSE(geometry.isVisibleForDraw());
    geometry.mOcclusionHandle = -1;
    EXPECT_TRUE(geometry.isVisibleForDraw());
}

// Must show: the first visible sphere of a depth-sorted draw goes to the
// list and is drawn with it; the second draws at once. With a list too
// small for one element, both draw at once.
TEST_F(NodeDrawTest, TheFirstVisibleSphereOfASortedDrawIsQueued)
{
    cHcSceneGraphNode* root = withChildren(new cHcSceneGraphNode, {sphere({0, 0, 50, 1}, 1, {new cLeaf("first")}),
                                                                   sphere({0, 0, 20, 1}, 1, {new cLeaf("second")})});
    const struct
    {
        int heapSize;
        Log now;
        Log withTheList;
    } cases[] = {{cHcZSortedSceneGraph::kDefaultHeapSize, {"second:inside"}, {"first:inside"}},
                 {128, {"first:inside", "second:inside"}, {}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.heapSize);
        cHcZSortedSceneGraph list(c.heapSize);
        list.mFarDistance = 100.0f;
        list.open();
        draw().mZSortedSceneGraph = &list;
        sLog.clear();
        mContext.mDepthSortRequest = true;
        root->draw();
        EXPECT_EQ(sLog, c.now);
        EXPECT_FALSE(mContext.mDepthSortRequest);
        sLog.clear();
        list.draw();
        EXPECT_EQ(sLog, c.withTheList);
        draw().mZSortedSceneGraph = nullptr;
        draw().setDrawContext(mContext, false);
    }
    delete root;
}

// Must show: a one-child sorter hands its child to the list; one with more
// children hands itself; while the list draws, a sorter draws its children.
TEST_F(NodeDrawTest, ASorterHandsOverItsSubtreeUnlessTheListIsDrawing)
{
    cHcZSortedSceneGraph list;
    list.mFarDistance = 100.0f;
    list.open();
    draw().mZSortedSceneGraph = &list;
    auto* only = new cLeaf("only");
    cHcSGNodeZSorter* single = withChildren(new cHcSGNodeZSorter, {only});
    cHcSGNodeZSorter* pair = withChildren(new cHcSGNodeZSorter, {new cLeaf("a"), new cLeaf("b")});
    single->mTransformID = pair->mTransformID = -1;
    // Drawn far to near: the single child first.
    single->mSortPoint = cFxVector4(0, 0, 80, 1);
    pair->mSortPoint = cFxVector4(0, 0, 20, 1);
    single->draw();
    pair->draw();
    EXPECT_TRUE(sLog.empty());
    ASSERT_EQ(list.getElementCount(), 2);
    EXPECT_EQ(only->mQueued, 1);
    list.draw();
    EXPECT_EQ(sLog, (Log{"only", "a", "b"}));

    sLog.clear();
    draw().mZSortedDrawing = true;
    pair->draw();
    EXPECT_EQ(sLog, (Log{"a", "b"}));
    draw().mZSortedDrawing = false;
    EXPECT_EQ(list.getElementCount(), 0);
    delete single;
    delete pair;
}

// Three levels at 10, 20 and 30 plus one extra child, the point at depth z.
class LodSelectorTest : public NodeDrawTest
{
protected:
    void SetUp() override
    {
        NodeDrawTest::SetUp();
        mController.setLODCount(3);
        for (unsigned int i = 0; i < 3; ++i)
            mController.setVisibleDistance(i, 10.0f * (i + 1), false);
        mSelector = withChildren(new cHcSGNodeLODSelector,
                                 {new cLeaf("level0"), new cLeaf("level1"), new cLeaf("level2"), new cLeaf("extra")});
        mSelector->mLODController = &mController;
        mSelector->mTransformID = -1;
    }
    void TearDown() override
    {
        delete mSelector;
        NodeDrawTest::TearDown();
    }
    Log drawAt(float z)
    {
        sLog.clear();
        mSelector->mPoint = cFxVector4(0, 0, z, 1);
        mSelector->draw();
        return sLog;
    }

    cHcGeometryLODController mController;
    cHcSGNodeLODSelector* mSelector = nullptr;
};

// Must show: the level by distance, a forced level, the index offset (not
// past the last level), and beyond the maximum only the extra children.
TEST_F(LodSelectorTest, TheLevelFollowsDistanceForcingAndTheOffset)
{
    const struct
    {
        const char* name;
        float z;
        int forced;
        int offset;
        Log drawn;
    } cases[] = {
        {"near", 5, -1, 0, {"level0", "extra"}},
        {"middle", 15, -1, 0, {"level1", "extra"}},
        {"forced 1", 25, 1, 0, {"level1", "extra"}},
        {"offset: level 0 becomes 1", 5, -1, 1, {"level1", "extra"}},
        {"offset: level 2 stays", 25, -1, 1, {"level2", "extra"}},
        {"beyond the maximum", 40, -1, 0, {"extra"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mContext.mForcedLodIndex = c.forced;
        mContext.mLodIndexOffset = c.offset;
        EXPECT_EQ(drawAt(c.z), c.drawn);
    }
    // The context's distance and far planes are left at the controller's.
    EXPECT_EQ(mContext.mMaxVisibleDistance, 30.0f);
    EXPECT_EQ(mContext.mWorldCullingVolume.mPlanes[1].w, 30.0f);
}

// Must show: the multi-instance draw gives each chosen level the instances
// that chose it and draws neither the extra child nor an instance beyond
// the maximum.
TEST_F(LodSelectorTest, EachInstanceDrawsItsOwnLevelAndNoneBeyondTheMaximum)
{
    cFxMatrix4x4 places[3] = {gIdentity, gIdentity, gIdentity};
    places[1].setTranslation(cFxVector4(0, 0, 10, 1));
    places[2].setTranslation(cFxVector4(0, 0, 40, 1));
    cHcDrawContext contexts[3];
    for (int i = 0; i < 3; ++i)
    {
        contexts[i] = mContext;
        contexts[i].mTransformSet.mInstanceMatrix = &places[i];
    }
    mSelector->mPoint = cFxVector4(0, 0, 5, 1);
    uint32_t bits = 0;
    cHcMultiDrawContext multi(3, cFxBitArray(32, &bits), contexts);
    mSelector->drawMulti(multi);
    EXPECT_EQ(sLog, (Log{"multi:level0 0", "multi:level1 1"}));
}

// Must show: a visit with bias 2 enters level 0 and the extra children, bias
// 1 the last level and the extras, any other bias every child.
TEST_F(LodSelectorTest, TheVisitBiasChoosesTheLevelsVisited)
{
    cHcVisitorGraphNode::initDispatch();
    cHcVisitorDispatchTable* table = cHcVisitorGraphNode::createDispatchTable("cTestVisitor");
    cHcVisitorGraphNode::setDispatchEntry(table, "cTestSceneNode", &logVisit);
    // Visits dispatch on the reflected class: the children are plain test
    // nodes.
    cHcSGNodeLODSelector* selector =
        withChildren(new cHcSGNodeLODSelector, {new cTestSceneNode("level0"), new cTestSceneNode("level1"),
                                                new cTestSceneNode("level2"), new cTestSceneNode("extra")});
    selector->mLODController = &mController;
    const struct
    {
        eLodVisitBias bias;
        Log visited;
    } cases[] = {{eLodVisitBias_MostDetailed, {"visit:level0", "visit:extra"}},
                 {eLodVisitBias_LeastDetailed, {"visit:level2", "visit:extra"}},
                 {eLodVisitBias_All, {"visit:level0", "visit:level1", "visit:level2", "visit:extra"}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bias);
        sLog.clear();
        cHcVisitorContext context;
        context.mLodVisitBias = c.bias;
        cTestVisitor visitor(table, "v");
        visitor.setupForVisit(context);
        selector->visitAll(&visitor, context, 0);
        EXPECT_EQ(sLog, c.visited);
    }
    delete selector;
    cHcVisitorGraphNode::shutdownDispatch();
}

// Must show: the largest of the controller's maximum and the children's
// distances is written back into the controller.
TEST_F(LodSelectorTest, FindMaxVisibleDistanceWritesBack)
{
    static_cast<cLeaf*>(mSelector->getChild(3))->mVisibleDistance = 55.0f;
    EXPECT_EQ(mSelector->findMaxVisibleDistance(), 55.0f);
    EXPECT_EQ(mController.mMaxVisibleDistance, 55.0f);
    static_cast<cLeaf*>(mSelector->getChild(3))->mVisibleDistance = 5.0f;
    EXPECT_EQ(mSelector->findMaxVisibleDistance(), 55.0f);
}

// Must show: three passes draw the subtree three times, with passes 0, 1, 2.
// A hidden material draws nothing, yet a visit still enters its subtree and
// leaves the material current.
TEST_F(NodeDrawTest, AMaterialNodeDrawsItsSubtreeOncePerPass)
{
    cPassMaterial material(3);
    auto* leaf = new cLeaf("leaf");
    leaf->mLogPass = true;
    cHcSGNodeMaterial* node = withChildren(new cHcSGNodeMaterial, {leaf});
    node->mMaterial = &material;
    node->draw();
    EXPECT_EQ(sLog, (Log{"leaf@0", "leaf@1", "leaf@2"}));

    sLog.clear();
    material.setVisible(false);
    node->draw();
    uint32_t bits = 0;
    cHcMultiDrawContext multi(1, cFxBitArray(32, &bits), &mContext);
    node->drawMulti(multi);
    EXPECT_TRUE(sLog.empty());

    cHcVisitorGraphNode::initDispatch();
    cHcVisitorDispatchTable* table = cHcVisitorGraphNode::createDispatchTable("cTestVisitor");
    cHcVisitorGraphNode::setDispatchEntry(table, "cTestSceneNode", &logVisit);
    cHcVisitorContext context;
    cTestVisitor visitor(table, "v");
    visitor.setupForVisit(context);
    // Visits dispatch on the reflected class: the child is a plain test node.
    cHcSGNodeMaterial* visited = withChildren(new cHcSGNodeMaterial, {new cTestSceneNode("child")});
    visited->mMaterial = &material;
    visited->visitAll(&visitor, context, 0);
    EXPECT_EQ(sLog, (Log{"visit:child"}));
    EXPECT_EQ(context.mCurrentMaterial, &material);
    cHcVisitorGraphNode::shutdownDispatch();
    delete visited;
    delete node;
}

// Must show: a custom distance of 10 under a context's 50 clears the inside
// flag for the subtree (and moves the far planes in) and restores both; 80
// clears nothing.
TEST_F(NodeDrawTest, ANearerCustomDistanceClearsTheInsideFlagForTheSubtree)
{
    const struct
    {
        float custom;
        Log drawn;
        float farInside;
    } cases[] = {{10.0f, {"leaf"}, 10.0f}, {80.0f, {"leaf:inside"}, 50.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.custom);
        cPassMaterial material;
        material.setHasCustomMaxVisibleDistance(true);
        material.setCustomMaxVisibleDistance(c.custom);
        cHcSGNodeMaterial node;
        node.mMaterial = &material;
        mContext.mMaxVisibleDistance = 50.0f;
        mContext.mInside = true;
        mContext.mWorldCullingVolume.mPlanes[1].w = 7.0f;
        cHcSGNodeMaterial::cCullVolumeState state;
        node.setupCullingVolumes(mContext, state);
        EXPECT_EQ(mContext.mWorldCullingVolume.mPlanes[1].w, c.farInside);
        node.restoreCullingVolumes(mContext, state);
        EXPECT_EQ(mContext.mWorldCullingVolume.mPlanes[1].w, 7.0f);

        sLog.clear();
        withChildren(&node, {new cLeaf("leaf")});
        node.draw();
        EXPECT_EQ(sLog, c.drawn);
        EXPECT_TRUE(mContext.mInside);
    }
}

// Must show: a collision node draws its own set with pass 0 and no rig, and
// none of its children.
TEST_F(NodeDrawTest, ACollisionNodeDrawsItsSetAloneWithPassZeroAndNoRig)
{
    cPassMaterial material(2);
    cHcLightingRigReducable rig;
    mContext.mLightingRig = &rig;
    cHcSGCollisionNode* node = withChildren(new cHcSGCollisionNode, {new cLeaf("child")});
    node->mMaterial = &material;
    auto* desc = new cHcCollisionPrimitiveSetDesc;
    desc->mPrimitiveSet = build(oneTriangle());
    node->setPrimitiveSetByDesc(*desc);
    draw().mCurrentPass = 1;
    GXHostSetRecording(true);
    node->draw();
    GXHostSetRecording(false);
    int displayLists = 0;
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        displayLists += std::string(GXHostRecordedCall(i)).rfind("GXCallDisplayList(", 0) == 0 ? 1 : 0;
    EXPECT_TRUE(sLog.empty());
    EXPECT_EQ(draw().mCurrentMaterial, &material);
    EXPECT_EQ(draw().mCurrentPass, 0u);
    EXPECT_EQ(draw().mWii.mLightingRig, nullptr);
    EXPECT_EQ(displayLists, 1);
    delete node;
}

// Mend: an inserter pushes its sets (the last first) once per frame; a second
// draw in the frame links nothing twice, and the end of the scene empties
// the list.
TEST_F(NodeDrawTest, AnInserterQueuesEachSetOnceAndTheSceneEndEmptiesTheList)
{
    cPassMaterial material;
    auto* inserter = new cHcSGMatPrimListInserter;
    inserter->setPrimitiveSetByDescCount(2);
    for (int i = 0; i < 2; ++i)
        inserter->setPrimitiveSetByDesc(i, *build(oneTriangle()));
    inserter->setMaterial(&material);
    inserter->draw();
    inserter->draw();
    const cHcPrimitiveSet* first = inserter->getPrimitiveSet(0);
    const cHcPrimitiveSet* second = inserter->getPrimitiveSet(1);
    EXPECT_EQ(material.mPrimitiveSets, second);
    EXPECT_EQ(second->mNext, first);
    EXPECT_EQ(first->mNext, nullptr);
    draw().endScene();
    EXPECT_EQ(material.mPrimitiveSets, nullptr);
    EXPECT_EQ(second->mNext, nullptr);
    delete inserter;
}

// Must show (with the model draw): a light selector narrows the rig for its
// subtree; the model draw ends with every light selected.
TEST_F(NodeDrawTest, ALightSelectorNarrowsTheRigUntilTheModelDrawEnds)
{
    cHcLightSource lights[2];
    for (int i = 0; i < 2; ++i)
    {
        lights[i].setType(cHcLightSource::LIGHT_TYPE_POINT);
        lights[i].mPosition.setXYZW(i == 0 ? 0.0f : 50.0f, 0, 0, 1);
        lights[i].setAttenuation(cHcLightSource::ATTENUATION_RANGE, 1, 1, 0);
    }
    cHcLightingRigReducable rig;
    rig.setLights(2, lights);

    class cSelectionLeaf : public cLeaf
    {
    public:
        using cLeaf::cLeaf;
        void draw() const override { mSelected = ::draw().mDrawContext->mLightingRig->getSelected(); }
        mutable uint64_t mSelected = 0;
    };
    auto* leaf = new cSelectionLeaf("lit");
    cHcSGBoundingBox area;
    area.setBoxMin(cFxVector4(-1, -1, -1, 1));
    area.setBoxMax(cFxVector4(1, 1, 1, 1));
    cHcSGLightSelectorByBox* selector = withChildren(new cHcSGLightSelectorByBox, {leaf});
    selector->mBoundingBox = &area;

    cHcGeometry model;
    model.setRoot(selector);
    model.draw(gIdentity, nullptr, &rig, nullptr, false, -1, false, nullptr);
    EXPECT_EQ(leaf->mSelected, 0b01u);
    EXPECT_EQ(rig.getSelected(), 0b11u);
}

} // namespace
