// The depth-sorted list: buckets, order, the copied draw context, a heap too
// small for one element, and the registry of all lists.
#include "scene/sorting/z_sorted_scene_graph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "platform/gx/gx_host.h"
#include "render/draw/draw_interface.h"
#include "render/viewports/render_target.h"
#include "render/viewports/view_port.h"
#include "tests/render/draw_fixture.h"
#include "tests/scene/scene_test_records.h"

namespace
{

using scene_test::cTestSceneNode;

// Far distance given to every test list; depths are written as fractions of it so that their sort
// keys are easy to read off.
constexpr float kFar = 1000.0f;

// Logs its name and the forced level of detail of the draw context it draws
// under; can queue another node into the list while it is drawn.
class cLoggingNode : public cTestSceneNode
{
public:
    cLoggingNode(const char* name, std::vector<std::string>* log) : cTestSceneNode(name, log) {}
    // Appends "name@lod" while a draw context is current and just the name otherwise, and notes
    // whether the draw interface says a depth-sorted draw is under way.
    void draw() const override
    {
        const cHcDrawContext* context = cHcDrawInterface::mSingleInstance.mDrawContext;
        mLog->push_back(mName + (context != nullptr ? "@" + std::to_string(context->mForcedLodIndex) : ""));
        mSortedFlagSeen = cHcDrawInterface::mSingleInstance.mZSortedDrawing;
        // When set, the node tries to queue itself again, at depth 1, into the list now being
        // drawn, and keeps what addNode answers.
        if (mRequeueInto != nullptr)
            mRequeued = mRequeueInto->addNode(1.0f, *this, false, false, -1);
    }

    // List the node re-queues itself into while it is drawn; null leaves draw without that step.
    cHcZSortedSceneGraph* mRequeueInto = nullptr;
    // Starts true so that a refused re-queue shows up as a change to false.
    mutable bool mRequeued = true;
    mutable bool mSortedFlagSeen = false;
};

class ZSortedSceneGraphTest : public ::testing::Test
{
protected:
    // The far distance is set before open, and the heap mark of the freshly opened, empty list is
    // kept so tests can check that drawing or reopening rewinds to it.
    void SetUp() override
    {
        mList.mFarDistance = kFar;
        mList.open();
        mEmptyMark = mList.mark();
        // No draw context is current outside queue, so any level a node logs while drawn comes
        // from what the list sets.
        cHcDrawInterface::mSingleInstance.mDrawContext = nullptr;
    }
    void TearDown() override { cHcDrawInterface::mSingleInstance.mDrawContext = nullptr; }

    // Queues under a current draw context that carries the given level.
    bool queue(const cHcSceneGraphNode& node, float depth, int lod = 0, bool drawChildren = false)
    {
        // The context lives only until this function returns, so an element that later draws with
        // this level must be drawing under the list's own copy of it.
        cHcDrawContext context;
        context.mTransformSet.setIdentity();
        context.mForcedLodIndex = lod;
        cHcDrawInterface::mSingleInstance.mDrawContext = &context;
        const bool queued = mList.addNode(depth, node, drawChildren, false, -1);
        // Cleared again so the pointer to the dying local does not outlive the call.
        cHcDrawInterface::mSingleInstance.mDrawContext = nullptr;
        return queued;
    }

    // Scans every bucket for the element that points at the node; -1 means the node was not
    // queued.
    int bucketOf(const cHcSceneGraphNode& node) const
    {
        const cHcZSortedSceneGraph::cBuckets& buckets = mList.getBuckets();
        for (int b = 0; b < cHcZSortedSceneGraph::kBucketCount; ++b)
            for (auto* e = buckets.getBucket(b).getFirst(); e != nullptr;
                 e = buckets.getBucket(b).getNext(*e))
                if (e->mNode == &node)
                    return b;
        return -1;
    }

    cHcZSortedSceneGraph mList;
    int mEmptyMark = 0;
    std::vector<std::string> mLog;
};

TEST_F(ZSortedSceneGraphTest, DepthsGoToTheirBucketsAndDrawFarthestFirst)
{
    // A depth of d times the far distance gets the key 1 - d, and the bucket is the key times 256:
    // 0.25 gives 0.75 × 256 = 192, 0.75 gives 64 and 0.5 gives 128. The nodes are queued out of
    // order, so the draw order has to come from the buckets.
    const struct
    {
        const char* name;
        float depth;
        int bucket;
    } cases[] = {{"quarter", 0.25f, 192}, {"threeQuarters", 0.75f, 64}, {"half", 0.5f, 128}};
    std::vector<std::unique_ptr<cLoggingNode>> nodes;
    for (const auto& c : cases)
    {
        nodes.push_back(std::make_unique<cLoggingNode>(c.name, &mLog));
        ASSERT_TRUE(queue(*nodes.back(), c.depth * kFar));
        EXPECT_EQ(bucketOf(*nodes.back()), c.bucket) << c.name;
        EXPECT_EQ(nodes.back()->mQueued, 1); // told it was queued
    }
    mList.draw();
    // Lower buckets draw first, so the farthest node leads; each draws at level 0, the level it
    // was queued with.
    EXPECT_EQ(mLog, (std::vector<std::string>{"threeQuarters@0", "half@0", "quarter@0"}));
}

TEST_F(ZSortedSceneGraphTest, EqualKeysKeepQueuingOrderExceptOneEqualToItsBucketsFirst)
{
    // All in bucket 128 (keys 0.5 to 0.504).
    const struct
    {
        const char* name;
        float key;
    } queued[] = {{"a", 0.501f}, {"b", 0.502f}, {"c", 0.502f}, {"d", 0.501f}};
    std::vector<std::unique_ptr<cLoggingNode>> nodes;
    for (const auto& q : queued)
    {
        nodes.push_back(std::make_unique<cLoggingNode>(q.name, &mLog));
        // The depth is chosen so that the key comes back to q.key; a and d, and b and c, go
        // through the same arithmetic and so get equal keys.
        ASSERT_TRUE(queue(*nodes.back(), (1.0f - q.key) * kFar));
        ASSERT_EQ(bucketOf(*nodes.back()), 128);
    }
    mList.draw();
    // Within the bucket keys run upwards (0.501 before 0.502) and b stays ahead of c, but d, equal
    // to a, which heads the bucket, is placed in front of it.
    EXPECT_EQ(mLog, (std::vector<std::string>{"d@0", "a@0", "b@0", "c@0"}));
}

TEST_F(ZSortedSceneGraphTest, DepthsBeyondTheFarPlaneOrAtTheEyeGoToTheEndBuckets)
{
    // At or beyond the far distance the key is at most 0 and clamps to bucket 0; at or behind the
    // eye it is at least 1 and clamps to 255.
    const struct
    {
        float depth;
        int bucket;
    } cases[] = {{2.0f * kFar, 0}, {kFar, 0}, {0.0f, 255}, {-5.0f, 255}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.depth);
        cLoggingNode node("n", &mLog);
        ASSERT_TRUE(queue(node, c.depth));
        EXPECT_EQ(bucketOf(node), c.bucket);
        // Reopening drops the element before node, a loop local, is destroyed, so each case finds
        // its own node alone in the list.
        mList.open();
    }
}

TEST_F(ZSortedSceneGraphTest, TheBucketOfAKeyIsClampedEvenForKeysWithoutANumber)
{
    // Keys below 0 go to bucket 0 and keys from 255/256 up go to 255: 0.999 × 256 is 255.74, and
    // 1.0 would give 256. NaN lands in 0 like the negative keys.
    const struct
    {
        float key;
        int bucket;
    } cases[] = {{0.0f, 0},
                 {0.999f, 255},
                 {1.0f, 255},
                 {-3.0f, 0},
                 {1e30f, 255},
                 {-1e30f, 0},
                 {0.25f, 64},
                 {std::numeric_limits<float>::infinity(), 255},
                 {-std::numeric_limits<float>::infinity(), 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(cHcZSortedSceneGraph::getZSortIndex(c.key), c.bucket);
    }
}

TEST_F(ZSortedSceneGraphTest, EachElementDrawsUnderACopyOfTheContextItWasQueuedWith)
{
    cLoggingNode near("near", &mLog);
    cLoggingNode far("far", &mLog);
    ASSERT_TRUE(queue(near, 100.0f, 1));
    ASSERT_TRUE(queue(far, 900.0f, 2));
    mList.draw();
    // far, at 900, draws first and under its own level 2, and near draws after it under level 1,
    // though the queuing context was gone before the draw.
    EXPECT_EQ(mLog, (std::vector<std::string>{"far@2", "near@1"}));
    EXPECT_TRUE(near.mSortedFlagSeen);
    // The sorted-drawing flag is on while the elements draw and off again afterwards, and no draw
    // context is left current.
    EXPECT_FALSE(cHcDrawInterface::mSingleInstance.mZSortedDrawing);
    EXPECT_EQ(cHcDrawInterface::mSingleInstance.mDrawContext, nullptr);
}

TEST_F(ZSortedSceneGraphTest, DrawChildrenDrawsTheChildrenInsteadOfTheNodeItself)
{
    cLoggingNode parent("parent", &mLog);
    parent.setChildCount(2);
    parent.setChild(0, new cLoggingNode("first", &mLog));
    parent.setChild(1, new cLoggingNode("second", &mLog));
    ASSERT_TRUE(queue(parent, 10.0f, 0, true));
    mList.draw();
    // With drawChildren set, the element draws the two children in child order and the parent's
    // own draw never runs, so its name is absent.
    EXPECT_EQ(mLog, (std::vector<std::string>{"first@0", "second@0"}));
}

TEST_F(ZSortedSceneGraphTest, DrawingEmptiesTheListAndRewindsItsHeap)
{
    cLoggingNode node("n", &mLog);
    ASSERT_TRUE(queue(node, 10.0f));
    // Queuing takes heap space, so the mark moves past the empty mark.
    EXPECT_GT(mList.mark(), mEmptyMark);
    EXPECT_EQ(mList.getElementCount(), 1);
    mList.draw();
    // Drawing closes the list as well as emptying it; the second draw, of the closed and empty
    // list, logs nothing.
    EXPECT_FALSE(mList.mOpen);
    EXPECT_EQ(mList.getElementCount(), 0);
    EXPECT_EQ(mList.mark(), mEmptyMark);
    mLog.clear();
    mList.draw();
    EXPECT_TRUE(mLog.empty());
}

TEST_F(ZSortedSceneGraphTest, ReopeningDropsWhatWasQueued)
{
    cLoggingNode node("n", &mLog);
    ASSERT_TRUE(queue(node, 10.0f));
    // Opening a filled list discards its element and returns the heap to the empty mark, so the
    // draw finds nothing to draw.
    mList.open();
    EXPECT_EQ(mList.getElementCount(), 0);
    EXPECT_EQ(mList.mark(), mEmptyMark);
    mList.draw();
    EXPECT_TRUE(mLog.empty());
}

TEST_F(ZSortedSceneGraphTest, ANodeQueuedWhileTheListIsDrawnIsRefusedSoItDrawsAtOnce)
{
    cLoggingNode node("n", &mLog);
    node.mRequeueInto = &mList;
    ASSERT_TRUE(queue(node, 10.0f));
    // During draw the node's addNode is refused, so mRequeued turns false; the single log line
    // shows the list did not draw the node a second time.
    mList.draw();
    EXPECT_FALSE(node.mRequeued);
    EXPECT_EQ(mLog.size(), 1u);
}

TEST(ZSortedSceneGraphSmallHeapTest, AHeapTooSmallForOneElementQueuesNothingAndDrawStillRewinds)
{
    // The list is built with a heap of 128, too small for one element, so its only addNode fails.
    cHcZSortedSceneGraph list(128);
    list.mFarDistance = kFar;
    list.open();
    const int empty = list.mark();
    std::vector<std::string> log;
    cLoggingNode node("n", &log);
    EXPECT_FALSE(list.addNode(500.0f, node, false, false, -1));
    EXPECT_EQ(list.getElementCount(), 0);
    // A node that is refused is not told it was queued.
    EXPECT_EQ(node.mQueued, 0);
    // Drawing still closes the list and rewinds the heap even though nothing was queued.
    list.draw();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(list.mOpen);
    EXPECT_EQ(list.mark(), empty);
}

TEST(ZSortedSceneGraphViewPortTest, AnAppliedViewPortsListQueuesByTheViewPortsFarPlane)
{
    GXHostReset();
    cHcViewPort view{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcDrawInterface draw;
    // Applying the view port hands the draw interface the view port's own list, opened and with
    // the far distance 2000; the depth queued below is half the view port's far clip and lands in
    // bucket 128.
    view.apply(draw, true);
    ASSERT_EQ(draw.mZSortedSceneGraph, &view.getZSortedSceneGraph());
    cHcZSortedSceneGraph& list = *draw.mZSortedSceneGraph;
    EXPECT_TRUE(list.mOpen);
    EXPECT_FLOAT_EQ(list.mFarDistance, 2000.0f);
    cTestSceneNode node;
    ASSERT_TRUE(list.addNode(0.5f * view.mFarClip, node, false, false, -1));
    const cHcZSortedSceneGraph::cSortedElement* element = list.getBuckets().getBucket(128).getFirst();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->mNode, &node);
}

// Counts, when drawn, the frame copies the graphics processor has been asked
// for so far.
class cCopyCountingNode : public cTestSceneNode
{
public:
    // Records how many frame copies had been recorded at the moment this node draws.
    void draw() const override { mCopiesBefore = frameCopiesRecorded(); }

    static int frameCopiesRecorded()
    {
        int copies = 0;
        // Counts recorded calls whose text starts with "GXCopyTex("; the 10 characters compared
        // are exactly that prefix, parenthesis included, so other names that begin with GXCopyTex
        // are not counted.
        for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
            copies += std::strncmp(GXHostRecordedCall(i), "GXCopyTex(", 10) == 0 ? 1 : 0;
        return copies;
    }

    mutable int mCopiesBefore = -1;
};

TEST(ZSortedSceneGraphCopyTest, ATargetAskingForACopyGetsTheFrameBeforeTheFirstElementDraws)
{
    // Runs the same passes with a copy requested and with none, so the copy is seen to come from
    // the request alone.
    for (const bool requested : {true, false})
    {
        SCOPED_TRACE(requested ? "copy requested" : "no copy requested");
        startTestDisplay();
        cHcRenderTarget target{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer()};
        // The target gets a copy buffer of the size the render target class reports, aligned to
        // 32, and is made current so that the list's draw sees its request.
        target.mCopyBuffer =
            gHcMainMemory->allocAligned(static_cast<int>(cHcRenderTarget::getCopyBufferSize()), 32);
        target.mCopyRequested = requested;
        cHcDrawInterface::mSingleInstance.mCurrentTarget = &target;

        cHcZSortedSceneGraph list;
        list.mFarDistance = kFar;
        list.open();
        cCopyCountingNode far;
        cCopyCountingNode near;
        ASSERT_TRUE(list.addNode(900.0f, far, false, false, -1));
        ASSERT_TRUE(list.addNode(100.0f, near, false, false, -1));
        // Recording starts only after queuing, so the counts cover the draw alone.
        GXHostSetRecording(true);
        list.draw();
        // Both nodes see one copy: it is made once, before the farther node draws, and not again
        // before the nearer one; without a request there is none.
        EXPECT_EQ(far.mCopiesBefore, requested ? 1 : 0);
        EXPECT_EQ(near.mCopiesBefore, requested ? 1 : 0);
        EXPECT_EQ(cCopyCountingNode::frameCopiesRecorded(), requested ? 1 : 0);

        // An empty list still makes its pass's copy.
        GXHostSetRecording(true);
        // Reopened with nothing queued, the draw still makes the single copy when one is
        // requested.
        list.open();
        list.draw();
        EXPECT_EQ(cCopyCountingNode::frameCopiesRecorded(), requested ? 1 : 0);
        GXHostSetRecording(false);
        // The target is a loop local, so it stops being current before it is tidied and goes out
        // of scope.
        cHcDrawInterface::mSingleInstance.mCurrentTarget = nullptr;
        target.tidy();
        stopTestDisplay();
    }
}

TEST(ZSortedSceneGraphRegistryTest, AfterShutdownAllNoListQueues)
{
    // Both lists exist before shutdownAll, and neither queues afterwards even when reopened, so
    // the call reaches every existing list; drawing them then logs nothing.
    cHcZSortedSceneGraph first;
    cHcZSortedSceneGraph second;
    first.mFarDistance = second.mFarDistance = kFar;
    cHcZSortedSceneGraph::shutdownAll();
    std::vector<std::string> log;
    cLoggingNode node("n", &log);
    for (cHcZSortedSceneGraph* list : {&first, &second})
    {
        list->open();
        EXPECT_FALSE(list->addNode(10.0f, node, false, false, -1));
        list->draw();
    }
    EXPECT_TRUE(log.empty());
}

} // namespace
