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
    // The blocks in use: blocks made (by an allocation or a reallocation of
    // no block) less blocks released.
    int getAllocCount() const { return mAllocCount.load(std::memory_order_relaxed); }
    // The highest used-byte figure seen after the heap was set up, an
    // allocation or a reallocation.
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

    // The heap whose figures this thread is keeping, while one of its
    // operations is under way (tQelHeapHelper::cOuterOperation).
    static constinit inline thread_local const cQelHeapHelper* tKeeping = nullptr;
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

    // The heap kinds build some operations on others of their own and call
    // those through the heap's interface, which is this wrapper's: the
    // binned heap's aligned free is its free and its aligned reallocation an
    // aligned allocation and an aligned free, a stack block that must move is
    // allocated anew and the old one freed. The figures are kept once, by the
    // outermost operation the thread has under way on this heap, from what
    // came of it; the operations it leads to go straight to the heap kind
    // (under the lock the outer one holds).
    class cOuterOperation
    {
    public:
        explicit cOuterOperation(const cQelHeapHelper* heap) : mEnclosing(tKeeping), mOuter(tKeeping != heap)
        {
            tKeeping = heap;
        }
        ~cOuterOperation() { tKeeping = mEnclosing; }
        cOuterOperation(const cOuterOperation&) = delete;
        cOuterOperation& operator=(const cOuterOperation&) = delete;

        bool isOuter() const { return mOuter; }

    private:
        const cQelHeapHelper* mEnclosing;
        bool mOuter;
    };

    void* heapAlloc(int size);
    void* heapAllocAligned(int size, int alignment);
    void heapFree(void* p, int size);
    void heapFreeAligned(void* p, int size);
    void* heapRealloc(void* p, int oldSize, int newSize);
    void* heapReallocAligned(void* p, int oldSize, int newSize, int alignment);
    // A request that may make a block (`ask` asks the heap for it), counted
    // and its peak noted; `count` is the count after it.
    template <class Ask> void* makeBlock(Ask ask, int& count);
    // A release of a block (`give` gives it back); returns the count after it.
    template <class Give> int releaseBlock(Give give);
    // A reallocation of the live block p: one block in and one out, whether
    // it stays or moves; the heap may have grown.
    template <class Ask> void* resizeBlock(Ask ask);
    // An allocation (`ask`) or a release (`give`) as the heap's interface
    // takes it: counted when it is the thread's outermost operation on this
    // heap, and then traced (`trace(p, count)`) once it has ended, so that
    // what the trace allocates is a request of its own.
    template <class Ask, class Trace> void* countedAlloc(Ask ask, Trace trace);
    template <class Give, class Trace> void countedFree(Give give, Trace trace);
    // Adds to the allocation count and returns the new count.
    int changeCount(int delta);
    void notePeak();
    // The peak of a heap just set up: its housekeeping may be in use already.
    void noteSetUp();
    void traceAlloc(const void* p, int size, int count) const;
    void traceFree(const void* p, int size, int count) const;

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
    using tQelHeapHelper::alloc;
    using tQelHeapHelper::free;

    bool init(const char* name, cFxMemoryHeap* parent, int size, cFxMemoryHeapStack::eFreePolicy freePolicy,
              cFxMemoryHeapStack::eShutdownPolicy shutdownPolicy) override;
    bool init(const char* name, void* memory, int size, cFxMemoryHeapStack::eFreePolicy freePolicy,
              cFxMemoryHeapStack::eShutdownPolicy shutdownPolicy) override;

    // The two-ended operations, counted like the others (the stack heap's
    // free of a plain block is its bottom free).
    void* alloc(int size, bool top) override;
    void free(void* p, int size, bool top) override;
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

template <class T> void* tQelHeapHelper<T>::heapRealloc(void* p, int oldSize, int newSize)
{
    if constexpr (kLocksHeap)
        return this->cFxMemoryHeapBinned::realloc(p, oldSize, newSize);
    else
        return T::realloc(p, oldSize, newSize);
}

template <class T>
void* tQelHeapHelper<T>::heapReallocAligned(void* p, int oldSize, int newSize, int alignment)
{
    if constexpr (kLocksHeap)
        return this->cFxMemoryHeapBinned::reallocAligned(p, oldSize, newSize, alignment);
    else
        return T::reallocAligned(p, oldSize, newSize, alignment);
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

template <class T> void tQelHeapHelper<T>::noteSetUp()
{
    cOperationLock lock;
    notePeak();
}

// The count is raised while the heap is asked, so that an out-of-memory
// report made meanwhile shows the request, as it always has; a request that
// made no block takes it back.
template <class T> template <class Ask> void* tQelHeapHelper<T>::makeBlock(Ask ask, int& count)
{
    cOperationLock lock;
    const int raised = changeCount(1);
    mAllocRequests.fetch_add(1, std::memory_order_relaxed);
    void* p = ask();
    count = p != nullptr ? raised : changeCount(-1);
    notePeak();
    return p;
}

template <class T> template <class Give> int tQelHeapHelper<T>::releaseBlock(Give give)
{
    cOperationLock lock;
    give();
    return changeCount(-1);
}

template <class T> template <class Ask> void* tQelHeapHelper<T>::resizeBlock(Ask ask)
{
    cOperationLock lock;
    mAllocRequests.fetch_add(1, std::memory_order_relaxed);
    void* p = ask();
    notePeak();
    return p;
}

template <class T>
template <class Ask, class Trace>
void* tQelHeapHelper<T>::countedAlloc(Ask ask, Trace trace)
{
    void* p;
    int count;
    {
        const cOuterOperation operation(this);
        if (!operation.isOuter())
            return ask();
        p = makeBlock(ask, count);
    }
    if (getTrace())
        trace(p, count);
    return p;
}

template <class T>
template <class Give, class Trace>
void tQelHeapHelper<T>::countedFree(Give give, Trace trace)
{
    int count;
    {
        const cOuterOperation operation(this);
        if (!operation.isOuter())
            return give();
        count = releaseBlock(give);
    }
    if (getTrace())
        trace(count);
}

template <class T> void tQelHeapHelper<T>::traceAlloc(const void* p, int size, int count) const
{
    cDebugStream::outputString("%s::alloc     [0x%08" PRIxPTR "] -> [0x%08" PRIxPTR
                               "] length, %8d bytes, %8d bytes used, %8d allocs after\n",
                               T::getName(), address(p), address(p) + size, size, T::getUsedBytes(), count);
}

template <class T> void tQelHeapHelper<T>::traceFree(const void* p, int size, int count) const
{
    cDebugStream::outputString("%s::free      [0x%08" PRIxPTR "] -> [0x%08" PRIxPTR
                               "] length, %8d bytes, %8d bytes used, %8d allocs after\n",
                               T::getName(), address(p), address(p) + size, size, T::getUsedBytes(), count);
}

template <class T> void* tQelHeapHelper<T>::alloc(int size)
{
    if (size == 0)
        return nullptr;
    return countedAlloc([&] { return heapAlloc(size); },
                        [&](const void* p, int count) { traceAlloc(p, size, count); });
}

template <class T> void* tQelHeapHelper<T>::allocAligned(int size, int alignment)
{
    if (size == 0)
        return nullptr;
    return countedAlloc(
        [&] { return heapAllocAligned(size, alignment); },
        [&](const void* p, int count)
        {
            cDebugStream::outputString("%s::allocAligned   [0x%08" PRIxPTR "] -> [0x%08" PRIxPTR
                                       "] length, %8d bytes, %08d alignment, %8d bytes used, %8d allocs after\n",
                                       T::getName(), address(p), address(p) + size, size, alignment,
                                       T::getUsedBytes(), count);
        });
}

template <class T> void tQelHeapHelper<T>::free(void* p, int size)
{
    if (p == nullptr)
        return;
    countedFree([&] { heapFree(p, knownSize(size)); }, [&](int count) { traceFree(p, size, count); });
}

template <class T> void tQelHeapHelper<T>::freeAligned(void* p, int size)
{
    if (p == nullptr)
        return;
    countedFree([&] { heapFreeAligned(p, knownSize(size)); },
                [&](int count)
                {
                    cDebugStream::outputString("%s::freeAligned   [0x%08" PRIxPTR "] -> [0x%08" PRIxPTR
                                               "] length, %8d bytes, %8d bytes used, %8d allocs after\n",
                                               T::getName(), address(p), address(p) + size, size,
                                               T::getUsedBytes(), count);
                });
}

// A reallocation of no block is an allocation. The kinds differ on a negative
// size, where some free the block and return null like a failed request; the
// wrappers refuse it and keep the block, as a failed request keeps it.
template <class T> void* tQelHeapHelper<T>::realloc(void* p, int oldSize, int newSize)
{
    const cOuterOperation operation(this);
    if (!operation.isOuter())
        return heapRealloc(p, knownSize(oldSize), knownSize(newSize));
    if (p == nullptr)
    {
        int count;
        return makeBlock([&] { return heapRealloc(nullptr, knownSize(oldSize), knownSize(newSize)); }, count);
    }
    if (newSize < 0)
        return nullptr;
    return resizeBlock([&] { return heapRealloc(p, knownSize(oldSize), knownSize(newSize)); });
}

template <class T> void* tQelHeapHelper<T>::reallocAligned(void* p, int oldSize, int newSize, int alignment)
{
    const cOuterOperation operation(this);
    if (!operation.isOuter())
        return heapReallocAligned(p, knownSize(oldSize), knownSize(newSize), alignment);
    if (p == nullptr)
    {
        int count;
        return makeBlock(
            [&] { return heapReallocAligned(nullptr, knownSize(oldSize), knownSize(newSize), alignment); },
            count);
    }
    if (newSize < 0)
        return nullptr;
    return resizeBlock([&]
                       { return heapReallocAligned(p, knownSize(oldSize), knownSize(newSize), alignment); });
}

} // namespace Mem
