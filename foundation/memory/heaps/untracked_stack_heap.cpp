/*
 * A bump allocator over one region taken from a parent heap. init takes the region, and alloc
 * rounds each size to kDataAlignment and advances mCurrent. allocAligned first moves mCurrent up
 * to the alignment, then calls alloc. Single blocks are never freed or resized. The whole region
 * goes back to the parent in shutdown(bool).
 */
#include "foundation/memory/heaps/untracked_stack_heap.h"

#include <cstdint>

cFxMemoryHeapUntrackedStack::cFxMemoryHeapUntrackedStack() : mStart(nullptr), mEnd(nullptr), mCurrent(nullptr)
{
    mInfo.mHeapKind = kHeapKind;
}

bool cFxMemoryHeapUntrackedStack::init(cFxMemoryHeap* parent, int size)
{
    if (!initBase(false) || parent == nullptr || size <= 0)
        return false;
    void* region = parent->alloc(size);
    if (region == nullptr)
        return false;
    mStart = static_cast<signed char*>(region);
    mCurrent = mStart;
    mEnd = mStart + size;
    mInfo.init(nullptr, size, parent);
    mInitialised = true;
    return true;
}

bool cFxMemoryHeapUntrackedStack::shutdown()
{
    return shutdown(true);
}

bool cFxMemoryHeapUntrackedStack::shutdown(bool unregister)
{
    if (!shutdownBase(unregister))
        return false;
    // The size handed back is recomputed as mEnd - mStart, which equals the size given to init.
    if (mInfo.mParentHeap != nullptr)
        mInfo.mParentHeap->free(mStart, static_cast<int>(mEnd - mStart));
    mInitialised = false;
    mInfo.init(nullptr, 0, nullptr);
    mStart = mEnd = mCurrent = nullptr;
    return true;
}

void* cFxMemoryHeapUntrackedStack::alloc(int size)
{
    if (size <= 0 || !mInitialised)
        return nullptr;
    // Worked in 64 bits so a size near INT_MAX cannot overflow; e.g. 13 becomes (13 + 7) & ~7 =
    // 16.
    const int64_t n = (static_cast<int64_t>(size) + kDataAlignment - 1) & ~int64_t(kDataAlignment - 1);
    // Fails with nothing taken when fewer than n bytes remain.
    if (n > mEnd - mCurrent)
        return nullptr;
    void* p = mCurrent;
    mCurrent += n;
    addAllocBytes(static_cast<int>(n));
    return p;
}

void* cFxMemoryHeapUntrackedStack::allocAligned(int size, int alignment)
{
    if (size <= 0 || !mInitialised)
        return nullptr;
    if (alignment > 1)
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(mCurrent);
        // The mask assumes a power-of-two alignment; e.g. mCurrent at 0x1004 with alignment 16
        // gives 0x1010, a skip of 12 bytes.
        const uintptr_t aligned = (at + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
        const int64_t skip = static_cast<int64_t>(aligned - at);
        // A skip past the end would leave the position outside the region.
        if (skip > mEnd - mCurrent)
            return nullptr;
        mCurrent += skip;
        // The padding is counted as allocated bytes, like a block.
        addAllocBytes(static_cast<int>(skip));
    }
    // The size is padded to the alignment, and alloc then rounds it up to 8.
    return alloc(alignUp(size, alignment));
}

// Space is reclaimed only when the whole region is released at shutdown.
void cFxMemoryHeapUntrackedStack::free(void*, int) {}

void cFxMemoryHeapUntrackedStack::freeAligned(void*, int) {}

void* cFxMemoryHeapUntrackedStack::realloc(void*, int, int)
{
    return nullptr;
}

void* cFxMemoryHeapUntrackedStack::reallocAligned(void*, int, int, int)
{
    return nullptr;
}

bool cFxMemoryHeapUntrackedStack::validate() const
{
    return true;
}

void cFxMemoryHeapUntrackedStack::forAllAllocated(tAllocatedBlockFunction, void*) {}
