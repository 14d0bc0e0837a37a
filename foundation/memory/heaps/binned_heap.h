#pragma once

#include <cstdint>

#include "foundation/memory/heaps/memory_heap.h"

struct sBinnedState;

// Heap kind 7: a binned boundary-tag allocator (fast bins, size-ordered bins
// with a bin map, a top chunk) on a region of its own, whose first
// kStateBytes hold the allocator's whole state. Blocks are 16-byte aligned;
// each costs 4 bytes of housekeeping in front of its data.
//
// Every operation works on this heap's own state, passed explicitly; no
// state is installed. Freed chunks of up to kCachedChunkLimit bytes are first
// kept unmerged in a per-size cache in front of the allocator and handed out
// again to requests of their size. The cache is bounded (by a share of the
// region for each size), its chunks count as free and stay marked so that
// freeing one again is caught, and it is emptied into the allocator before any
// request may fail.
//
// A heap is not locked: a binned heap used by several threads must be a
// thread-safe one.
class cFxMemoryHeapBinned : public cFxMemoryHeap
{
public:
    static constexpr int kHeapKind = 7;
    // Not counted as used; a region must be larger.
    static constexpr int kStateBytes = 1152;

    cFxMemoryHeapBinned();

    // Takes the region from `parent`; false (parent unchanged) when it cannot.
    bool init(const char* name, cFxMemoryHeap* parent, int size);
    // Works on a region of the caller's, at least 8-byte aligned.
    bool init(const char* name, void* region, int size);

    bool shutdown() override;
    void* alloc(int size) override;
    // The block's own size is used; `size` is not.
    void free(void* p, int size) override;
    // `oldSize` only says where to look first; the block's own size is used.
    void* realloc(void* p, int oldSize, int newSize) override;
    void* allocAligned(int size, int alignment) override;
    void freeAligned(void* p, int size) override;
    void* reallocAligned(void* p, int oldSize, int newSize, int alignment) override;
    bool validate() const override;
    void forAllAllocated(tAllocatedBlockFunction fn, void* context) override;
    bool isInAllocatedRange(void* p, int size) override;

    // This heap's allocator state (the start of its region), null before init.
    sBinnedState* getState() const;

    // The used bytes read without any lock: exact while no other thread
    // changes the heap, otherwise a figure the heap had a moment before.
    int peekUsedBytes() const;

    // The largest chunk the cache keeps, and the share of the region each
    // chunk size may keep cached (1 / kCacheShare).
    static constexpr int kCachedChunkLimit = 1056;
    static constexpr int kCacheShare = 512;

protected:
    // Recently freed chunks of one size, linked through their first data word
    // like fast-bin chunks; offsets from the region's start, 0 ends.
    struct sCachedSize
    {
        uint32_t mFirst;
        uint16_t mCount;
        uint16_t mLimit;
    };
    struct sChunkCache
    {
        static constexpr int kSizes = kCachedChunkLimit / 16;
        sCachedSize mSizes[kSizes]; // by chunk size / 16 - 1
    };

    bool setUp(const char* name, void* region, int size);
    // Bytes each chunk size may keep cached; 0 turns the cache off. The cache
    // is emptied first.
    void setCacheBudget(int bytesPerSize);
    // Hands every cached chunk to the allocator.
    void flushCache();
    bool cacheHoldsChunks() const;
    void* allocCached(int size);
    void* allocFromAllocator(int size, int alignment);
    void* takeCached(uint32_t chunkSize);
    void releaseChunk(void* p, uint32_t chunkSize);
    void count(uint32_t chunkSize);
    // Starts fetching the headers a resize of block p of `oldSize` bytes reads.
    void prefetchForResize(const void* p, int oldSize) const;
    void uncount(uint32_t chunkSize);

    void* mRegion;
    int mRegionSize;
    sChunkCache mCache;
};
