#pragma once

// Reflection records for the scene tests, in the shape the metadata
// generator emits: a few test classes below the node base and the visitor
// base (whose records are the renderer's generated ones). A global test
// environment (scene_test_records.cpp) registers them before the first test,
// so the dispatch key set built at start-up numbers them.

#include <string>
#include <vector>

#include "scene/nodes/scene_graph_node.h"
#include "scene/visitors/visitor_graph_node.h"

namespace scene_test
{

// Appends its name to a shared log when drawn; counts its destruction.
class cTestSceneNode : public cHcSceneGraphNode
{
public:
    explicit cTestSceneNode(const char* name = "", std::vector<std::string>* log = nullptr,
                            int* destroyed = nullptr)
        : mName(name), mLog(log), mDestroyed(destroyed)
    {
    }
    ~cTestSceneNode() override
    {
        if (mDestroyed != nullptr)
            ++*mDestroyed;
    }
    void draw() const override
    {
        if (mLog != nullptr)
            mLog->push_back(mName);
        cHcSceneGraphNode::draw();
    }
    float findMaxVisibleDistance() override
    {
        const float below = cHcSceneGraphNode::findMaxVisibleDistance();
        return below > mVisibleDistance ? below : mVisibleDistance;
    }
    bool isCollidable() const override { return mCollidable; }
    void addedToZSorter() const override { ++mQueued; }

    std::string mName;
    std::vector<std::string>* mLog;
    int* mDestroyed;
    float mVisibleDistance = 0.0f;
    bool mCollidable = true;
    mutable int mQueued = 0;
};

// Two levels below the node base.
class cTestDeepSceneNode : public cTestSceneNode
{
public:
    using cTestSceneNode::cTestSceneNode;
};

// Two node classes whose names share a bucket of the dispatch key set.
class cTestBucketNodeHA : public cHcSceneGraphNode
{
};
class cTestBucketNodeAD : public cHcSceneGraphNode
{
};

// A reflected class that is not a node: it takes no key.
class cTestNotANode
{
public:
    virtual ~cTestNotANode() = default;
};

// Derived from the node base but not reflected: it has no key.
class cTestUnreflectedNode : public cHcSceneGraphNode
{
};

class cTestVisitor : public cHcVisitorGraphNode
{
public:
    explicit cTestVisitor(const cHcVisitorDispatchTable* table = nullptr, const char* name = "")
        : cHcVisitorGraphNode(table), mName(name)
    {
    }

    std::string mName;
};

inline constexpr const char* kBucketNameA = "cTestBucketNodeHA";
inline constexpr const char* kBucketNameB = "cTestBucketNodeAD";

// The node classes of a model file, as the renderer's metadata describes them.
inline constexpr const char* kModelNodeClassNames[] = {
    "cHcSceneGraphNode",        "cHcGeometryNode",
    "cHcGeometryNodeSameState", "cHcGeometryNodeSameStateSkinned",
    "cHcSGMatPrimListInserter", "cHcSGBoundingBox",
    "cHcSGBoundingBoxOccluded", "cHcSGBoundingSphere",
    "cHcSGCollisionNode",       "cHcSGLightSelectorByBox",
    "cHcSGNodeBlendTransforms", "cHcSGNodeLODSelector",
    "cHcSGNodeMaterial",        "cHcSGNodeZSorter",
};

// Every registered class that is a cHcSceneGraphNode: the model's node
// classes, the seven visitor classes and the records above.
inline constexpr const char* kNodeClassNames[] = {
    "cHcSceneGraphNode",
    "cHcGeometryNode",
    "cHcGeometryNodeSameState",
    "cHcGeometryNodeSameStateSkinned",
    "cHcSGMatPrimListInserter",
    "cHcSGBoundingBox",
    "cHcSGBoundingBoxOccluded",
    "cHcSGBoundingSphere",
    "cHcSGCollisionNode",
    "cHcSGLightSelectorByBox",
    "cHcSGNodeBlendTransforms",
    "cHcSGNodeLODSelector",
    "cHcSGNodeMaterial",
    "cHcSGNodeZSorter",
    "cHcVisitorGraphNode",
    "cHcVisitorPrimitive",
    "cHcVisitorBounds",
    "cHcVisitorBoundingBox",
    "cHcVisitorBoundingSphere",
    "cHcVisitorFindLODBounds",
    "cHcVisitorFindLODSelector",
    "cTestSceneNode",
    "cTestDeepSceneNode",
    kBucketNameA,
    kBucketNameB,
    "cTestVisitor",
};

void registerSceneTestRecords();

} // namespace scene_test
