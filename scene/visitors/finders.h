// The named-object and level-of-detail finders. Stand-ins: they create their
// dispatch tables, set no entry and find nothing yet.
#pragma once

#include "scene/visitors/visitor_graph_node.h"

class cHcNamedObjectFinder
{
public:
    static void registerDispatchTable()
    {
        mNamedObjectFinderDispatchTable = cHcVisitorGraphNode::createDispatchTable("cHcNamedObjectFinder");
    }

    static inline cHcVisitorDispatchTable* mNamedObjectFinderDispatchTable = nullptr;
};

class cHcVisitorFindLODSelector
{
public:
    static void registerDispatchTable()
    {
        mLodSelectorDispatchTable = cHcVisitorGraphNode::createDispatchTable("cHcVisitorFindLODSelector");
    }

    static inline cHcVisitorDispatchTable* mLodSelectorDispatchTable = nullptr;
};
