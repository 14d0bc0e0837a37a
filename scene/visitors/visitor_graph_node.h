// The base of every visitor. A visitor is walked over a model's node tree and
// picks the function for each node by the node's class, through the dispatch
// table of the visitor's class; nodes whose class has no entry are simply
// walked through. A visitor's children are its sub-visitors: the whole
// visitor tree walks the node tree at once, each visitor numbered in
// pre-order and tracked by one bit of the skip and finished masks, so a tree
// holds at most kMaxVisitors visitors.
//
// The dispatch (one key set over the reflected scene-graph classes and one
// table per visitor class) is built by the draw start-up and destroyed by the
// draw shutdown, on the main thread. Visits run on the caller's thread; a
// node's class index is cached in the node without a lock, so one tree is
// never visited from two threads at once.
#pragma once

#include "scene/nodes/scene_graph_node.h"
#include "scene/visitors/dispatch_table.h"

class cHcVisitorContext;

// Returns whether the visitor goes on into the node's subtree; setting done
// tells that the visitor has finished for the whole visit.
using tHcVisitFunction = bool (*)(cHcVisitorGraphNode& visitor, cHcSceneGraphNode& node,
                                  cHcVisitorContext& context, bool& done);
using cHcVisitorDispatchTable = tHcDispatchTable<tHcVisitFunction>;

// A visit function written for its own visitor and node classes, as a
// table entry: hcVisitEntry<&cHcSomeVisitor::visitBoundingBox>. An entry is
// stored under the key of one class and a node's key is that of its exact
// class, so the node casts are sound.
template <auto tFunction> struct sHcVisitEntry;
template <class tVisitor, class tNode, bool (*tFunction)(tVisitor&, tNode&, cHcVisitorContext&, bool&)>
struct sHcVisitEntry<tFunction>
{
    static bool call(cHcVisitorGraphNode& visitor, cHcSceneGraphNode& node, cHcVisitorContext& context,
                     bool& done)
    {
        return tFunction(static_cast<tVisitor&>(visitor), static_cast<tNode&>(node), context, done);
    }
};
template <auto tFunction> inline constexpr tHcVisitFunction hcVisitEntry = &sHcVisitEntry<tFunction>::call;

class cHcVisitorGraphNode : public cHcSceneGraphNode
{
public:
    static constexpr int kMaxVisitors = 64;

    // table is the visitor class's table; without one the visitor walks every
    // node.
    explicit cHcVisitorGraphNode(const cHcVisitorDispatchTable* table = nullptr) : mDispatchTable(table) {}

    bool isVisitorGraphNode() const override { return true; }
    // Calls each sub-visitor's in child order; derived visitors prepare
    // themselves first and then call this.
    virtual void setupForVisit(const cHcVisitorContext& context);

    // Lets this visitor and its sub-visitors see one node. index is this
    // visitor's number on entry and the number of its last descendant on
    // return. Returns whether any of them goes on into the node's subtree.
    bool visitAllWithSingleSceneNode(cHcSceneGraphNode& node, cHcVisitorContext& context,
                                     unsigned long long& skipMask, unsigned int& index);

    // The node's class index, resolved through the key set on its first visit
    // and cached in the node; cHcDispatchTableKeySet::kNoKey for a class
    // outside the key set (such a node has no visit function).
    static int getDispatchIndex(cHcSceneGraphNode& node);

    // Builds the key set over the reflected class "cHcSceneGraphNode".
    static void initDispatch();
    // Destroys the key set, then every table of gHcDispatchTableRegistry.
    static void shutdownDispatch();
    static bool isDispatchReady() { return mDispatchKeys != nullptr; }

    // What each visitor class's registerDispatchTable does first: a table of
    // null entries sized by the key set, linked at the tail of the registry,
    // a copy of copyOf's entries when given. Null before initDispatch.
    static cHcVisitorDispatchTable* createDispatchTable(const char* visitorClassName,
                                                        const cHcVisitorDispatchTable* copyOf = nullptr);
    // Sets the entry of a node class; a name without a key sets nothing.
    static void setDispatchEntry(cHcVisitorDispatchTable* table, const char* nodeClassName,
                                 tHcVisitFunction function);

    // Test support: the tables of the registry in their order, by the name of
    // the visitor class that created them.
    static int getDispatchTableCount();
    static const char* getDispatchTableName(int index);

    static cHcDispatchTableClassKeySet* mDispatchKeys;

    // Nodes whose isCollidable() is false are skipped with their subtrees.
    bool mCollidableOnly = false;
    const cHcVisitorDispatchTable* mDispatchTable;
};
