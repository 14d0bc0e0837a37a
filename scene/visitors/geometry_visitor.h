// The geometry visitor. Stand-in: it registers its dispatch table and visits
// nothing yet.
#pragma once

#include "scene/visitors/visitor_graph_node.h"

class cHcGeometryVisitor
{
public:
    static void registerDispatchTable() { cHcVisitorGraphNode::addDispatchTable("cHcGeometryVisitor"); }
};
