#pragma once

#include <cstdint>

#include "foundation/memory/heaps/memory_heap.h"

// Heap kind 5: a general heap on a region of its own. Blocks lie end to end:
//
//   size word (data size n | 1 while in use) | n data bytes | footer (n)
//
// Words are 32 bits; data sizes are multiples of kDataAlignment, at least
// kMinDataBytes, and the first block is placed so that every block's data
// starts on kDataAlignment (the few bytes this leaves at either end of the
// region count as housekeeping). A free block keeps its list links, 32-bit
// offsets from the region's start, in its first two data words: previous,
// then next. The one free list is ordered by size, so the first fit is the
// best fit; allocation splits, freeing merges with free neighbours.
class cFxMemoryHeapDynamic : public cFxMemoryHeap
{
public:
    static constexpr int kHeapKind = 5;
    static constexpr int kDataAlignment = 8;
    static constexpr int kWordBytes = 4;
    static constexpr int kBlockHousekeeping = 2 * kWordBytes; // size word and footer
    static constexpr int kMinDataBytes = 8;                   // room for the two links
    // A block is split only when it has at least this many bytes to spare.
    static constexpr int kMinSplitSpare = 17;
    // Smaller regions cannot hold one block whatever their alignment.
    static constexpr int kMinRegionSize = 32;

    cFxMemoryHeapDynamic();

    bool init(const char* name, cFxMemoryHeap* parent, int size);

    bool shutdown() override;
    void* alloc(int size) override;
    // The block's own size is used; `size` is not.
    void free(void* p, int size) override;
    // Never shrinks: a smaller size returns p.
    void* realloc(void* p, int oldSize, int newSize) override;
    // No fitting block gives null without the out-of-memory path.
    void* allocAligned(int size, int alignment) override;
    void freeAligned(void* p, int size) override;
    void* reallocAligned(void* p, int oldSize, int newSize, int alignment) override;
    bool validate() const override;
    void forAllAllocated(tAllocatedBlockFunction fn, void* context) override;

protected:
    signed char* blocksStart() const;
    signed char* blocksEnd() const;
    bool isValidBlock(const signed char* block) const;
    void putOnFreeList(signed char* block);
    void unlinkFree(signed char* block);
    void takeAndSplit(signed char* block, int size);
    signed char* blockAt(uint32_t offset) const;
    uint32_t offsetOf(const signed char* block) const;

    signed char* mRegion;
    int mRegionSize;
    signed char* mFreeList; // smallest free block, null when none
};
