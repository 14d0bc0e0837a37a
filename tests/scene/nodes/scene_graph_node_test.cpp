// The node base: child arrays, ownership, drawing and the largest visible
// distance.
#include "scene/nodes/scene_graph_node.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_records.h"

namespace
{

using scene_test::cTestSceneNode;

TEST(SceneGraphNodeTest, AFreshNodeHasNoChildrenAndAnUnresolvedDispatchIndex)
{
    // A default-constructed node is the starting state every other test relies on: no array, no
    // owned or referenced children, not yet added to a sorter, and -1 in the dispatch index.
    const cHcSceneGraphNode node;
    EXPECT_EQ(node.mChildCount, 0);
    EXPECT_EQ(node.mChildCapacity, 0);
    EXPECT_EQ(node.mChildren, nullptr);
    EXPECT_EQ(node.mDispatchIndex, -1);
    EXPECT_EQ(node.mChildOwnership, 0);
    EXPECT_EQ(node.mAddedToSorter, 0);
    EXPECT_EQ(node.countChildrenRecursive(), 0);
}

TEST(SceneGraphNodeTest, SetChildPastTheCountRaisesItAndTheSkippedSlotHoldsNoChild)
{
    // The counter is shared by all three children, and the inner scope makes the parent's
    // destructor run before the final check.
    int destroyed = 0;
    {
        cHcSceneGraphNode parent;
        parent.setChildCount(4);
        // The loader has filled two slots so far.
        parent.setChild(0, new cTestSceneNode("a", nullptr, &destroyed));
        parent.setChild(1, new cTestSceneNode("b", nullptr, &destroyed));
        // Lowering the count by hand after slots 0 and 1 are filled leaves the capacity at 4 but
        // the count at 2, so the next write lands past the count.
        parent.mChildCount = 2;

        // Writing slot 3 while the count is 2 should raise the count to slot plus one, which is 4;
        // slot 2 stays null, and the recursive count skips it, giving 3.
        parent.setChild(3, new cTestSceneNode("d", nullptr, &destroyed));
        EXPECT_EQ(parent.mChildCount, 4);
        EXPECT_EQ(parent.getChild(2), nullptr);
        EXPECT_EQ(parent.countChildrenRecursive(), 3);
    }
    EXPECT_EQ(destroyed, 3); // the empty slot was not deleted
}

TEST(SceneGraphNodeTest, ASecondChildCountReleasesTheFirstArrayAndItsChildren)
{
    int destroyed = 0;
    cHcSceneGraphNode parent;
    parent.setChildCount(2);
    parent.setChild(0, new cTestSceneNode("a", nullptr, &destroyed));
    parent.setChild(1, new cTestSceneNode("b", nullptr, &destroyed));

    // A new count should delete both owned children (destroyed reaches 2) and hand back a fresh
    // all-null array whose capacity equals the new count.
    parent.setChildCount(3);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(parent.mChildCount, 3);
    EXPECT_EQ(parent.mChildCapacity, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(parent.getChild(i), nullptr);

    // A count of zero frees the array altogether rather than keeping an empty allocation.
    parent.setChildCount(0);
    EXPECT_EQ(parent.mChildren, nullptr);
    EXPECT_EQ(parent.mChildCapacity, 0);
}

TEST(SceneGraphNodeTest, ACountOutsideWhatTheNodeCanHoldLeavesItWithoutChildren)
{
    // -1 and one past kMaxChildren bracket the accepted range from both sides, and either must
    // leave the node as if it had never been sized.
    for (const int count : {-1, cHcSceneGraphNode::kMaxChildren + 1})
    {
        SCOPED_TRACE(count);
        cHcSceneGraphNode node;
        node.setChildCount(count);
        EXPECT_EQ(node.mChildCount, 0);
        EXPECT_EQ(node.mChildCapacity, 0);
        EXPECT_EQ(node.mChildren, nullptr);
    }
}

TEST(SceneGraphNodeDeathTest, ASlotAtOrBeyondTheCapacityStops)
{
    cHcSceneGraphNode node;
    node.setChildCount(2);
    cHcSceneGraphNode child;
    // Slot 2 on a two-slot node is one past the last index; the expected message names both the
    // slot and the capacity.
    EXPECT_DEATH(node.setChild(2, &child), "Child slot 2 outside a node of 2 slots");
}

TEST(SceneGraphNodeTest, TheOwnershipMaskKeepsTheChildrenItMarksAsReferences)
{
    // Bit i set in the mask marks child i as a reference the parent must not delete: 0x0005 keeps
    // children 0 and 2, and kOwnershipHandleBit alone keeps all three.
    const struct
    {
        uint16_t mask;
        int survivors[3];
    } cases[] = {
        {0x0000, {0, 0, 0}},
        {0x0002, {0, 1, 0}},
        {0x0005, {1, 0, 1}},
        {cHcSceneGraphNode::kOwnershipHandleBit, {1, 1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mask);
        int destroyed[3] = {};
        cTestSceneNode* children[3];
        {
            cHcSceneGraphNode parent;
            parent.setChildCount(3);
            for (int i = 0; i < 3; ++i)
            {
                children[i] = new cTestSceneNode("", nullptr, &destroyed[i]);
                parent.setChild(i, children[i]);
            }
            // The mask is written after every child is set and before the parent leaves scope, so
            // only the destructor acts on it.
            parent.mChildOwnership = c.mask;
        }
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(destroyed[i], c.survivors[i] ? 0 : 1) << "child " << i;
            // The survivors are deleted here so the test itself does not leak them.
            if (c.survivors[i])
                delete children[i];
        }
    }
}

TEST(SceneGraphNodeTest, DeletingTheRootDeletesEveryDescendantOnce)
{
    int destroyed = 0;
    auto* root = new cTestSceneNode("root", nullptr, &destroyed);
    root->setChildCount(2);
    auto* middle = new cTestSceneNode("middle", nullptr, &destroyed);
    middle->setChildCount(2);
    middle->setChild(0, new cTestSceneNode("x", nullptr, &destroyed));
    middle->setChild(1, new cTestSceneNode("y", nullptr, &destroyed));
    root->setChild(0, middle);
    root->setChild(1, new cTestSceneNode("z", nullptr, &destroyed));
    // The four descendants are middle, x, y and z; the root is not counted here, but its own
    // destructor also bumps the counter, giving 5 below.
    EXPECT_EQ(root->countChildrenRecursive(), 4);
    delete root;
    EXPECT_EQ(destroyed, 5);
}

TEST(SceneGraphNodeTest, DrawingHandsTheParentsCullFlagToEveryChildBeforeItDraws)
{
    std::vector<std::string> log;
    cTestSceneNode root("root", &log);
    root.setChildCount(2);
    auto* a = new cTestSceneNode("a", &log);
    auto* b = new cTestSceneNode("b", &log);
    a->setChildCount(1);
    auto* a1 = new cTestSceneNode("a1", &log);
    a->setChild(0, a1);
    root.setChild(0, a);
    root.setChild(1, b);
    a->mIgnoreCullCheck = true; // as a file may set it
    a1->mIgnoreCullCheck = true;

    // The log order root, a, a1, b shows depth-first drawing with each parent before its children;
    // afterwards a and a1 hold root's false, so the parent's flag overwrites what each child had.
    root.draw();
    EXPECT_EQ(log, (std::vector<std::string>{"root", "a", "a1", "b"}));
    EXPECT_FALSE(a->mIgnoreCullCheck);
    EXPECT_FALSE(a1->mIgnoreCullCheck);

    // With root's flag true, the overwrite now carries true down to every descendant,
    // grandchildren included.
    root.mIgnoreCullCheck = true;
    root.draw();
    EXPECT_TRUE(a1->mIgnoreCullCheck);
    EXPECT_TRUE(b->mIgnoreCullCheck);
}

TEST(SceneGraphNodeTest, TheLargestVisibleDistanceComesFromTheDeepestAnswer)
{
    cHcSceneGraphNode root;
    // A node with no children answers 0.
    EXPECT_FLOAT_EQ(root.findMaxVisibleDistance(), 0.0f);
    root.setChildCount(2);
    auto* near = new cTestSceneNode();
    near->mVisibleDistance = 40.0f;
    auto* holder = new cHcSceneGraphNode();
    holder->setChildCount(1);
    auto* far = new cTestSceneNode();
    far->mVisibleDistance = 60.0f;
    holder->setChild(0, far);
    root.setChild(0, near);
    root.setChild(1, holder);
    // holder is a plain node with no distance of its own, so the 60 reaches the root only through
    // far's override one level down; it outranks near's 40.
    EXPECT_FLOAT_EQ(root.findMaxVisibleDistance(), 60.0f);
}

} // namespace
