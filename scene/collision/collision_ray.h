// The collision ray query. Stand-in: it creates its dispatch table as a
// copy of the geometry visitor's, carries the ray's settings and hits
// nothing yet.
#pragma once

#include "foundation/maths/vector4.h"
#include "scene/visitors/geometry_visitor.h"
#include "scene/visitors/visitor_graph_node.h"

class cHcCollisionRay : public cHcVisitorGraphNode
{
public:
    cHcCollisionRay() : cHcVisitorGraphNode(mCollisionRayDispatchTable) {}

    static void registerDispatchTable()
    {
        mCollisionRayDispatchTable = cHcVisitorGraphNode::createDispatchTable(
            "cHcCollisionRay", cHcGeometryVisitor::mGeometryVisitorDispatchTable);
    }

    cFxVector4 mStart{0.0f, 0.0f, 0.0f, 1.0f};
    cFxVector4 mDirection;
    float mLength = 0.0f;
    float mMaxLength = 0.0f;
    bool mNearestOnly = false;
    bool mSkipBackFaces = false;

    static inline cHcVisitorDispatchTable* mCollisionRayDispatchTable = nullptr;
};
