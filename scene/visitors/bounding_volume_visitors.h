// The bounding-box and bounding-sphere visitors. Stand-ins: they create their
// dispatch tables and set no entry yet.
#pragma once

#include "scene/visitors/visitor_graph_node.h"

class cHcVisitorBoundingBox
{
public:
    static void registerDispatchTable()
    {
        mBoundingBoxDispatchTable = cHcVisitorGraphNode::createDispatchTable("cHcVisitorBoundingBox");
    }

    static inline cHcVisitorDispatchTable* mBoundingBoxDispatchTable = nullptr;
};

class cHcVisitorBoundingSphere
{
public:
    static void registerDispatchTable()
    {
        mBoundingSphereDispatchTable = cHcVisitorGraphNode::createDispatchTable("cHcVisitorBoundingSphere");
    }

    static inline cHcVisitorDispatchTable* mBoundingSphereDispatchTable = nullptr;
};
