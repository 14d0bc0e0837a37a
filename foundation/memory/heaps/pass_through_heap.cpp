/*
 * Forwards each request to an allocator underneath while keeping a byte count against a budget set
 * at init: plain requests go to the C library, aligned ones to the OS's current heap. Each
 * allocation is checked against the free bytes first. A refusal, or a failure underneath, runs the
 * out-of-memory callbacks; the count grows only once a block exists. No per-block record is kept,
 * so frees rely on the size the caller passes back.
 */
#include "foundation/memory/heaps/pass_through_heap.h"

#include <cstdlib>

#include "platform/os/os.h"

cFxMemoryHeapPassThru::cFxMemoryHeapPassThru()
{
    mInfo.mHeapKind = kHeapKind;
}

// Base registration must succeed first; only then is the heap marked initialised and given its
// name and budget, with no parent.
bool cFxMemoryHeapPassThru::init(const char* name, int budget)
{
    if (!initBase(true))
        return false;
    mInitialised = true;
    mInfo.init(name, budget, nullptr);
    return true;
}

bool cFxMemoryHeapPassThru::shutdown()
{
    if (!shutdownBase(true))
        return false;
    mInitialised = false;
    mInfo.init(nullptr, 0, nullptr);
    return true;
}

// Every failure goes through the out-of-memory path, also when the budget
// allowed the request but the allocator underneath could not serve it.
void* cFxMemoryHeapPassThru::alloc(int size)
{
    return allocCounted(size, size);
}

// `size` is what is checked and requested, `counted` what goes into the count: size 64 with
// counted 48 takes 64 bytes and adds 48. A negative size returns null without the callbacks.
void* cFxMemoryHeapPassThru::allocCounted(int size, int counted)
{
    if (size < 0)
        return nullptr;
    if (size > getFreeBytes())
    {
        callOutOfMemoryCallbacks(this, size);
        return nullptr;
    }
    void* p = std::malloc(static_cast<size_t>(size));
    if (p == nullptr)
    {
        callOutOfMemoryCallbacks(this, size);
        return nullptr;
    }
    addAllocBytes(counted);
    return p;
}

void cFxMemoryHeapPassThru::free(void* p, int size)
{
    if (p == nullptr)
        return;
    // The count drops by the caller's `size`, since nothing per block is recorded; it must match
    // what was counted when the block was taken.
    removeAllocBytes(size);
    std::free(p);
}

void* cFxMemoryHeapPassThru::realloc(void* p, int oldSize, int newSize)
{
    if (p == nullptr)
        return nullptr;
    // The C library's realloc to 0 bytes may free the block; do so explicitly
    // so the accounting follows.
    if (newSize <= 0)
    {
        free(p, oldSize);
        return nullptr;
    }
    // Only the difference is checked and counted; a shrink from 100 to 60 bytes gives -40 and
    // lowers the count.
    const int growth = newSize - oldSize;
    if (growth > getFreeBytes())
    {
        callOutOfMemoryCallbacks(this, growth);
        return nullptr;
    }
    // When std::realloc fails it leaves `p` valid, so the caller keeps the old block and the count
    // stays unchanged.
    void* q = std::realloc(p, static_cast<size_t>(newSize));
    if (q == nullptr)
    {
        callOutOfMemoryCallbacks(this, growth);
        return nullptr;
    }
    addAllocBytes(growth);
    return q;
}

void* cFxMemoryHeapPassThru::allocAligned(int size, int)
{
    if (size < 0)
        return nullptr;
    if (size > getFreeBytes())
    {
        callOutOfMemoryCallbacks(this, size);
        return nullptr;
    }
    void* p = OSAllocFromHeap(OSGetCurrentHeap(), static_cast<uint32_t>(size));
    if (p == nullptr)
    {
        callOutOfMemoryCallbacks(this, size);
        return nullptr;
    }
    addAllocBytes(size);
    return p;
}

void cFxMemoryHeapPassThru::freeAligned(void* p, int size)
{
    if (p == nullptr)
        return;
    OSFreeToHeap(OSGetCurrentHeap(), p);
    removeAllocBytes(size);
}

void* cFxMemoryHeapPassThru::reallocAligned(void* p, int oldSize, int newSize, int)
{
    if (p != nullptr && newSize - oldSize > getFreeBytes())
        callOutOfMemoryCallbacks(this, newSize);
    return nullptr;
}

bool cFxMemoryHeapPassThru::validate() const
{
    return mInitialised;
}

void cFxMemoryHeapPassThru::outputBlocks(int) {}

void cFxMemoryHeapPassThru::forAllAllocated(tAllocatedBlockFunction, void*) {}
