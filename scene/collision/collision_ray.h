// The collision ray query. Stand-in: it creates its dispatch table as a
// copy of the geometry visitor's and hits nothing yet.
#pragma once

#include "scene/visitors/geometry_visitor.h"
#include "scene/visitors/visitor_graph_node.h"

class cHcCollisionRay
{
public:
    static void registerDispatchTable()
    {
        mCollisionRayDispatchTable = cHcVisitorGraphNode::createDispatchTable(
            "cHcCollisionRay", cHcGeometryVisitor::mGeometryVisitorDispatchTable);
    }

    static inline cHcVisitorDispatchTable* mCollisionRayDispatchTable = nullptr;
};
