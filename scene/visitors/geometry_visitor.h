// The geometry visitor. Stand-in: it creates its dispatch table, which the
// collision queries start from, and sets no entry yet.
#pragma once

#include "scene/visitors/visitor_graph_node.h"

class cHcGeometryVisitor
{
public:
    static void registerDispatchTable()
    {
        mGeometryVisitorDispatchTable = cHcVisitorGraphNode::createDispatchTable("cHcGeometryVisitor");
    }

    static inline cHcVisitorDispatchTable* mGeometryVisitorDispatchTable = nullptr;
};
