/*
 * Allocates engine objects from whichever heap gHcMainMemory designates at the time, and
 * implements scope guards that save, redirect and restore that pointer (and gHcMem2Memory), the
 * main-heap guard optionally under a mutex.
 */
#include "render/textures/main_heap.h"

#include <climits>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"

namespace
{
constexpr int kObjectAlignment = 16;
}

cFxMutex cHcBaseMainHeap::mMutex;

void* cHcBase::operator new(std::size_t size) noexcept
{
    cFxMemoryHeap* heap = gHcMainMemory;
    // allocAligned takes an int, so a larger size gets null instead of a truncated block.
    if (heap == nullptr || size > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    return heap->allocAligned(static_cast<int>(size), kObjectAlignment);
}

void cHcBase::operator delete(void* p, std::size_t size) noexcept
{
    cFxMemoryHeap* heap = gHcMainMemory;
    if (p != nullptr && heap != nullptr)
        heap->freeAligned(p, static_cast<int>(size));
}

cHcBaseMainHeap::cHcBaseMainHeap(cFxMemoryHeap* heap, bool threadSafe) : mThreadSafe(threadSafe)
{
    if (mThreadSafe)
    {
        mMutex.wait();
        gHcMainMemory.lockPointer();
    }
    mSaved = gHcMainMemory;
    gHcMainMemory = heap;
}

cHcBaseMainHeap::~cHcBaseMainHeap()
{
    // Restored while the lock is still held, releasing in the reverse order of acquisition.
    gHcMainMemory = mSaved;
    if (mThreadSafe)
    {
        gHcMainMemory.unlockPointer();
        mMutex.release();
    }
}

cHcMem2Heap::cHcMem2Heap(cFxMemoryHeap* heap) : mSaved(gHcMem2Memory)
{
    gHcMem2Memory = heap;
}

cHcMem2Heap::~cHcMem2Heap()
{
    gHcMem2Memory = mSaved;
}
