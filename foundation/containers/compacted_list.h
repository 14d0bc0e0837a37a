#pragma once

// Intrusive lists of compacting-heap blocks, linked by compacting-memory
// handles instead of addresses, so the compacting heap may move every element
// between two list operations. Each element is a compacting-heap allocation
// whose list node stands at the very start of its data, which is how an
// element's own handle is found from its address. Following a link always
// reads the handle afresh. Lists never own their elements: destroying a list
// unlinks them, it does not free them.
//
// The second template argument only keeps the instances' spelling
// (tFxIntrusiveCompactedDList<sObject, int>); it plays no part.

#include "foundation/memory/compacting/compacting_memory.h"

// Node of a doubly linked element: previous, then next.
template <class T> struct tFxIntrusiveCompactedDListNode
{
    FxCompactingHandle mPrevious = cFxCompactingMemoryManager::getNullHandle();
    FxCompactingHandle mNext = cFxCompactingMemoryManager::getNullHandle();
};

// Node of a singly linked element: next.
template <class T> struct tFxIntrusiveCompactedSListNode
{
    FxCompactingHandle mNext = cFxCompactingMemoryManager::getNullHandle();
};

namespace FxCompactedList
{
inline void* addressOf(FxCompactingHandle handle)
{
    return tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getAddress(handle);
}
} // namespace FxCompactedList

template <class T, class Unused = int> class tFxIntrusiveCompactedDList
{
public:
    using Node = tFxIntrusiveCompactedDListNode<T>;
    using ElementType = T;

    tFxIntrusiveCompactedDList() = default;
    tFxIntrusiveCompactedDList(const tFxIntrusiveCompactedDList&) = delete;
    tFxIntrusiveCompactedDList& operator=(const tFxIntrusiveCompactedDList&) = delete;
    ~tFxIntrusiveCompactedDList() { removeAll(); }

    T* getFirst() const { return elementAt(mFirst); }
    T* getLast() const { return elementAt(mLast); }
    T* getNext(const T& element) const { return elementAt(static_cast<const Node&>(element).mNext); }
    T* getPrevious(const T& element) const { return elementAt(static_cast<const Node&>(element).mPrevious); }
    bool isEmpty() const { return mFirst == kNull; }

    int getSize() const
    {
        int size = 0;
        for (FxCompactingHandle handle = mFirst; handle != kNull; handle = nodeAt(handle)->mNext)
            ++size;
        return size;
    }

    bool insertLast(Node& node)
    {
        const FxCompactingHandle handle = cFxCompactingMemoryManager::findHandle(&node);
        const bool wasEmpty = mFirst == kNull;
        node.mNext = kNull;
        node.mPrevious = mLast;
        if (mLast != kNull)
            nodeAt(mLast)->mNext = handle;
        mLast = handle;
        if (wasEmpty)
            mFirst = handle;
        return true;
    }

    void remove(Node& node)
    {
        const FxCompactingHandle handle = cFxCompactingMemoryManager::findHandle(&node);
        if (node.mPrevious != kNull)
            nodeAt(node.mPrevious)->mNext = node.mNext;
        if (node.mNext != kNull)
            nodeAt(node.mNext)->mPrevious = node.mPrevious;
        if (mFirst == handle)
            mFirst = node.mNext;
        if (mLast == handle)
            mLast = node.mPrevious;
        node.mPrevious = kNull;
        node.mNext = kNull;
    }

    // Unlinks every element from the front; nothing is freed.
    void removeAll()
    {
        while (mFirst != kNull)
            remove(*nodeAt(mFirst));
    }

private:
    // The shared null handle (cFxCompactingMemoryManager::getNullHandle()).
    static constexpr FxCompactingHandle kNull = 0;

    static Node* nodeAt(FxCompactingHandle handle)
    {
        return static_cast<Node*>(FxCompactedList::addressOf(handle));
    }
    static T* elementAt(FxCompactingHandle handle) { return static_cast<T*>(nodeAt(handle)); }

    FxCompactingHandle mFirst = kNull;
    FxCompactingHandle mLast = kNull;
};

template <class T, class Unused = int> class tFxIntrusiveCompactedSList
{
public:
    using Node = tFxIntrusiveCompactedSListNode<T>;
    using ElementType = T;

    tFxIntrusiveCompactedSList() = default;
    tFxIntrusiveCompactedSList(const tFxIntrusiveCompactedSList&) = delete;
    tFxIntrusiveCompactedSList& operator=(const tFxIntrusiveCompactedSList&) = delete;
    ~tFxIntrusiveCompactedSList() { removeAll(); }

    T* getFirst() const { return elementAt(mFirst); }
    T* getNext(const T& element) const { return elementAt(static_cast<const Node&>(element).mNext); }
    bool isEmpty() const { return mFirst == kNull; }

    int getSize() const
    {
        int size = 0;
        for (FxCompactingHandle handle = mFirst; handle != kNull; handle = nodeAt(handle)->mNext)
            ++size;
        return size;
    }

    // Appends by walking to the end; owners that append many elements keep
    // the last one and use insertAfter.
    bool insertLast(Node& node)
    {
        node.mNext = kNull;
        const FxCompactingHandle handle = cFxCompactingMemoryManager::findHandle(&node);
        if (mFirst == kNull)
        {
            mFirst = handle;
            return true;
        }
        Node* last = nodeAt(mFirst);
        while (last->mNext != kNull)
            last = nodeAt(last->mNext);
        last->mNext = handle;
        return true;
    }

    // Links node right after position, which must be in this list.
    bool insertAfter(Node& position, Node& node)
    {
        node.mNext = position.mNext;
        position.mNext = cFxCompactingMemoryManager::findHandle(&node);
        return true;
    }

    // The head takes the first element's next; that element's next becomes
    // the null handle. Nothing happens on an empty list.
    void removeFirst()
    {
        if (mFirst == kNull)
            return;
        Node* first = nodeAt(mFirst);
        mFirst = first->mNext;
        first->mNext = kNull;
    }

    void removeAll()
    {
        while (mFirst != kNull)
            removeFirst();
    }

private:
    // The shared null handle (cFxCompactingMemoryManager::getNullHandle()).
    static constexpr FxCompactingHandle kNull = 0;

    static Node* nodeAt(FxCompactingHandle handle)
    {
        return static_cast<Node*>(FxCompactedList::addressOf(handle));
    }
    static T* elementAt(FxCompactingHandle handle) { return static_cast<T*>(nodeAt(handle)); }

    FxCompactingHandle mFirst = kNull;
};
