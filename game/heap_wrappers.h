#pragma once

// The game's heap wrappers: each heap of the table is one of the foundation's
// heap kinds with an allocation count, a peak of the used bytes and an
// optional trace of every allocation and release. The memory report reads the
// count and the peak.

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <type_traits>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/heaps/stack_heap.h"
#include "foundation/memory/heaps/thread_safe_heaps.h"

namespace Mem
{

// The bookkeeping shared by every wrapper, and the set-up calls the heap
// configuration makes; each wrapper overrides the one that fits its kind and
// the others do nothing. The counters are statistics, updated without a lock
// of their own (relaxed atomics, so that threads allocating together are no
// data race).
class cQelHeapHelper
{
public:
    cQelHeapHelper() = default;
    virtual ~cQelHeapHelper() = default;

    cQelHeapHelper(const cQelHeapHelper&) = delete;
    cQelHeapHelper& operator=(const cQelHeapHelper&) = delete;

    virtual bool init(const char* name, int size);
    virtual bool init(const char* name, cFxMemoryHeap* parent, int size);
    virtual bool init(const char* name, void* memory, int size);
    virtual bool init(const char* name, cFxMemoryHeap* parent, int size,
                      cFxMemoryHeapStack::eFreePolicy freePolicy,
                      cFxMemoryHeapStack::eShutdownPolicy shutdownPolicy);
    virtual bool init(const char* name, void* memory, int size, cFxMemoryHeapStack::eFreePolicy freePolicy,
                      cFxMemoryHeapStack::eShutdownPolicy shutdownPolicy);

    // When set, every allocation and release is logged on the debug stream.
    void setTrace(bool trace) { mTrace.store(trace, std::memory_order_relaxed); }
    bool getTrace() const { return mTrace.load(std::memory_order_relaxed); }
    // Allocations less releases.
    int getAllocCount() const { return mAllocCount.load(std::memory_order_relaxed); }
    // The highest used-byte figure seen after an allocation.
    int getPeakBytes() const { return mPeakBytes.load(std::memory_order_relaxed); }
    // Every allocation and reallocation asked of the heap since it was made,
    // releases not subtracted: what a stretch of frames allocated, even when
    // it gave everything back.
    uint64_t getAllocRequests() const { return mAllocRequests.load(std::memory_order_relaxed); }

protected:
    std::atomic<bool> mTrace{false};
    std::atomic<int> mAllocCount{0};
    std::atomic<uint64_t> mAllocRequests{0};
    std::atomic<int> mPeakBytes{0};
};

// A heap of kind T with the helper's bookkeeping around every operation.
template <class T> class tQelHeapHelper : public cQelHeapHelper, public T
{
public:
    using T::alloc;
    using T::free;

    tQelHeapHelper() = default;
    ~tQelHeapHelper() override;

    void* alloc(int size) override;
    void free(void* p, int size) override;
    void* realloc(void* p, int oldSize, int newSize) override;
    void* allocAligned(int size, int alignment) override;
    void freeAligned(void* p, int size) override;
    void* reallocAligned(void* p, int oldSize, int newSize, int alignment) override;
    bool shutdown() override { return T::shutdown(); }
    bool validate() const override { return T::validate(); }
    void getInfo(cFxMemoryHeapInfo& info) const override { T::getInfo(info); }
    void outputStats(int stream) const override { T::outputStats(stream); }
    void outputBlocks(int stream) override { T::outputBlocks(stream); }
    void forAllAllocated(cFxMemoryHeap::tAllocatedBlockFunction fn, void* context) override
    {
        T::forAllAllocated(fn, context);
    }

    // The heap this one was carved from; null for a root.
    cFxMemoryHeap* getParent() const { return mParent; }

    // The destructor's report: the count of blocks still allocated, when
    // there are any.
    void reportLiveAllocations() const;

protected:
    // The heap kinds free a block with size 0 as "size unknown"; the wrappers
    // hand them the smallest block size instead.
    static constexpr int kUnknownSize = 4;

    static int knownSize(int size) { return size == 0 ? kUnknownSize : size; }
    static std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

    // The thread-safe binned heaps share one write lock. Their wrappers take
    // it once around the heap's own (unlocked) operation and the figures here,
    // so that one lock covers both; other kinds lock inside their operations.
    static constexpr bool kLocksHeap = std::is_base_of_v<cFxMemoryHeapBinnedThreadSafe, T>;

    class cOperationLock
    {
    public:
        cOperationLock()
        {
            if constexpr (kLocksHeap)
                cFxMemoryHeapBinnedThreadSafe::getReadWriteMutex().lockWrite();
        }
        ~cOperationLock()
        {
            if constexpr (kLocksHeap)
                cFxMemoryHeapBinnedThreadSafe::getReadWriteMutex().unlockWrite();
        }
        cOperationLock(const cOperationLock&) = delete;
        cOperationLock& operator=(const cOperationLock&) = delete;
    };

    void* heapAlloc(int size);
    void* heapAllocAligned(int size, int alignment);
    void heapFree(void* p, int size);
    void heapFreeAligned(void* p, int size);
    // Adds to the allocation count and returns the new count.
    int changeCount(int delta);
    void notePeak();

    cFxMemoryHeap* mParent = nullptr;
};

// "Mem (1)": the first RAM area's root, passing requests on to the C library
// and the OS heap within a budget.
class cQelPassThroughHeap : public tQelHeapHelper<cFxMemoryHeapPassThru>
{
public:
    bool init(const char* name, int size) override;
};

// Every heap of the table and the remainder heaps.
class cQelBinnedHeap : public tQelHeapHelper<cFxMemoryHeapBinnedThreadSafe>
{
public:
    bool init(const char* name, cFxMemoryHeap* parent, int size) override;
};

// "Mem (2)": the second RAM area's root, a stack over the whole arena.
class cQelStackHeap : public tQelHeapHelper<cFxMemoryHeapStackThreadSafe>
{
public:
    bool init(const char* name, cFxMemoryHeap* parent, int size, cFxMemoryHeapStack::eFreePolicy freePolicy,
              cFxMemoryHeapStack::eShutdownPolicy shutdownPolicy) override;
    bool init(const char* name, void* memory, int size, cFxMemoryHeapStack::eFreePolicy freePolicy,
              cFxMemoryHeapStack::eShutdownPolicy shutdownPolicy) override;
};

// ---------------------------------------------------------------------------

template <class T> tQelHeapHelper<T>::~tQelHeapHelper()
{
    reportLiveAllocations();
}

template <class T> void tQelHeapHelper<T>::reportLiveAllocations() const
{
    const int count = getAllocCount();
    if (count != 0)
    {
        const char* name = T::getName();
        cDebugStream::outputString("%s::~%s     %8d allocs after\n", name, name, count);
    }
}

template <class T> void* tQelHeapHelper<T>::heapAlloc(int size)
{
    if constexpr (kLocksHeap)
        return this->cFxMemoryHeapBinned::alloc(size);
    else
        return T::alloc(size);
}

template <class T> void* tQelHeapHelper<T>::heapAllocAligned(int size, int alignment)
{
    if constexpr (kLocksHeap)
        return this->cFxMemoryHeapBinned::allocAligned(size, alignment);
    else
        return T::allocAligned(size, alignment);
}

template <class T> void tQelHeapHelper<T>::heapFree(void* p, int size)
{
    if constexpr (kLocksHeap)
        this->cFxMemoryHeapBinned::free(p, size);
    else
        T::free(p, size);
}

template <class T> void tQelHeapHelper<T>::heapFreeAligned(void* p, int size)
{
    if constexpr (kLocksHeap)
        this->cFxMemoryHeapBinned::freeAligned(p, size);
    else
        T::freeAligned(p, size);
}

// Under the heap's lock every writer of the figures is serialised, and a plain
// read and write of each atomic suffice; readers never take the lock.
template <class T> int tQelHeapHelper<T>::changeCount(int delta)
{
    if constexpr (kLocksHeap)
    {
        const int count = mAllocCount.load(std::memory_order_relaxed) + delta;
        mAllocCount.store(count, std::memory_order_relaxed);
        return count;
    }
    else
    {
        return mAllocCount.fetch_add(delta, std::memory_order_relaxed) + delta;
    }
}

template <class T> void tQelHeapHelper<T>::notePeak()
{
    if constexpr (kLocksHeap)
    {
        const int used = T::peekUsedBytes();
        if (used > mPeakBytes.load(std::memory_order_relaxed))
            mPeakBytes.store(used, std::memory_order_relaxed);
    }
    else
    {
        const int used = T::getUsedBytes();
        int peak = mPeakBytes.load(std::memory_order_relaxed);
        while (used > peak && !mPeakBytes.compare_exchange_weak(peak, used, std::memory_order_relaxed))
        {
        }
    }
}

// The count is raised before the heap is asked, so a failed request still
// counts; that is what the memory report has always shown.
template <class T> void* tQelHeapHelper<T>::alloc(int size)
{
    if (size == 0)
        return nullptr;
    void* p;
    int count;
    {
        cOperationLock lock;
        count = changeCount(1);
        mAllocRequests.fetch_add(1, std::memory_order_relaxed);
        p = heapAlloc(size);
        notePeak();
    }
    if (getTrace())
        cDebugStream::outputString("%s::alloc     [0x%08" PRIxPTR "] -> [0x%08" PRIxPTR
                                   "] length, %8d bytes, %8d bytes used, %8d allocs after\n",
                                   T::getName(), address(p), address(p) + size, size, T::getUsedBytes(),
                                   count);
    return p;
}

template <class T> void* tQelHeapHelper<T>::allocAligned(int size, int alignment)
{
    if (size == 0)
        return nullptr;
    void* p;
    int count;
    {
        cOperationLock lock;
        count = changeCount(1);
        mAllocRequests.fetch_add(1, std::memory_order_relaxed);
        p = heapAllocAligned(size, alignment);
        notePeak();
    }
    if (getTrace())
        cDebugStream::outputString("%s::allocAligned   [0x%08" PRIxPTR "] -> [0x%08" PRIxPTR
                                   "] length, %8d bytes, %08d alignment, %8d bytes used, %8d allocs after\n",
                                   T::getName(), address(p), address(p) + size, size, alignment,
                                   T::getUsedBytes(), count);
    return p;
}

template <class T> void tQelHeapHelper<T>::free(void* p, int size)
{
    if (p == nullptr)
        return;
    int count;
    {
        cOperationLock lock;
        heapFree(p, knownSize(size));
        count = changeCount(-1);
    }
    if (getTrace())
        cDebugStream::outputString("%s::free      [0x%08" PRIxPTR "] -> [0x%08" PRIxPTR
                                   "] length, %8d bytes, %8d bytes used, %8d allocs after\n",
                                   T::getName(), address(p), address(p) + size, size, T::getUsedBytes(),
                                   count);
}

template <class T> void tQelHeapHelper<T>::freeAligned(void* p, int size)
{
    if (p == nullptr)
        return;
    int count;
    {
        cOperationLock lock;
        heapFreeAligned(p, knownSize(size));
        count = changeCount(-1);
    }
    if (getTrace())
        cDebugStream::outputString("%s::freeAligned   [0x%08" PRIxPTR "] -> [0x%08" PRIxPTR
                                   "] length, %8d bytes, %8d bytes used, %8d allocs after\n",
                                   T::getName(), address(p), address(p) + size, size, T::getUsedBytes(),
                                   count);
}

template <class T> void* tQelHeapHelper<T>::realloc(void* p, int oldSize, int newSize)
{
    mAllocRequests.fetch_add(1, std::memory_order_relaxed);
    return T::realloc(p, knownSize(oldSize), knownSize(newSize));
}

template <class T> void* tQelHeapHelper<T>::reallocAligned(void* p, int oldSize, int newSize, int alignment)
{
    mAllocRequests.fetch_add(1, std::memory_order_relaxed);
    return T::reallocAligned(p, knownSize(oldSize), knownSize(newSize), alignment);
}

} // namespace Mem
