#pragma once

#include "foundation/memory/heaps/memory_heap.h"

// Heap kind 6: a bump allocator without block records, set up by its owner
// (the renderer's loaded models) and never registered. Blocks are not freed
// one by one; the whole region goes back to the parent at shutdown.
class cFxMemoryHeapUntrackedStack : public cFxMemoryHeap
{
public:
    static constexpr int kHeapKind = 6;
    // Every block's size is rounded up to this, so data stays on it.
    static constexpr int kDataAlignment = 8;

    cFxMemoryHeapUntrackedStack();

    // Takes `size` bytes from `parent` without registering the heap. False
    // when there is no parent or it cannot supply the region.
    bool init(cFxMemoryHeap* parent, int size);

    // Fails for this never-registered heap; its owner calls shutdown(false).
    bool shutdown() override;
    void* alloc(int size) override;
    void free(void* p, int size) override;
    void* realloc(void* p, int oldSize, int newSize) override;
    void* allocAligned(int size, int alignment) override;
    void freeAligned(void* p, int size) override;
    void* reallocAligned(void* p, int oldSize, int newSize, int alignment) override;
    bool validate() const override;
    void forAllAllocated(tAllocatedBlockFunction fn, void* context) override;

    // `unregister` says whether to leave the heap registry.
    virtual bool shutdown(bool unregister);

protected:
    signed char* mStart;
    signed char* mEnd;
    signed char* mCurrent;
};
