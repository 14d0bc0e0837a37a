#pragma once

// A 64-bucket table from interned names to items. Its nodes come either from
// an out-of-band stack heap that the table owns (sized for a given number of
// items when it is set up) or straight from a heap of the owner's choosing.
// Names compare by identity of their record. Adding a name twice keeps both
// entries: find sees the one added last, and removing it reveals the earlier.

#include "foundation/containers/hash_table.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/text/name.h"
#include "foundation/memory/heaps/out_of_band_stack_heap.h"

#include <climits>

template <class Item, class Name> class tFxNameToItemTable
{
public:
    using Table = cFxUnintrusiveFixedHashTable<Item, const Name, &fxNameHashFunction<Name>, 64>;
    using Node = typename Table::Node;

    tFxNameToItemTable() = default;
    tFxNameToItemTable(const tFxNameToItemTable&) = delete;
    tFxNameToItemTable& operator=(const tFxNameToItemTable&) = delete;

    // Unlinks every node without releasing names or items; a table that was
    // used is shut down by its owner first.
    ~tFxNameToItemTable() = default;

    // nodesFromHeap false: the nodes come from the table's own out-of-band
    // stack heap, taken from heap with room for maxItems nodes (its block
    // records come from heap too). nodesFromHeap true: the nodes come from
    // heap directly and maxItems is not used.
    bool init(cFxMemoryHeap& heap, bool nodesFromHeap, unsigned int maxItems)
    {
        if (nodesFromHeap)
        {
            mTable.setNodeHeap(&heap);
            mNodesFromOutsideHeap = true;
            return true;
        }
        mNodesFromOutsideHeap = false;
        if (maxItems > static_cast<unsigned int>(INT_MAX / Table::kNodeSize))
            return false;
        const int items = static_cast<int>(maxItems);
        if (!mOwnHeap.init("", &heap, items * Table::kNodeSize, &heap, items))
            return false;
        mTable.setNodeHeap(&mOwnHeap);
        return true;
    }

    // Adds an entry at the front of the name's bucket, without looking for an
    // entry of the same name. False (nothing stored) when no node is to be
    // had, e.g. once the own heap holds its maxItems entries.
    bool add(const Item& item, const Name& name) { return mTable.add(item, name); }

    // The item of the newest entry of the name; false, leaving item alone,
    // when there is none.
    bool find(const Name& name, Item& item) const
    {
        const Item* found = mTable.find(name);
        if (found == nullptr)
            return false;
        item = *found;
        return true;
    }

    // Removes the newest entry of the name, releasing its name (and its item
    // when the item is a name too); nothing happens when there is none.
    void remove(const Name& name)
    {
        if (Node* node = mTable.findNode(name))
            mTable.remove(*node);
    }

    void removeAll() { mTable.removeAll(); }

    // Removes every entry; then, unless the nodes come from an outside heap,
    // shuts the own heap down. The table takes no nodes until init again.
    void shutdown()
    {
        removeAll();
        if (!mNodesFromOutsideHeap)
            mOwnHeap.shutdown();
        mTable.setNodeHeap(nullptr);
    }

    int getCount() const { return mTable.getCount(); }
    Item* getFirst() const { return mTable.getFirst(); }
    Item* getNext(const Item& item) const { return mTable.getNext(item); }
    Table& getTable() { return mTable; }
    const Table& getTable() const { return mTable; }
    bool areNodesFromOutsideHeap() const { return mNodesFromOutsideHeap; }

private:
    cFxMemoryHeapOutBandStack mOwnHeap;
    Table mTable;
    bool mNodesFromOutsideHeap = false;
};
