#pragma once

// The compacting memory: three moving heaps (objects, arrays, aligned) for
// the many small, short-lived blocks of the engine (string records, file
// buffers, loader bookkeeping). When no free block fits a request, live
// blocks are slid down to make room, so blocks are reached through handles.
//
// Handle protocol:
//  1. allocate, then take the handle with findHandle(); keep the handle.
//  2. read the address through the handle (getAddress) whenever the block is
//     used, and again after any allocation in the same heap by any thread.
//     Pointers between blocks are stored as handles.
//  3. free the address read through the handle; the handle is dead after.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/singleton.h"
#include "foundation/threads/mutex.h"

// A handle is a 32-bit slot number in the manager's handle table. Slot
// numbers start at 1; 0 is the shared null handle, which always reads as
// null. Keeping handles 32 bits wide keeps every record that embeds one
// (string records, compacted list nodes) at its 32-bit-console size.
typedef std::uint32_t FxCompactingHandle;

class cFxCompactingMemoryManager;

// One moving heap over a fixed region. Blocks are whole units laid end to
// end from mStart; a used block is [header word][handle word][data], a free
// block is [header word][next][previous]...[footer = size in units].
// Free-list links are 32-bit unit offsets from mStart.
class cFxCompactingHeap
{
public:
    // Header word bits.
    static constexpr std::uint32_t kFreeBit = 0x80000000u;
    static constexpr std::uint32_t kPreviousFreeBit = 0x40000000u;
    static constexpr std::uint32_t kSizeMask = 0x3FFFFFFFu;
    // Bytes before a used block's data: the header and the handle word.
    static constexpr unsigned long kBlockOverhead = 8;
    static constexpr int kFreeListCount = 32;

    explicit cFxCompactingHeap(unsigned int unitSize);

    void init(void* start, void* end, unsigned long reserveParameter, bool scanStack);
    void* allocate(unsigned long size);
    void free(void* p);
    bool isOwned(void* p) const;

    // Read-only views for diagnostics and tests.
    unsigned int getUnitSize() const { return mUnitSize; }
    unsigned long getFreeUnits() const { return mFreeUnits; }
    unsigned long getReservedUnits() const { return mReservedUnits; }
    unsigned long getTotalUnits() const;
    int getFreeCount(int sizeClass) const { return mFreeCounts[sizeClass]; }
    // Walks every block and checks headers, footers, lists, counts and
    // handles against each other; false at the first inconsistency.
    bool validate() const;

private:
    friend class cFxCompactingMemoryManager;

    std::uint32_t* header(signed char* block) const { return reinterpret_cast<std::uint32_t*>(block); }
    unsigned long blockUnits(signed char* block) const;
    // Units taken by a block of `size` data bytes: sizeToAligns for this
    // heap's unit, which is a power of two.
    unsigned long unitsFor(unsigned long size) const { return (size + mUnitSize + 7) >> mUnitShift; }
    static void changePreviousFreeFlag(std::uint32_t* word, bool previousFree);
    std::uint32_t toOffset(signed char* block) const;
    signed char* fromOffset(std::uint32_t offset) const;
    static int sizeClass(unsigned long units) { return units < 31 ? int(units) : 31; }

    // isOwned, inlined into the manager's free.
    bool ownsBlock(void* p) const;
    void unlinkFreeBlock(signed char* block);
    signed char* addFreeBlock(signed char* block, unsigned long units, bool previousFree);
    void initFreeBlock(signed char* block, unsigned long units, bool previousFree);
    signed char* findFreeBlock(unsigned long units) const;
    void splitLargeHead(signed char* block, unsigned long units, unsigned long available);
    bool findCompactionRange(unsigned long units, signed char*& first, signed char*& last) const;
    signed char* compactRange(signed char* first, signed char* last);

    signed char* mStart = nullptr;
    signed char* mEnd = nullptr;
    unsigned long mReserveParameter = 0;
    bool mScanStack = false;
    unsigned long mReservedUnits = 0;
    unsigned long mFreeUnits = 0;
    unsigned int mUnitSize;
    unsigned int mUnitShift;
    std::uint32_t mFreeLists[kFreeListCount];
    int mFreeCounts[kFreeListCount];
    // Bit c is set while list c holds a block, so a search skips the empty
    // classes in one step.
    std::uint32_t mListedClasses = 0;

    // Set by the manager: the table that hands out handle slots and the
    // heap's number in it (1 objects, 2 arrays, 3 aligned).
    cFxCompactingMemoryManager* mManager = nullptr;
    unsigned int mHeapId = 0;
};

class cFxCompactingMemoryManager : public tFxAutoCreateSingleton<cFxCompactingMemoryManager>
{
public:
    static constexpr int kMaxReferences = 128;

    // The regions and handle table of a manager that is not configured by
    // configureMemory(), e.g. a private instance over test memory.
    struct sRegions
    {
        void* mObjectsRegion = nullptr;
        unsigned long mObjectsRegionSize = 0;
        void* mArraysRegion = nullptr;
        unsigned long mArraysRegionSize = 0;
        void* mAlignedRegion = nullptr;
        unsigned long mAlignedRegionSize = 0;
        std::uint32_t* mHandles = nullptr; // mHandleCount 32-bit slots
        int mHandleCount = 0;
    };

    // The singleton's constructor: takes its regions from configureMemory().
    cFxCompactingMemoryManager();
    // Like the above with the given regions. Constructing any manager makes
    // it the singleton instance, as with every tFxSingleton.
    explicit cFxCompactingMemoryManager(const sRegions& regions);
    cFxCompactingMemoryManager(const cFxCompactingMemoryManager&) = delete;
    cFxCompactingMemoryManager& operator=(const cFxCompactingMemoryManager&) = delete;

    void* allocateObject(unsigned long size);
    void* allocateArray(unsigned long size);
    void* allocateAligned(unsigned long size);
    void free(void* p);

    // The handle of a block: the handle word before its data; for null, the
    // null handle. Takes no lock.
    static FxCompactingHandle findHandle(void* p)
    {
        return p ? reinterpret_cast<const std::uint32_t*>(p)[-1] : getNullHandle();
    }
    static FxCompactingHandle getNullHandle() { return 0; }
    // The block's current data address (null for the null handle). Takes no
    // lock: valid until the next allocation in the block's heap.
    void* getAddress(FxCompactingHandle handle) const
    {
        if (handle == 0)
            return nullptr;
        const std::uint32_t slot = mHandles[handle - 1];
        signed char* base = mHandleBases[slot >> 30];
        return base ? base + (slot & kSlotOffsetMask) : nullptr;
    }
    // The size asked for when the block was allocated (0 for null). Takes no
    // lock: the word also holds the flag that a neighbour's allocation or
    // release changes (atomically) under the lock, so it is read atomically.
    static unsigned long getAllocationSize(void* p)
    {
        if (!p)
            return 0;
        std::uint32_t& word = reinterpret_cast<std::uint32_t*>(p)[-2];
        return std::atomic_ref<std::uint32_t>(word).load(std::memory_order_relaxed) &
               cFxCompactingHeap::kSizeMask;
    }

    void setThreadSafety(bool threadSafe);

    // The allocator's lock covers its own structures only. Any allocation in
    // a heap may move every block of that heap, so a thread that allocates
    // and then takes the handle or fills the block, or reads an address
    // through a handle and uses or frees it, while other threads allocate in
    // the same heap, holds this (recursive) lock around the whole sequence.
    // It is taken whether or not thread safety is on.
    void lock() { mMutex.wait(); }
    void unlock() { mMutex.release(); }

    // Stack scan used by the objects heap before it compacts (see .cpp).
    void scanStack(void* lo, void* hi);
    bool isPotentiallyReferenced(void* lo, void* hi);

    static void* alignUp(void* p, unsigned long unit, unsigned long offset);
    static void* alignDown(void* p, unsigned long unit, unsigned long offset);
    // Units taken by a block of `size` data bytes (data plus 8 header bytes).
    static unsigned long sizeToAligns(unsigned long size, unsigned int unit)
    {
        return (size + unit + 7) / unit;
    }
    static void writeSplatPattern(void* p, unsigned long size, unsigned int pattern);

    const cFxCompactingHeap& getObjectsHeap() const { return mObjects; }
    const cFxCompactingHeap& getArraysHeap() const { return mArrays; }
    const cFxCompactingHeap& getAlignedHeap() const { return mAligned; }
    int getHandleCount() const { return mHandleCount; }
    unsigned long getObjectsRegionSize() const { return mObjectsRegionSize; }
    unsigned long getArraysRegionSize() const { return mArraysRegionSize; }
    unsigned long getAlignedRegionSize() const { return mAlignedRegionSize; }

private:
    friend class cFxCompactingHeap;

    static constexpr std::uint32_t kSlotOffsetMask = 0x3FFFFFFFu;

    // Supplied by the game: fills the six region fields and the handle table.
    // foundation carries a weak default (compacting_memory_config.cpp).
    void configureMemory();
    void initialise();

    void* allocateIn(cFxCompactingHeap& heap, unsigned long size);
    bool hasFreeHandle() const { return mFreeHandles != 0; }
    FxCompactingHandle takeHandle(unsigned int heapId, std::uint32_t dataOffset);
    void releaseHandle(FxCompactingHandle handle);
    void setHandleSlot(FxCompactingHandle handle, unsigned int heapId, std::uint32_t dataOffset)
    {
        mHandles[handle - 1] = (std::uint32_t(heapId) << 30) | dataOffset;
    }
    bool handleRefersTo(FxCompactingHandle handle, const void* p) const
    {
        return handle != 0 && handle <= std::uint32_t(mHandleCount) && getAddress(handle) == p;
    }

    bool mThreadSafe = false;
    cFxMutex mMutex;
    // A used slot holds (heap number << 30) | data offset from the heap's
    // start; a free slot holds the next free slot number (heap number 0).
    std::uint32_t* mHandles = nullptr;
    int mHandleCount = 0;
    FxCompactingHandle mFreeHandles = 0;
    // Result of the last stack scan, sorted ascending; a count above
    // kMaxReferences marks a scan that overflowed.
    int mReferenceCount = 0;
    std::uintptr_t mReferences[kMaxReferences] = {};
    void* mObjectsRegion = nullptr;
    unsigned long mObjectsRegionSize = 0;
    void* mArraysRegion = nullptr;
    unsigned long mArraysRegionSize = 0;
    void* mAlignedRegion = nullptr;
    unsigned long mAlignedRegionSize = 0;
    cFxCompactingHeap mObjects;
    cFxCompactingHeap mArrays;
    cFxCompactingHeap mAligned;
    // Data base of each heap number, so a slot decodes without a branch on
    // the heap; entry 0 stays null for free and null slots.
    signed char* mHandleBases[4] = {};
};

// Holds a manager's lock for a scope (see cFxCompactingMemoryManager::lock).
class cFxCompactingMemoryLock
{
public:
    explicit cFxCompactingMemoryLock(cFxCompactingMemoryManager& manager) : mManager(manager)
    {
        mManager.lock();
    }
    ~cFxCompactingMemoryLock() { mManager.unlock(); }
    cFxCompactingMemoryLock(const cFxCompactingMemoryLock&) = delete;
    cFxCompactingMemoryLock& operator=(const cFxCompactingMemoryLock&) = delete;

private:
    cFxCompactingMemoryManager& mManager;
};

// Base of the objects that the reflection loader builds in the objects heap.
class cFxCompactedObject
{
public:
    // noexcept: a failed allocation gives null and constructs nothing.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;
};

// A handle to an array in the arrays heap. Copies share the block; nothing
// is freed automatically.
template <typename T> class tFxArrayPtr
{
public:
    tFxArrayPtr() = default;

    void create(unsigned long n)
    {
        cFxCompactingMemoryManager* manager = tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();
        mHandle = cFxCompactingMemoryManager::findHandle(manager->allocateArray(n * sizeof(T)));
    }
    void destroy()
    {
        if (mHandle != cFxCompactingMemoryManager::getNullHandle())
        {
            cFxCompactingMemoryManager* manager = tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();
            manager->free(manager->getAddress(mHandle));
        }
        mHandle = cFxCompactingMemoryManager::getNullHandle();
    }
    tFxArrayPtr& operator=(const tFxArrayPtr& other) = default;
    T& operator[](unsigned long i) const { return get()[i]; }

    // The array's current address; valid until the next arrays allocation.
    T* get() const
    {
        return static_cast<T*>(
            tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getAddress(mHandle));
    }
    FxCompactingHandle getHandle() const { return mHandle; }

private:
    FxCompactingHandle mHandle = 0;
};
