#pragma once

// Objects allocated from the main heap and the scope guards through which a
// load redirects the main heap (and the second memory bank's heap) to the
// heaps of the asset's owner.

#include <cstddef>

#include "foundation/threads/mutex.h"

class cFxMemoryHeap;

// Base of engine objects that live on the main heap. The block goes back to
// the heap that gHcMainMemory designates when the object is deleted, so an
// owner deletes its objects with the main heap redirected as it was when they
// were made.
class cHcBase
{
public:
    // 16-byte aligned; null when there is no main heap or it is full (the
    // new-expression then yields null and constructs nothing).
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;
};

// Makes gHcMainMemory designate `heap` for its scope. In thread-safe mode it
// first takes mMutex and locks the pointer, so one redirection runs at a time
// and other threads' main-heap allocations wait until it ends.
class cHcBaseMainHeap
{
public:
    cHcBaseMainHeap(cFxMemoryHeap* heap, bool threadSafe);
    ~cHcBaseMainHeap();
    cHcBaseMainHeap(const cHcBaseMainHeap&) = delete;
    cHcBaseMainHeap& operator=(const cHcBaseMainHeap&) = delete;

    static cFxMutex mMutex;

private:
    cFxMemoryHeap* mSaved;
    bool mThreadSafe;
};

// Makes gHcMem2Memory designate `heap` for its scope.
class cHcMem2Heap
{
public:
    explicit cHcMem2Heap(cFxMemoryHeap* heap);
    ~cHcMem2Heap();
    cHcMem2Heap(const cHcMem2Heap&) = delete;
    cHcMem2Heap& operator=(const cHcMem2Heap&) = delete;

private:
    cFxMemoryHeap* mSaved;
};
