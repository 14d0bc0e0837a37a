// The bounding-box and bounding-sphere visitors. Stand-ins: they register
// their dispatch tables and visit nothing yet.
#pragma once

#include "scene/visitors/visitor_graph_node.h"

class cHcVisitorBoundingBox
{
public:
    static void registerDispatchTable() { cHcVisitorGraphNode::addDispatchTable("cHcVisitorBoundingBox"); }
};

class cHcVisitorBoundingSphere
{
public:
    static void registerDispatchTable() { cHcVisitorGraphNode::addDispatchTable("cHcVisitorBoundingSphere"); }
};
