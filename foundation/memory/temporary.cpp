/*
 * Tracks every object made through cHcTemporary's operator new in a doubly linked list of small
 * nodes, so deleteAll can destroy them in allocation order. operator new takes the object from the
 * dynamic heap and appends a node for it. operator delete finds the node by address, unlinks and
 * frees it, then frees the object. The list's node heap is fixed by the first allocation.
 */
#include "foundation/memory/temporary.h"

#include <climits>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"

namespace
{
// Alignment requested for every temporary object's storage.
constexpr int kObjectAlignment = 16;
}

constinit cHcTemporaryObjectList cHcTemporary::mList;

cHcTemporaryObjectList::~cHcTemporaryObjectList()
{
    mHead = nullptr;
    mTail = nullptr;
}

// Adds at the tail, so the list stays in allocation order and deleteAll destroys the oldest first.
void cHcTemporaryObjectList::append(sNode* node)
{
    node->mNext = nullptr;
    node->mPrev = mTail;
    if (mTail != nullptr)
        mTail->mNext = node;
    else
        mHead = node;
    mTail = node;
}

// The node's links are cleared, so a node freed afterward holds no pointers into the list.
void cHcTemporaryObjectList::unlink(sNode* node)
{
    if (node->mPrev != nullptr)
        node->mPrev->mNext = node->mNext;
    else
        mHead = node->mNext;
    if (node->mNext != nullptr)
        node->mNext->mPrev = node->mPrev;
    else
        mTail = node->mPrev;
    node->mNext = nullptr;
    node->mPrev = nullptr;
}

// Linear scan from the head, so each delete costs time in proportion to the number of tracked
// temporaries.
cHcTemporaryObjectList::sNode* cHcTemporaryObjectList::find(const void* object) const
{
    for (sNode* node = mHead; node != nullptr; node = node->mNext)
    {
        if (node->mObject == object)
            return node;
    }
    return nullptr;
}

cHcTemporary::~cHcTemporary() = default;

void* cHcTemporary::operator new(std::size_t size) noexcept
{
    void* object = nullptr;
    // A size beyond INT_MAX, or a missing heap, leaves the object null, because the heap takes int
    // sizes.
    if (gHcDynamicMemory != nullptr && size <= static_cast<std::size_t>(INT_MAX))
        object = gHcDynamicMemory->allocAligned(static_cast<int>(size), kObjectAlignment);

    if (mList.mHeap == nullptr)
        mList.mHeap = gHcDynamicMemory;
    if (mList.mHeap != nullptr)
    {
        // A failed node allocation leaves the object untracked, so deleteAll will not destroy it.
        void* storage = mList.mHeap->alloc(cHcTemporaryObjectList::kNodeSize);
        if (storage != nullptr)
        {
            auto* node = static_cast<cHcTemporaryObjectList::sNode*>(storage);
            node->mObject = object;
            mList.append(node);
        }
    }
    return object;
}

void cHcTemporary::operator delete(void* p, std::size_t size) noexcept
{
    // A null object is not looked up: its nodes are left to deleteAll.
    if (p == nullptr)
        return;
    if (cHcTemporaryObjectList::sNode* node = mList.find(p))
    {
        mList.unlink(node);
        mList.mHeap->free(node, cHcTemporaryObjectList::kNodeSize);
    }
    if (gHcDynamicMemory != nullptr)
        gHcDynamicMemory->freeAligned(p, static_cast<int>(size));
}

void cHcTemporary::deleteAll()
{
    if (mList.mHeap == nullptr)
        return;
    // Each destruction unlinks its own node and may destroy other temporaries,
    // so the walk starts again from the head after every one.
    for (;;)
    {
        cHcTemporaryObjectList::sNode* node = mList.mHead;
        while (node != nullptr && node->mObject == nullptr)
            node = node->mNext;
        if (node == nullptr)
            break;
        delete static_cast<cHcTemporary*>(node->mObject);
    }
    while (cHcTemporaryObjectList::sNode* node = mList.mHead)
    {
        mList.unlink(node);
        mList.mHeap->free(node, cHcTemporaryObjectList::kNodeSize);
    }
}
