// The collision upright cylinder query. Stand-in: it creates its dispatch table as a
// copy of the geometry visitor's and hits nothing yet.
#pragma once

#include "scene/visitors/geometry_visitor.h"
#include "scene/visitors/visitor_graph_node.h"

class cHcCollisionCylinder
{
public:
    static void registerDispatchTable()
    {
        mCollisionCylinderDispatchTable = cHcVisitorGraphNode::createDispatchTable(
            "cHcCollisionCylinder", cHcGeometryVisitor::mGeometryVisitorDispatchTable);
    }

    static inline cHcVisitorDispatchTable* mCollisionCylinderDispatchTable = nullptr;
};
