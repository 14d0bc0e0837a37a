/*
 * Runs a visitor tree over one scene node and builds the dispatch that picks each visitor's
 * function by node class. initDispatch makes the class key set in the main heap. Each visitor
 * class then gets a table from createDispatchTable, which links it into gHcDispatchTableRegistry,
 * and fills it through setDispatchEntry. During a visit, getDispatchIndex turns a node's class
 * into a key index and caches it in the node. visitAllWithSingleSceneNode calls a visitor's entry,
 * then recurses into its sub-visitors, keeping the pre-order index and the skip and finished masks
 * in step. shutdownDispatch frees the key set and then deletes every registered table.
 */
#include "scene/visitors/visitor_graph_node.h"

#include <new>
#include <typeinfo>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "reflection/types/delta_class.h"
#include "scene/visitors/visitor_context.h"

cHcDispatchTableClassKeySet* cHcVisitorGraphNode::mDispatchKeys = nullptr;

namespace
{

// The heap the key set was built in, to give it back to.
cFxMemoryHeap* sKeySetHeap = nullptr;

// Visitors past the 64th of a tree have no bit: they never skip nor finish.
unsigned long long bitOf(unsigned int visitor)
{
    // Visitor 3 gets 0b1000; visitor 64 and later get 0, so setting their bit changes nothing and
    // testing it always reads clear.
    return visitor < static_cast<unsigned int>(cHcVisitorGraphNode::kMaxVisitors) ? 1ull << visitor : 0ull;
}

} // namespace

void cHcVisitorGraphNode::setupForVisit(const cHcVisitorContext& context)
{
    // Null children and children that are not visitors are passed over, so only sub-visitors are
    // prepared, depth first in child order.
    for (int i = 0; i < mChildCount; ++i)
    {
        cHcSceneGraphNode* child = mChildren[i];
        if (child != nullptr && child->isVisitorGraphNode())
            static_cast<cHcVisitorGraphNode*>(child)->setupForVisit(context);
    }
}

int cHcVisitorGraphNode::getDispatchIndex(cHcSceneGraphNode& node)
{
    // Only an uncached node (-1) is resolved, and only once the key set exists. A failed lookup
    // leaves -1 in place, so the lookup runs again on the node's next visit.
    if (node.mDispatchIndex == -1 && mDispatchKeys != nullptr)
    {
        const cDeltaClass nodeClass(typeid(node));
        if (nodeClass.getExists())
        {
            const int key = mDispatchKeys->getIndexForKey(cFxName<char>(nodeClass.getName()));
            // The cache field is 16-bit, so a negative key or one above INT16_MAX is not stored
            // and the node stays uncached.
            if (key >= 0 && key <= INT16_MAX)
                node.mDispatchIndex = static_cast<int16_t>(key);
        }
    }
    return node.mDispatchIndex;
}

bool cHcVisitorGraphNode::visitAllWithSingleSceneNode(cHcSceneGraphNode& node, cHcVisitorContext& context,
                                                      unsigned long long& skipMask, unsigned int& index)
{
    const unsigned int self = index;
    const unsigned long long selfBit = bitOf(self);

    // When skipping, index jumps past all descendants so the caller's numbering stays aligned:
    // visitor 2 with 3 descendants returns with index 5.
    if (mCollidableOnly && !node.isCollidable())
    {
        skipMask |= selfBit;
        index += static_cast<unsigned int>(countChildrenRecursive());
        return false;
    }

    bool goOn;
    bool done = false;
    // Without a table or an entry, the visitor goes on only if it has sub-visitors or the node has
    // children, so a leaf visitor on a leaf node stops there.
    const tHcVisitFunction function =
        mDispatchTable != nullptr ? mDispatchTable->get(getDispatchIndex(node)) : nullptr;
    if (function != nullptr)
        goOn = function(*this, node, context, done);
    else
        goOn = mChildCount != 0 || node.mChildCount != 0;

    // Not going on marks this visitor in skipMask, and its descendants are not asked about this
    // node at all.
    if (!goOn)
    {
        skipMask |= selfBit;
        index += static_cast<unsigned int>(countChildrenRecursive());
        return false;
    }
    // A finished visitor sets its bit in the context for the rest of the visit and is skipped
    // here, yet it still returns true as if it went on.
    if (done)
    {
        context.mFinishedMask |= selfBit;
        skipMask |= selfBit;
        index += static_cast<unsigned int>(countChildrenRecursive());
        return true;
    }
    if (mChildCount == 0)
        return true;

    // index is advanced before each child, so the child sees its own pre-order number; a null
    // child takes no number.
    int visiting = 0;
    bool allFinished = true;
    for (int i = 0; i < mChildCount; ++i)
    {
        cHcSceneGraphNode* child = mChildren[i];
        if (child == nullptr)
            continue;
        ++index;
        // A child already in skipMask, or one that is not a visitor, is not called, but its
        // descendants' numbers are still skipped.
        if ((skipMask & bitOf(index)) != 0 || !child->isVisitorGraphNode())
            index += static_cast<unsigned int>(child->countChildrenRecursive());
        else if (static_cast<cHcVisitorGraphNode*>(child)->visitAllWithSingleSceneNode(node, context,
                                                                                       skipMask, index))
            ++visiting;
        if ((context.mFinishedMask & bitOf(index)) == 0)
            allFinished = false;
    }
    // When the finished test held for every child, this visitor is marked finished and skipped as
    // well.
    if (allFinished)
    {
        context.mFinishedMask |= selfBit;
        skipMask |= selfBit;
    }
    // If no child went on, this visitor is skipped and reports false, so its parent does not count
    // it as visiting.
    if (visiting == 0)
    {
        skipMask |= selfBit;
        return false;
    }
    return true;
}

void cHcVisitorGraphNode::initDispatch()
{
    // Re-initialising first runs the full shutdown, so tables made before this call are deleted
    // and have to be created again.
    if (mDispatchKeys != nullptr)
        shutdownDispatch();
    // The heap is remembered so shutdownDispatch frees the block to the same heap.
    sKeySetHeap = gHcMainMemory;
    void* block = sKeySetHeap->alloc(static_cast<int>(sizeof(cHcDispatchTableClassKeySet)));
    // If the allocation fails, mDispatchKeys stays null: isDispatchReady is false and
    // createDispatchTable returns null.
    if (block == nullptr)
        return;
    mDispatchKeys = new (block) cHcDispatchTableClassKeySet(cDeltaClass(cFxName<char>("cHcSceneGraphNode")));
}

void cHcVisitorGraphNode::shutdownDispatch()
{
    if (mDispatchKeys != nullptr)
    {
        // The object was made with placement new, so it is destroyed explicitly and its block
        // freed by hand.
        mDispatchKeys->~cHcDispatchTableClassKeySet();
        sKeySetHeap->free(mDispatchKeys, static_cast<int>(sizeof(cHcDispatchTableClassKeySet)));
        mDispatchKeys = nullptr;
    }
    // The loop ends only when deleting a table takes it out of the registry.
    while (cHcDispatchTableBase* table = gHcDispatchTableRegistry.getFirst())
        delete table;
}

cHcVisitorDispatchTable* cHcVisitorGraphNode::createDispatchTable(const char* visitorClassName,
                                                                  const cHcVisitorDispatchTable* copyOf)
{
    if (mDispatchKeys == nullptr)
        return nullptr;
    cHcVisitorDispatchTable* table = new cHcVisitorDispatchTable(*mDispatchKeys, visitorClassName);
    if (table == nullptr)
        return nullptr;
    // Linking at the tail keeps the registry in creation order, which is the order
    // getDispatchTableName indexes. copyOf's entries are copied in after linking.
    gHcDispatchTableRegistry.insertLast(*table);
    if (copyOf != nullptr)
        table->copyFrom(*copyOf);
    return table;
}

void cHcVisitorGraphNode::setDispatchEntry(cHcVisitorDispatchTable* table, const char* nodeClassName,
                                           tHcVisitFunction function)
{
    if (table != nullptr)
        table->setByName(cFxName<char>(nodeClassName), function);
}

int cHcVisitorGraphNode::getDispatchTableCount()
{
    return gHcDispatchTableRegistry.getSize();
}

const char* cHcVisitorGraphNode::getDispatchTableName(int index)
{
    // An index outside the registry gives null rather than a name.
    if (index < 0 || index >= gHcDispatchTableRegistry.getSize())
        return nullptr;
    return gHcDispatchTableRegistry.getElementAt(index)->mOwnerName;
}
