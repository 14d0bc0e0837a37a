#pragma once

#include <cstdint>

#include "foundation/memory/heaps/memory_heap.h"

// Heap kind 3: a double-ended stack whose block records live in an array taken
// from a separate housekeeping heap, so the region holds nothing but data.
// Bottom records fill the array from index 0 upward in allocation order, top
// records from the last index downward. Housekeeping is not counted in the
// used bytes.
class cFxMemoryHeapOutBandStack : public cFxMemoryHeap
{
public:
    static constexpr int kHeapKind = 3;
    // Block sizes are rounded up to this and both ends start on it.
    static constexpr int kDataAlignment = 8;

    // One block: its offset from the region's start, and its size with bit 0
    // set while the block is in use. Offsets keep the record at two words.
    struct sRecord
    {
        uint32_t mOffset;
        uint32_t mSize;
    };
    static_assert(sizeof(sRecord) == 8, "a record is two 32-bit words");

    cFxMemoryHeapOutBandStack();

    // Takes the region from `parent`; gives it back when the rest fails.
    bool init(const char* name, cFxMemoryHeap* parent, int size, cFxMemoryHeap* housekeepingHeap,
              int recordCount);
    // Works on a region of the caller's. Without its record array the heap
    // stays registered and marked initialised, but holds no region.
    bool init(const char* name, void* region, int size, cFxMemoryHeap* housekeepingHeap, int recordCount);

    bool shutdown() override;
    void* alloc(int size) override;
    void free(void* p, int size) override;
    // Null: there is no reallocation.
    void* realloc(void* p, int oldSize, int newSize) override;
    // The bytes skipped to reach the alignment are neither recorded nor
    // counted, and stay skipped when the block is freed.
    void* allocAligned(int size, int alignment) override;
    void freeAligned(void* p, int size) override;
    void* reallocAligned(void* p, int oldSize, int newSize, int alignment) override;
    bool validate() const override;
    // Every record, bottom then top, in use or not.
    void forAllAllocated(tAllocatedBlockFunction fn, void* context) override;
    bool isStackHeap() override;

    virtual void* alloc(int size, bool top);
    virtual void free(void* p, int size, bool top);

protected:
    void clearRecords();
    void clearRegion();
    void* address(const sRecord& record) const;

    signed char* mRegion;
    int mRegionSize;
    signed char* mBottom; // first free byte of the bottom end
    signed char* mTop;    // first byte of the top blocks
    int mTopBytes;
    int mRecordCapacity;
    int mBottomRecords;
    int mTopRecords;
    sRecord* mRecords;
    cFxMemoryHeap* mHousekeepingHeap;
};
