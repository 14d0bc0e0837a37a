// Model files made by the asset tool from tests/scene/data/models/, loaded
// with the visitor dispatch of the draw start-up in place, for the collision
// and finder tests.
#pragma once

#include "scene/draw_start_up.h"
#include "scene/visitors/visitor_graph_node.h"
#include "tests/scene/geometry/model_tool_files.h"

namespace collisiontest
{

class CollisionModelTest : public modeltest::ModelFileTest
{
protected:
    void SetUp() override
    {
        ModelFileTest::SetUp();
        registerSceneGraphNodeTypes();
    }
    void TearDown() override
    {
        cHcSceneGraphNode::shutdownRegistry();
        cHcVisitorGraphNode::shutdownDispatch();
        ModelFileTest::TearDown();
    }

    // The description SOURCE as a binary model file, loaded.
    cHcGeometry* load(const std::string& source) { return ModelFileTest::load(source, true, source); }
};

} // namespace collisiontest
