// The walk of a visitor tree over a node tree: skipping, finishing, the
// collidable-only filter, sub-visitors and the cached class index.
#include "scene/visitors/visitor_graph_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/visitors/visitor_context.h"
#include "tests/scene/scene_test_records.h"

namespace
{

using scene_test::cTestDeepSceneNode;
using scene_test::cTestSceneNode;
using scene_test::cTestVisitor;

// Shared by every dispatch function below and cleared in SetUp. Tests compare it whole, so the
// order in which the walk enters nodes and visitors is part of what they check.
std::vector<std::string> sVisitorGraphNodeLog;

// Logs "visitor:node". A node whose name starts with "skip:" is entered by
// no visitor, one that starts with "skip" and the visitor's name not by that
// visitor; "done:" finishes every visitor, "done" and a visitor's name that
// visitor.
bool visitTestNode(cHcVisitorGraphNode& visitor, cHcSceneGraphNode& node, cHcVisitorContext&, bool& done)
{
    // Both casts assume the table sends only test scene nodes and test visitors here. Every test
    // builds its nodes and visitors from those classes.
    const std::string& name = static_cast<cTestSceneNode&>(node).mName;
    const std::string& visitorName = static_cast<cTestVisitor&>(visitor).mName;
    sVisitorGraphNodeLog.push_back(visitorName + ":" + name);
    // rfind(prefix, 0) == 0 is a prefix test. For example, at node "doneb" visitor "b" matches
    // "done" + "b" and finishes, while visitor "a" does not.
    if (name.rfind("done:", 0) == 0 || name.rfind("done" + visitorName, 0) == 0)
        done = true;
    // Returning false skips the node's subtree. A "done:" node still returns true, so finishing
    // and skipping stay independent.
    return name.rfind("skip" + visitorName, 0) != 0 && name.rfind("skip:", 0) != 0;
}

// Logs "deep" before delegating, so a test can tell this entry was chosen rather than
// visitTestNode.
bool visitDeepNode(cHcVisitorGraphNode& visitor, cHcSceneGraphNode& node, cHcVisitorContext& context,
                   bool& done)
{
    // The marker goes in before the delegate's "visitor:node" entry, which gives the order "deep",
    // "v:n".
    sVisitorGraphNodeLog.push_back("deep");
    return visitTestNode(visitor, node, context, done);
}

// Builds a tree from nested initialiser lists: a name, then the children.
struct sTree
{
    const char* mName;
    std::vector<sTree> mChildren;
};

// Builds depth first and allocates every node. Each test deletes only the returned root.
cHcSceneGraphNode* build(const sTree& tree)
{
    auto* node = new cTestSceneNode(tree.mName);
    node->setChildCount(static_cast<int>(tree.mChildren.size()));
    for (size_t i = 0; i < tree.mChildren.size(); ++i)
        node->setChild(static_cast<int>(i), build(tree.mChildren[i]));
    return node;
}

class VisitorWalkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sVisitorGraphNodeLog.clear();
        // Dispatch must be initialised before a table is created. TearDown shuts it down, so every
        // test starts with fresh keys and tables.
        cHcVisitorGraphNode::initDispatch();
        mTable = cHcVisitorGraphNode::createDispatchTable("cTestVisitor");
        cHcVisitorGraphNode::setDispatchEntry(mTable, "cTestSceneNode", &visitTestNode);
        cHcVisitorGraphNode::setDispatchEntry(mTable, "cTestDeepSceneNode", &visitDeepNode);
    }
    void TearDown() override { cHcVisitorGraphNode::shutdownDispatch(); }

    void walk(cHcSceneGraphNode& root, cHcVisitorGraphNode& visitor)
    {
        // setupForVisit comes before each walk. mContext is the fixture's, so a test that walks
        // twice reuses it, and each test reads its mFinishedMask after the walk.
        visitor.setupForVisit(mContext);
        root.visitAll(&visitor, mContext, 0);
    }

    cHcVisitorDispatchTable* mTable = nullptr;
    cHcVisitorContext mContext;
};

TEST_F(VisitorWalkTest, AVisitThatReturnsFalseSkipsTheSubtreeAndGoesOnWithTheNextSibling)
{
    cHcSceneGraphNode* root =
        build({"root", {{"skip:me", {{"hidden", {}}}}, {"next", {{"leaf", {}}}}, {"last", {}}}});
    cTestVisitor visitor(mTable, "v");
    walk(*root, visitor);
    EXPECT_EQ(sVisitorGraphNodeLog, (std::vector<std::string>{"v:root", "v:skip:me", "v:next", "v:leaf", "v:last"}));
    // Skipping a subtree finishes nothing.
    EXPECT_EQ(mContext.mFinishedMask, 0u);
    delete root;
}

TEST_F(VisitorWalkTest, DoneEndsTheWalkOfASingleVisitorEverywhereInTheTree)
{
    cHcSceneGraphNode* root = build({"root", {{"a", {{"done:", {}}, {"a2", {}}}}, {"b", {{"b1", {}}}}}});
    cTestVisitor visitor(mTable, "v");
    walk(*root, visitor);
    // "a2", "b" and "b1" are never entered: finishing ends the whole walk, not only the current
    // subtree. Bit 0 is the single visitor's bit.
    EXPECT_EQ(sVisitorGraphNodeLog, (std::vector<std::string>{"v:root", "v:a", "v:done:"}));
    EXPECT_EQ(mContext.mFinishedMask, 1u);
    delete root;
}

TEST_F(VisitorWalkTest, TheFirstVisitResolvesTheClassIndexAndLaterVisitsUseTheCache)
{
    cTestSceneNode node("n");
    // -1 marks a node whose class index has not been looked up yet.
    EXPECT_EQ(node.mDispatchIndex, -1);
    cTestVisitor visitor(mTable, "v");
    walk(node, visitor);
    // The walk stored the key set's index for the node's class name.
    const int key = cHcVisitorGraphNode::mDispatchKeys->getIndexForKey(cFxName<char>("cTestSceneNode"));
    EXPECT_EQ(node.mDispatchIndex, key);

    // A cached index is trusted: pointing it at another class's entry
    // dispatches there without consulting the key set.
    node.mDispatchIndex = static_cast<int16_t>(
        cHcVisitorGraphNode::mDispatchKeys->getIndexForKey(cFxName<char>("cTestDeepSceneNode")));
    sVisitorGraphNodeLog.clear();
    walk(node, visitor);
    // "deep" shows the forged cached index picked visitDeepNode even though the node is a
    // cTestSceneNode.
    EXPECT_EQ(sVisitorGraphNodeLog, (std::vector<std::string>{"deep", "v:n"}));
}

TEST_F(VisitorWalkTest, ANodeOfAClassWithoutAKeyHasNoVisitFunctionAndIsWalkedThrough)
{
    scene_test::cTestUnreflectedNode middle;
    middle.setChildCount(1);
    middle.setChild(0, new cTestSceneNode("below"));
    cTestVisitor visitor(mTable, "v");
    walk(middle, visitor);
    // No key is found, so the index stays -1. The node itself logs nothing, yet its child is still
    // entered.
    EXPECT_EQ(middle.mDispatchIndex, -1);
    EXPECT_EQ(sVisitorGraphNodeLog, (std::vector<std::string>{"v:below"}));
}

TEST_F(VisitorWalkTest, CollidableOnlySkipsANonCollidableNodeWithItsSubtree)
{
    cHcSceneGraphNode* root =
        build({"root", {{"soft", {{"under-soft", {}}}}, {"solid", {{"under-solid", {}}}}}});
    // Child 0 is "soft".
    static_cast<cTestSceneNode*>(root->getChild(0))->mCollidable = false;
    cTestVisitor visitor(mTable, "v");
    visitor.mCollidableOnly = true;
    walk(*root, visitor);
    // Neither "soft" nor its child is logged, so the filter drops the node before its visit
    // function is called.
    EXPECT_EQ(sVisitorGraphNodeLog, (std::vector<std::string>{"v:root", "v:solid", "v:under-solid"}));

    sVisitorGraphNodeLog.clear();
    visitor.mCollidableOnly = false;
    walk(*root, visitor);
    // With the filter off, all five nodes are entered. The same visitor and context can walk
    // again.
    EXPECT_EQ(sVisitorGraphNodeLog.size(), 5u);
    delete root;
}

TEST_F(VisitorWalkTest, AVisitorWithoutATableGoesOnWhereThereAreChildrenAndStopsAtLeaves)
{
    cHcSceneGraphNode* root = build({"root", {{"leaf", {}}}});
    cTestVisitor visitor; // no table
    cHcSceneGraphNode& leaf = *root->getChild(0);
    const struct
    {
        cHcSceneGraphNode* node;
        bool goesOn;
    } cases[] = {{root, true}, {&leaf, false}};
    for (const auto& c : cases)
    {
        unsigned long long skip = 0;
        unsigned int index = 0;
        // With no table, the result depends only on children. The root has one, so the walk goes
        // on and skip stays 0. The leaf has none, so the walk stops and skip comes back 1.
        EXPECT_EQ(visitor.visitAllWithSingleSceneNode(*c.node, mContext, skip, index), c.goesOn);
        EXPECT_EQ(skip, c.goesOn ? 0u : 1u);
    }
    delete root;
}

TEST_F(VisitorWalkTest, SubVisitorsSkipAndFinishOnTheirOwnWhileTheOthersGoOn)
{
    // Sub-visitor "a" skips "skipa" subtrees; "b" finishes at "doneb".
    cHcSceneGraphNode* root =
        build({"root", {{"skipa", {{"x", {}}}}, {"y", {{"doneb", {}}, {"z", {}}}}, {"w", {}}}});
    // The group has no table and only carries its two children through the walk.
    cTestVisitor group; // no table: walks for its sub-visitors
    group.setChildCount(2);
    group.setChild(0, new cTestVisitor(mTable, "a"));
    group.setChild(1, new cTestVisitor(mTable, "b"));
    walk(*root, group);
    // Trace: both enter "root". At "skipa", a returns false, so "x" is b's alone. b finishes on
    // entering "doneb", so "z" and "w" are a's alone.
    EXPECT_EQ(sVisitorGraphNodeLog, (std::vector<std::string>{"a:root", "b:root", "a:skipa", "b:skipa", "b:x", "a:y", "b:y",
                                              "a:doneb", "b:doneb", "a:z", "a:w"}));
    // Combined with the test below, sub-visitor 0 owns bit 1 and sub-visitor 1 owns bit 2. The
    // group's bit 0 stays clear while a is still going.
    EXPECT_EQ(mContext.mFinishedMask, 1u << 2); // b only
    delete root;
}

TEST_F(VisitorWalkTest, WhenEverySubVisitorHasFinishedTheGroupHasFinished)
{
    cHcSceneGraphNode* root = build({"root", {{"done:", {}}, {"after", {}}}});
    cTestVisitor group;
    group.setChildCount(2);
    group.setChild(0, new cTestVisitor(mTable, "a"));
    group.setChild(1, new cTestVisitor(mTable, "b"));
    walk(*root, group);
    EXPECT_EQ(sVisitorGraphNodeLog, (std::vector<std::string>{"a:root", "b:root", "a:done:", "b:done:"}));
    // Both sub-visitors finish at "done:", which sets their bits 1 and 2 and the group's bit 0.
    // "after" is never entered.
    EXPECT_EQ(mContext.mFinishedMask, 0b111u);
    delete root;
}

} // namespace
