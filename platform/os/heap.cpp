// OS heaps: first-fit allocators over ranges of an arena, each with its own
// lock. Every block starts with a 32-byte header, so the data that follows it
// keeps the heap's 32-byte alignment.
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/os/os.h"

namespace
{

constexpr uint64_t kUsedMagic = 0x55534544424c4b31ull; // "USEDBLK1"
constexpr uint64_t kFreeMagic = 0x46524545424c4b31ull; // "FREEBLK1"

// Each block's header sits directly before the data handed out, so a caller's pointer is always
// block + 1. The free links are used only while the block is on its heap's free list, and are null
// while the block is in use.
struct sBlock
{
    uint64_t mSize;  // bytes of the block, header included; a multiple of 32
    // The magic is mixed with the block's own address, so a header copied to another address does
    // not match. A header zeroed by a merge matches neither magic.
    uint64_t mMagic; // kUsedMagic or kFreeMagic, mixed with the block's address
    sBlock* mNextFree;
    sBlock* mPrevFree;
};
static_assert(sizeof(sBlock) == OS_HEAP_ALIGNMENT, "a block header keeps the data aligned");

// Splitting a block leaves a remainder only when it can hold a header and
// some data.
constexpr uint64_t kMinBlockSize = 2 * sizeof(sBlock);

// The slots live at the start of the arena given to OSInitAlloc. sTableLock guards mInUse. mLock
// guards the free list and the block headers.
struct sHeap
{
    pthread_mutex_t mLock;
    bool mInUse;
    uint8_t* mStart;
    uint8_t* mEnd;
    sBlock* mFreeList; // in address order, so that neighbours can merge
};

// This lock guards sHeaps, sMaxHeaps, sCurrentHeap and every slot's mInUse, but not a heap's
// blocks.
pthread_mutex_t sTableLock = PTHREAD_MUTEX_INITIALIZER;
sHeap* sHeaps = nullptr;
int sMaxHeaps = 0;
OSHeapHandle sCurrentHeap = OS_INVALID_HEAP;

// OS_HEAP_ALIGNMENT must be a power of two for the mask to work. For example, 0x1005 rounds up to
// 0x1020, while 0x1020 stays as it is.
uintptr_t alignUp(uintptr_t value)
{
    return (value + OS_HEAP_ALIGNMENT - 1) & ~uintptr_t(OS_HEAP_ALIGNMENT - 1);
}

uintptr_t alignDown(uintptr_t value)
{
    return value & ~uintptr_t(OS_HEAP_ALIGNMENT - 1);
}

uint64_t magicFor(const sBlock* block, uint64_t magic)
{
    return magic ^ reinterpret_cast<uintptr_t>(block);
}

// Returns null for a negative or too-large handle or an unused slot. Before OSInitAlloc, sMaxHeaps
// is 0, so every handle gives null.
sHeap* lookup(OSHeapHandle handle)
{
    pthread_mutex_lock(&sTableLock);
    sHeap* heap = nullptr;
    if (handle >= 0 && handle < sMaxHeaps && sHeaps[handle].mInUse)
    {
        heap = &sHeaps[handle];
    }
    pthread_mutex_unlock(&sTableLock);
    return heap;
}

// When the block has no predecessor it is the list head, so the head moves to its successor. The
// block's own links are left as they were.
void unlinkFree(sHeap* heap, sBlock* block)
{
    if (block->mPrevFree)
    {
        block->mPrevFree->mNextFree = block->mNextFree;
    }
    else
    {
        heap->mFreeList = block->mNextFree;
    }
    if (block->mNextFree)
    {
        block->mNextFree->mPrevFree = block->mPrevFree;
    }
}

} // namespace

void* OSInitAlloc(void* arenaStart, void* arenaEnd, int maxHeaps)
{
    if (maxHeaps <= 0)
    {
        return nullptr;
    }
    const uintptr_t start = alignUp(reinterpret_cast<uintptr_t>(arenaStart));
    const uintptr_t tableEnd = alignUp(start + sizeof(sHeap) * static_cast<size_t>(maxHeaps));
    if (tableEnd > reinterpret_cast<uintptr_t>(arenaEnd))
    {
        return nullptr;
    }
    pthread_mutex_lock(&sTableLock);
    sHeap* table = reinterpret_cast<sHeap*>(start);
    for (int i = 0; i < maxHeaps; ++i)
    {
        // Placement value-initialisation leaves each slot unused, with null pointers, before its
        // mutex is set up.
        sHeap* heap = ::new (static_cast<void*>(&table[i])) sHeap();
        pthread_mutex_init(&heap->mLock, nullptr);
    }
    sHeaps = table;
    sMaxHeaps = maxHeaps;
    sCurrentHeap = OS_INVALID_HEAP;
    pthread_mutex_unlock(&sTableLock);
    return reinterpret_cast<void*>(tableEnd);
}

OSHeapHandle OSCreateHeap(void* start, void* end)
{
    const uintptr_t lo = alignUp(reinterpret_cast<uintptr_t>(start));
    const uintptr_t hi = alignDown(reinterpret_cast<uintptr_t>(end));
    // A heap must hold at least one 64-byte block. Capping it at UINT32_MAX keeps
    // OSHostGetHeapTotalSize's result exact. For example, start 0x1010 and end 0x1050 round to
    // 0x1020 and 0x1040, which gives 32 bytes, so the heap is refused.
    if (hi <= lo || hi - lo < kMinBlockSize || hi - lo > UINT32_MAX)
    {
        return OS_INVALID_HEAP;
    }
    pthread_mutex_lock(&sTableLock);
    OSHeapHandle handle = OS_INVALID_HEAP;
    // The first unused slot is taken, so destroyed slots are reused.
    for (int i = 0; i < sMaxHeaps; ++i)
    {
        if (!sHeaps[i].mInUse)
        {
            handle = i;
            break;
        }
    }
    if (handle != OS_INVALID_HEAP)
    {
        sHeap& heap = sHeaps[handle];
        heap.mStart = reinterpret_cast<uint8_t*>(lo);
        heap.mEnd = reinterpret_cast<uint8_t*>(hi);
        // A new heap starts as one free block spanning the whole rounded range.
        sBlock* all = reinterpret_cast<sBlock*>(lo);
        all->mSize = hi - lo;
        all->mMagic = magicFor(all, kFreeMagic);
        all->mNextFree = nullptr;
        all->mPrevFree = nullptr;
        heap.mFreeList = all;
        heap.mInUse = true;
    }
    pthread_mutex_unlock(&sTableLock);
    return handle;
}

void OSDestroyHeap(OSHeapHandle handle)
{
    pthread_mutex_lock(&sTableLock);
    if (handle >= 0 && handle < sMaxHeaps)
    {
        // Only the slot is released; the blocks are left as they are. Later frees with this handle
        // are reported as an invalid heap.
        sHeaps[handle].mInUse = false;
        if (sCurrentHeap == handle)
        {
            sCurrentHeap = OS_INVALID_HEAP;
        }
    }
    pthread_mutex_unlock(&sTableLock);
}

OSHeapHandle OSSetCurrentHeap(OSHeapHandle handle)
{
    pthread_mutex_lock(&sTableLock);
    const OSHeapHandle previous = sCurrentHeap;
    sCurrentHeap = handle;
    pthread_mutex_unlock(&sTableLock);
    return previous;
}

OSHeapHandle OSGetCurrentHeap()
{
    pthread_mutex_lock(&sTableLock);
    const OSHeapHandle current = sCurrentHeap;
    pthread_mutex_unlock(&sTableLock);
    return current;
}

void* OSAllocFromHeap(OSHeapHandle handle, uint32_t size)
{
    sHeap* heap = lookup(handle);
    if (!heap)
    {
        return nullptr;
    }
    // A zero-byte request still gets 32 bytes. For example, size 40 rounds to dataSize 64, so
    // needed is 96.
    const uint64_t dataSize = size == 0 ? OS_HEAP_ALIGNMENT : alignUp(size);
    const uint64_t needed = dataSize + sizeof(sBlock);
    pthread_mutex_lock(&heap->mLock);
    sBlock* block = heap->mFreeList;
    // First fit: the lowest-addressed free block that is large enough is taken.
    while (block && block->mSize < needed)
    {
        block = block->mNextFree;
    }
    void* result = nullptr;
    if (block)
    {
        // For example, a 256-byte block with needed 96 leaves a 160-byte remainder at block + 96.
        // A remainder under 64 bytes stays in the block's mSize, so freeing returns those bytes as
        // well.
        if (block->mSize - needed >= kMinBlockSize)
        {
            // The remainder takes the block's place in the free list.
            sBlock* rest = reinterpret_cast<sBlock*>(reinterpret_cast<uint8_t*>(block) + needed);
            rest->mSize = block->mSize - needed;
            rest->mMagic = magicFor(rest, kFreeMagic);
            rest->mNextFree = block->mNextFree;
            rest->mPrevFree = block->mPrevFree;
            if (rest->mPrevFree)
            {
                rest->mPrevFree->mNextFree = rest;
            }
            else
            {
                heap->mFreeList = rest;
            }
            if (rest->mNextFree)
            {
                rest->mNextFree->mPrevFree = rest;
            }
            block->mSize = needed;
        }
        else
        {
            unlinkFree(heap, block);
        }
        block->mMagic = magicFor(block, kUsedMagic);
        block->mNextFree = nullptr;
        block->mPrevFree = nullptr;
        result = block + 1;
    }
    pthread_mutex_unlock(&heap->mLock);
    return result;
}

void OSFreeToHeap(OSHeapHandle handle, void* ptr)
{
    sHeap* heap = lookup(handle);
    // A null pointer is ignored silently; only a non-null pointer with a bad handle is reported.
    if (!heap || !ptr)
    {
        if (ptr)
        {
            OSReport("OSFreeToHeap: invalid heap %d\n", handle);
        }
        return;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    pthread_mutex_lock(&heap->mLock);
    sBlock* block = reinterpret_cast<sBlock*>(ptr) - 1;
    // The data must be aligned, and must lie at least one header past the heap's start and before
    // its end, so reading the header stays within the heap.
    const bool inside = address % OS_HEAP_ALIGNMENT == 0 &&
                        address >= reinterpret_cast<uintptr_t>(heap->mStart) + sizeof(sBlock) &&
                        address < reinterpret_cast<uintptr_t>(heap->mEnd);
    // A second free finds the free magic, or zero after a merge, and is reported.
    if (!inside || block->mMagic != magicFor(block, kUsedMagic))
    {
        pthread_mutex_unlock(&heap->mLock);
        OSReport("OSFreeToHeap: %p was not allocated from heap %d\n", ptr, handle);
        return;
    }

    // Insert in address order, then merge with the free neighbours.
    sBlock* prev = nullptr;
    sBlock* next = heap->mFreeList;
    // The walk stops at the first free block above this one, which keeps the list in address
    // order.
    while (next && next < block)
    {
        prev = next;
        next = next->mNextFree;
    }
    block->mMagic = magicFor(block, kFreeMagic);
    block->mPrevFree = prev;
    block->mNextFree = next;
    if (prev)
    {
        prev->mNextFree = block;
    }
    else
    {
        heap->mFreeList = block;
    }
    if (next)
    {
        next->mPrevFree = block;
    }
    // The next block is merged first, then the previous one, so one free can join three blocks.
    // For example, prev 0x1000 (64), block 0x1040 (96) and next 0x10A0 (128) become a single
    // 288-byte block at 0x1000.
    if (next && reinterpret_cast<uint8_t*>(block) + block->mSize == reinterpret_cast<uint8_t*>(next))
    {
        block->mSize += next->mSize;
        unlinkFree(heap, next);
        next->mMagic = 0;
    }
    if (prev && reinterpret_cast<uint8_t*>(prev) + prev->mSize == reinterpret_cast<uint8_t*>(block))
    {
        prev->mSize += block->mSize;
        unlinkFree(heap, block);
        block->mMagic = 0;
    }
    pthread_mutex_unlock(&heap->mLock);
}

uint32_t OSHostGetHeapTotalSize(OSHeapHandle handle)
{
    sHeap* heap = lookup(handle);
    // The size is the range after rounding; OSCreateHeap's check keeps it within uint32_t.
    return heap ? static_cast<uint32_t>(heap->mEnd - heap->mStart) : 0;
}
