// The collision sphere query. Stand-in: it registers its dispatch table and
// hits nothing yet.
#pragma once

#include "scene/visitors/visitor_graph_node.h"

class cHcCollisionSphere
{
public:
    static void registerDispatchTable() { cHcVisitorGraphNode::addDispatchTable("cHcCollisionSphere"); }
};
