// What the visit tests share: the dispatch start-up, models built in code
// around a node tree, and a recording sub-visitor that notes which test
// nodes a visit reaches.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/draw/matrix_pipeline.h"
#include "scene/draw_start_up.h"
#include "scene/geometry/geometry.h"
#include "scene/nodes/scene_graph_node.h"
#include "scene/visitors/visitor_context.h"
#include "scene/visitors/visitor_graph_node.h"
#include "tests/scene/scene_test_records.h"

namespace visittest
{

inline std::vector<std::string>& reached()
{
    static std::vector<std::string> log;
    return log;
}

inline bool recordTestNode(cHcVisitorGraphNode&, cHcSceneGraphNode& node, cHcVisitorContext&, bool&)
{
    reached().push_back(static_cast<scene_test::cTestSceneNode&>(node).mName);
    return true;
}

inline cFxMatrix4x4 translation(float x, float y, float z)
{
    cFxMatrix4x4 m = gIdentity;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

inline cFxMatrix4x4 scale(float s)
{
    cFxMatrix4x4 m = gIdentity;
    m.m[0] = m.m[5] = m.m[10] = s;
    return m;
}

// Every visitor table of the draw start-up, and a table for the recorder.
class VisitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reached().clear();
        registerSceneGraphNodeTypes();
        mRecorderTable = cHcVisitorGraphNode::createDispatchTable("cTestVisitor");
        cHcVisitorGraphNode::setDispatchEntry(mRecorderTable, "cTestSceneNode", &recordTestNode);
    }
    void TearDown() override
    {
        for (cHcGeometry* model : mModels)
            delete model;
        cHcSceneGraphNode::shutdownRegistry();
        cHcVisitorGraphNode::shutdownDispatch();
    }

    // A model around `root` with `transforms` identity transforms, deleted
    // by the fixture.
    cHcGeometry* model(cHcSceneGraphNode* root, int transforms = 1)
    {
        auto* geometry = new cHcGeometry;
        geometry->setSourceLToPTransformCount(transforms);
        geometry->setRoot(root);
        mModels.push_back(geometry);
        return geometry;
    }

    static cHcSceneGraphNode* parentOf(std::vector<cHcSceneGraphNode*> children)
    {
        auto* node = new cHcSceneGraphNode;
        node->setChildCount(static_cast<int>(children.size()));
        for (size_t i = 0; i < children.size(); ++i)
            node->setChild(static_cast<int>(i), children[i]);
        return node;
    }

    static cHcSceneGraphNode* leaf(const char* name) { return new scene_test::cTestSceneNode(name); }

    cHcVisitorDispatchTable* mRecorderTable = nullptr;
    std::vector<cHcGeometry*> mModels;
};

} // namespace visittest
