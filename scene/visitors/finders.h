// The named-object and level-of-detail finders. Stand-ins: they register
// their dispatch tables and find nothing yet.
#pragma once

#include "scene/visitors/visitor_graph_node.h"

class cHcNamedObjectFinder
{
public:
    static void registerDispatchTable() { cHcVisitorGraphNode::addDispatchTable("cHcNamedObjectFinder"); }
};

class cHcVisitorFindLODSelector
{
public:
    static void registerDispatchTable()
    {
        cHcVisitorGraphNode::addDispatchTable("cHcVisitorFindLODSelector");
    }
};
