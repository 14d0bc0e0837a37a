// The collision sphere query. Stand-in: it creates its dispatch table as a
// copy of the geometry visitor's and hits nothing yet.
#pragma once

#include "scene/visitors/geometry_visitor.h"
#include "scene/visitors/visitor_graph_node.h"

class cHcCollisionSphere
{
public:
    static void registerDispatchTable()
    {
        mCollisionSphereDispatchTable = cHcVisitorGraphNode::createDispatchTable(
            "cHcCollisionSphere", cHcGeometryVisitor::mGeometryVisitorDispatchTable);
    }

    static inline cHcVisitorDispatchTable* mCollisionSphereDispatchTable = nullptr;
};
