#pragma once

#include "foundation/memory/memory_heap.h"

struct sBinnedState;

// Heap kind 7: a binned boundary-tag allocator (fast bins, size-ordered bins
// with a bin map, a top chunk) on a region of its own, whose first
// kStateBytes hold the allocator's whole state. Blocks are 16-byte aligned;
// each costs 4 bytes of housekeeping in front of its data.
//
// The allocator's entry points work on one installed state; every operation
// installs this heap's state, runs, and reinstalls the state that was
// installed before. Two binned heaps must therefore never run at the same
// time: a binned heap used by several threads must be a thread-safe one, and
// a plain one may be used only while no other thread uses any binned heap.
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
    void* realloc(void* p, int oldSize, int newSize) override;
    void* allocAligned(int size, int alignment) override;
    void freeAligned(void* p, int size) override;
    void* reallocAligned(void* p, int oldSize, int newSize, int alignment) override;
    bool validate() const override;
    void forAllAllocated(tAllocatedBlockFunction fn, void* context) override;
    bool isInAllocatedRange(void* p, int size) override;

    // This heap's allocator state (the start of its region), null before init.
    sBinnedState* getState() const;

protected:
    bool setUp(const char* name, void* region, int size);
    void countBlock(void* p);
    void uncountBlock(void* p);

    void* mRegion;
    int mRegionSize;
};
