#pragma once

#include "foundation/memory/heaps/memory_heap.h"

// Heap kind 1: forwards plain requests to the C library's allocator and
// aligned requests to the OS's current heap, within a byte budget. Blocks are
// not tracked, so the heap lists nothing.
class cFxMemoryHeapPassThru : public cFxMemoryHeap
{
public:
    static constexpr int kHeapKind = 1;

    cFxMemoryHeapPassThru();

    bool init(const char* name, int budget);

    bool shutdown() override;
    void* alloc(int size) override;
    void free(void* p, int size) override;
    void* realloc(void* p, int oldSize, int newSize) override;
    // The OS heap aligns every block to 32 bytes; `alignment` is not used.
    void* allocAligned(int size, int alignment) override;
    void freeAligned(void* p, int size) override;
    // There is no aligned reallocation: always null.
    void* reallocAligned(void* p, int oldSize, int newSize, int alignment) override;
    bool validate() const override;
    void outputBlocks(int stream) override;
    void forAllAllocated(tAllocatedBlockFunction fn, void* context) override;

protected:
    // alloc's request, with `counted` of the block's bytes added to the count
    // (a wrapper that keeps a prefix of its own leaves it out).
    void* allocCounted(int size, int counted);
};
