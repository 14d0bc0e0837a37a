#pragma once

#include "particles/runtime/memory_base.h"

class CParticle;

// One link of a particle list. All nodes come from one pool built at start-up;
// a free node holds no item.
struct CParticleListNode : CMemoryBase
{
    CParticleListNode* mpPrev;
    CParticleListNode* mpNext;
    CParticle* mpItem;
};

// A circular doubly linked list of particles through a sentinel, holding the
// manager's render lists and every parent's children. Appending takes a node
// from the shared free list and removing gives it back, so no list allocates
// per item; when the pool runs dry AppendItem fails and the caller decides.
class CParticleList : public CDynamicMemoryBase
{
public:
    class iterator
    {
    public:
        explicit iterator(CParticleListNode* node) : mpNode(node) {}
        CParticle* operator*() const { return mpNode->mpItem; }
        iterator& operator++()
        {
            mpNode = mpNode->mpNext;
            return *this;
        }
        bool operator==(const iterator& other) const { return mpNode == other.mpNode; }

    private:
        CParticleListNode* mpNode;
    };

    constexpr CParticleList() : miCount(0), mSentinel{{}, &mSentinel, &mSentinel, nullptr} {}
    // The nodes must have been given back (clear) before a list goes away.
    ~CParticleList() = default;
    CParticleList(const CParticleList&) = delete;
    CParticleList& operator=(const CParticleList&) = delete;

    // Builds the pool of n nodes, all on the free list; false when the pool
    // cannot be allocated (the free list is then empty).
    static bool Init(unsigned int n);
    // Releases the pool and empties the free list.
    static void Term();

    // Links p as the last item; false, with nothing changed, when no node is free.
    bool AppendItem(CParticle* p);
    // Removes the first node (from the front) holding p; nothing when p is absent.
    void RemoveItem(CParticle* p);
    void clear();
    // Removes, in one walk, every node whose item drop(item) answers true;
    // answers how many went. The other items keep their order.
    template <class Drop> unsigned int RemoveItemsIf(Drop drop);
    // Writes every item's squared distance to the closest camera and orders
    // the items by it plus four times their descriptor's sort order, largest
    // first (drawn back to front); equal keys keep their order.
    void Sort();

    unsigned int GetCount() const { return miCount; }
    bool IsEmpty() const { return miCount == 0; }
    // Insertion order until the list is sorted.
    iterator begin() { return iterator(mSentinel.mpNext); }
    iterator end() { return iterator(&mSentinel); }

    unsigned int miCount;
    CParticleListNode mSentinel;

    static CParticleListNode* mpItems;
    static CParticleList mFreeList;

private:
    void unlink(CParticleListNode* node);
    void pushFront(CParticleListNode* node);
    void pushBack(CParticleListNode* node);
};

template <class Drop> unsigned int CParticleList::RemoveItemsIf(Drop drop)
{
    unsigned int removed = 0;
    for (CParticleListNode* node = mSentinel.mpNext; node != &mSentinel;)
    {
        CParticleListNode* next = node->mpNext;
        if (drop(node->mpItem))
        {
            node->mpItem = nullptr;
            unlink(node);
            mFreeList.pushFront(node);
            ++removed;
        }
        node = next;
    }
    return removed;
}
