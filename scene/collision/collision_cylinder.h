// The collision upright cylinder query. Stand-in: it registers its dispatch table and
// hits nothing yet.
#pragma once

#include "scene/visitors/visitor_graph_node.h"

class cHcCollisionCylinder
{
public:
    static void registerDispatchTable() { cHcVisitorGraphNode::addDispatchTable("cHcCollisionCylinder"); }
};
