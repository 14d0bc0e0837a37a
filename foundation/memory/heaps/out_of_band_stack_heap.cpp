/*
 * A two-ended stack heap whose block records live outside its region, in an array taken from a
 * housekeeping heap. Bottom blocks grow upward from mBottom and use records from the array's
 * start; top blocks grow downward from mTop and use records from its end, so the two meet when
 * space or records run out. Freeing only clears a record's in-use bit. An end retreats once its
 * last records are free, so blocks freed out of order are reclaimed when everything after them is
 * freed.
 */
#include "foundation/memory/heaps/out_of_band_stack_heap.h"

#include "foundation/debug/error.h"
#include "foundation/memory/heaps/heap_error_internal.h"

namespace
{
const char kOutBandSourceFile[] = "cFxMemoryHeapOutBandStack";
constexpr uint32_t kInUse = 1;

// alignment must be a power of two. Example: at 13 with alignment 8, (13 + 7) & ~7 = 16.
uintptr_t alignUpAddress(uintptr_t at, uintptr_t alignment)
{
    return (at + alignment - 1) & ~(alignment - 1);
}
} // namespace

cFxMemoryHeapOutBandStack::cFxMemoryHeapOutBandStack()
    : mRegion(nullptr), mRegionSize(0), mBottom(nullptr), mTop(nullptr), mTopBytes(0), mRecordCapacity(0),
      mBottomRecords(0), mTopRecords(0), mRecords(nullptr), mHousekeepingHeap(nullptr)
{
    mInfo.mHeapKind = kHeapKind;
}

bool cFxMemoryHeapOutBandStack::init(const char* name, cFxMemoryHeap* parent, int size,
                                     cFxMemoryHeap* housekeepingHeap, int recordCount)
{
    if (parent == nullptr || size <= 0)
        return false;
    void* region = parent->alloc(size);
    if (region == nullptr)
        return false;
    // The region init resets the parent to null, so the parent is set only after it succeeds,
    // which lets shutdown return the region; on failure the region goes straight back.
    if (!init(name, region, size, housekeepingHeap, recordCount))
    {
        parent->free(region, size);
        return false;
    }
    mInfo.mParentHeap = parent;
    mInfo.mOutOfBandHousekeeping = true;
    return true;
}

bool cFxMemoryHeapOutBandStack::init(const char* name, void* region, int size,
                                     cFxMemoryHeap* housekeepingHeap, int recordCount)
{
    if (!initBase(true))
        return false;
    mInitialised = true;
    mInfo.init(name, size, nullptr);
    mInfo.mOutOfBandHousekeeping = true;
    mRegion = static_cast<signed char*>(region);
    mRegionSize = size;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mRegion);
    const uintptr_t end = start + static_cast<uintptr_t>(size > 0 ? size : 0);
    // The usable span is aligned inward at both ends. Example: a 4-byte region at 0x1003 gives
    // bottom 0x1008 and top 0x1000, so top is raised to bottom and no block fits.
    mBottom = mRegion + (alignUpAddress(start, kDataAlignment) - start);
    mTop = mRegion + ((end & ~uintptr_t(kDataAlignment - 1)) - start);
    if (mTop < mBottom)
        mTop = mBottom;
    mTopBytes = 0;
    mHousekeepingHeap = housekeepingHeap;
    mRecords = nullptr;
    // The record count must be positive and its byte size must fit in an int; otherwise no array
    // is taken and init fails.
    if (housekeepingHeap != nullptr && recordCount > 0 && recordCount <= INT32_MAX / int(sizeof(sRecord)))
        mRecords = static_cast<sRecord*>(housekeepingHeap->alloc(recordCount * int(sizeof(sRecord))));
    if (mRecords == nullptr)
    {
        // The fields are only forgotten; a region given by the caller is not freed here.
        clearRegion();
        clearRecords();
        return false;
    }
    mRecordCapacity = recordCount;
    mBottomRecords = 0;
    mTopRecords = 0;
    return true;
}

void cFxMemoryHeapOutBandStack::clearRecords()
{
    mRecords = nullptr;
    mRecordCapacity = 0;
    mBottomRecords = 0;
    mTopRecords = 0;
    mHousekeepingHeap = nullptr;
}

void cFxMemoryHeapOutBandStack::clearRegion()
{
    mRegion = nullptr;
    mRegionSize = 0;
    mBottom = nullptr;
    mTop = nullptr;
    mTopBytes = 0;
}

bool cFxMemoryHeapOutBandStack::shutdown()
{
    if (!shutdownBase(true))
        return false;
    mInitialised = false;
    // The record array goes back to the housekeeping heap with the byte size it was taken with,
    // before the region goes back to its parent.
    if (mHousekeepingHeap != nullptr && mRecords != nullptr)
        mHousekeepingHeap->free(mRecords, mRecordCapacity * int(sizeof(sRecord)));
    clearRecords();
    returnRegion(mRegion, mRegionSize);
    clearRegion();
    return true;
}

void* cFxMemoryHeapOutBandStack::address(const sRecord& record) const
{
    return mRegion + record.mOffset;
}

void* cFxMemoryHeapOutBandStack::alloc(int size)
{
    return alloc(size, false);
}

void* cFxMemoryHeapOutBandStack::alloc(int size, bool top)
{
    if (size <= 0)
        return nullptr;
    // Rounded to kDataAlignment in 64 bits, so sizes near INT_MAX cannot overflow; 13 becomes 16.
    const int64_t n = (static_cast<int64_t>(size) + kDataAlignment - 1) & ~int64_t(kDataAlignment - 1);
    // Fails through the out-of-memory path when init left no records, when the gap between the
    // ends is too small, or when every record is in use.
    if (mRecords == nullptr || n > mTop - mBottom || mBottomRecords + mTopRecords + 1 > mRecordCapacity)
    {
        callOutOfMemoryCallbacks(this, size);
        return nullptr;
    }
    sRecord* record;
    if (top)
    {
        ++mTopRecords;
        // The first top block takes the array's last record, index mRecordCapacity - 1.
        record = &mRecords[mRecordCapacity - mTopRecords];
        mTop -= n;
        mTopBytes += static_cast<int>(n);
        record->mOffset = static_cast<uint32_t>(mTop - mRegion);
    }
    else
    {
        record = &mRecords[mBottomRecords++];
        record->mOffset = static_cast<uint32_t>(mBottom - mRegion);
        mBottom += n;
    }
    // Sizes are multiples of 8, so bit 0 is free to mark the record in use.
    record->mSize = static_cast<uint32_t>(n) | kInUse;
    addAllocBytes(static_cast<int>(n));
    return address(*record);
}

void* cFxMemoryHeapOutBandStack::allocAligned(int size, int alignment)
{
    // Without records this falls into alloc's out-of-memory path.
    if (mRecords == nullptr)
        return alloc(size, false);
    if (alignment > 1)
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(mBottom);
        const uintptr_t aligned = alignUpAddress(at, static_cast<uintptr_t>(alignment));
        // A gap that would pass mTop is reported as an error, not through the out-of-memory
        // callbacks.
        if (aligned > reinterpret_cast<uintptr_t>(mTop))
        {
            fxReportHeapError(kOutBandSourceFile, __LINE__, kFxErrorMemoryAllocationFailed,
                              "Failed to align to %d bytes in heap '%s' whilst creating housekeeping for out "
                              "band stack '%s'",
                              alignment, mInfo.mName, mInfo.mName);
            return nullptr;
        }
        // mBottom moves before alloc makes the record, so the block starts aligned; the skipped
        // gap belongs to no record.
        mBottom += aligned - at;
    }
    return alloc(size, false);
}

void cFxMemoryHeapOutBandStack::free(void* p, int size)
{
    free(p, size, false);
}

void cFxMemoryHeapOutBandStack::freeAligned(void* p, int size)
{
    free(p, size, false);
}

void cFxMemoryHeapOutBandStack::free(void* p, int, bool top)
{
    if (p == nullptr || mRecords == nullptr)
        return;
    // The size is ignored. A bottom block cannot start past mBottom, so such pointers are dropped
    // before the linear search.
    if (!top && reinterpret_cast<uintptr_t>(p) > reinterpret_cast<uintptr_t>(mBottom))
        return;
    sRecord* found = nullptr;
    if (top)
    {
        for (int i = mRecordCapacity - 1; i >= mRecordCapacity - mTopRecords && found == nullptr; --i)
            if (address(mRecords[i]) == p)
                found = &mRecords[i];
    }
    else
    {
        for (int i = 0; i < mBottomRecords && found == nullptr; ++i)
            if (address(mRecords[i]) == p)
                found = &mRecords[i];
    }
    // Unknown pointers and blocks already freed are ignored silently.
    if (found == nullptr || (found->mSize & kInUse) == 0)
        return;
    found->mSize &= ~kInUse;
    removeAllocBytes(static_cast<int>(found->mSize));
    if (top)
    {
        // Pops free records off the end. Example: with bottom blocks A, B and C, freeing B moves
        // nothing; freeing C then pops C and B, leaving mBottom at the end of A.
        while (mTopRecords > 0 && (mRecords[mRecordCapacity - mTopRecords].mSize & kInUse) == 0)
        {
            sRecord& last = mRecords[mRecordCapacity - mTopRecords];
            mTop += last.mSize;
            mTopBytes -= static_cast<int>(last.mSize);
            last = sRecord{0, 0};
            --mTopRecords;
        }
    }
    else
    {
        while (mBottomRecords > 0 && (mRecords[mBottomRecords - 1].mSize & kInUse) == 0)
        {
            sRecord& last = mRecords[mBottomRecords - 1];
            mBottom -= last.mSize;
            last = sRecord{0, 0};
            --mBottomRecords;
        }
    }
}

// Resizing is not supported: the result is always null, and p stays allocated.
void* cFxMemoryHeapOutBandStack::realloc(void*, int, int)
{
    return nullptr;
}

void* cFxMemoryHeapOutBandStack::reallocAligned(void*, int, int, int)
{
    return nullptr;
}

bool cFxMemoryHeapOutBandStack::validate() const
{
    return mInitialised;
}

void cFxMemoryHeapOutBandStack::forAllAllocated(tAllocatedBlockFunction fn, void* context)
{
    // Bottom records come in allocation order, then top records from the array's end inward, each
    // size given without the in-use bit.
    for (int i = 0; i < mBottomRecords; ++i)
        fn(address(mRecords[i]), static_cast<int>(mRecords[i].mSize & ~kInUse), context);
    for (int i = mRecordCapacity - 1; i >= mRecordCapacity - mTopRecords; --i)
        fn(address(mRecords[i]), static_cast<int>(mRecords[i].mSize & ~kInUse), context);
}

bool cFxMemoryHeapOutBandStack::isStackHeap()
{
    return false;
}
