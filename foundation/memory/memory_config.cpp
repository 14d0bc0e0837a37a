#include "foundation/memory/memory_config.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "platform/os/os.h"

// ---------------------------------------------------------------------------
// The engine's heap pointers
// ---------------------------------------------------------------------------

// Plain pointers and the flag are constant-initialised: they hold their values
// whenever the first allocation of static initialisation configures the heaps.
constinit cFxMemoryHeap* gHcDynamicMemory = nullptr;
constinit cFxMemoryHeap* gHcGlobalNewMemory = nullptr;
constinit cFxMemoryHeap* gHcMem2Memory = nullptr;
constinit cFxMemoryHeap* gHcLoadBufferMemory = nullptr;
constinit cFxMemoryHeap* gHcSystemMemory = nullptr;
constinit cFxMemoryHeap* gHcStackMemory = nullptr;
constinit bool cLockableMemoryHeapPtr::isHeapPtrInit = false;

cLockableMemoryHeapPtr gHcMainMemory;

// The pointer and the flag are accessed atomically (relaxed for the pointer)
// because any thread may read the main heap while another locks it.
cLockableMemoryHeapPtr::cLockableMemoryHeapPtr() : mLocked(false)
{
    if (!isHeapPtrInit)
        __atomic_store_n(&mHeap, nullptr, __ATOMIC_RELAXED);
}

cLockableMemoryHeapPtr::~cLockableMemoryHeapPtr() = default;

cLockableMemoryHeapPtr& cLockableMemoryHeapPtr::operator=(cFxMemoryHeap* heap)
{
    if (__atomic_load_n(&mLocked, __ATOMIC_ACQUIRE))
    {
        mMutex.wait();
        __atomic_store_n(&mHeap, heap, __ATOMIC_RELAXED);
        mMutex.release();
    }
    else
    {
        __atomic_store_n(&mHeap, heap, __ATOMIC_RELAXED);
    }
    isHeapPtrInit = true;
    return *this;
}

cFxMemoryHeap* cLockableMemoryHeapPtr::read() const
{
    if (!__atomic_load_n(&mLocked, __ATOMIC_ACQUIRE))
        return __atomic_load_n(&mHeap, __ATOMIC_RELAXED);
    mMutex.wait();
    cFxMemoryHeap* heap = __atomic_load_n(&mHeap, __ATOMIC_RELAXED);
    mMutex.release();
    return heap;
}

cLockableMemoryHeapPtr::operator cFxMemoryHeap*() const
{
    return read();
}

cFxMemoryHeap* cLockableMemoryHeapPtr::operator->() const
{
    return read();
}

void cLockableMemoryHeapPtr::lockPointer()
{
    mMutex.wait();
    __atomic_store_n(&mLocked, true, __ATOMIC_RELEASE);
}

void cLockableMemoryHeapPtr::unlockPointer()
{
    __atomic_store_n(&mLocked, false, __ATOMIC_RELEASE);
    mMutex.release();
}

// ---------------------------------------------------------------------------
// The default configuration
// ---------------------------------------------------------------------------

namespace
{
// Left to the OS heap for the console libraries.
constexpr int kOSHeapReserve = 0x20400;
// The tools' and tests' operator new is bounded only by the host; the budget
// is the largest the interface can express.
constexpr int kGlobalNewBudget = INT_MAX;
// Plain main-heap blocks come from the C library; aligned ones from the OS heap,
// whose arena bounds them separately.
constexpr int kMainMemoryBudget = 64 * 1024 * 1024;

// The default heaps serve the global operator new, which the C++ run time and
// test frameworks call from any thread, so their accounting is kept under a
// lock of their own.
class cLockedPassThruHeap : public cFxMemoryHeapPassThru
{
public:
    void* alloc(int size) override
    {
        sHold hold(mMutex);
        return cFxMemoryHeapPassThru::alloc(size);
    }
    void free(void* p, int size) override
    {
        sHold hold(mMutex);
        cFxMemoryHeapPassThru::free(p, size);
    }
    void* realloc(void* p, int oldSize, int newSize) override
    {
        sHold hold(mMutex);
        return cFxMemoryHeapPassThru::realloc(p, oldSize, newSize);
    }
    void* allocAligned(int size, int alignment) override
    {
        sHold hold(mMutex);
        return cFxMemoryHeapPassThru::allocAligned(size, alignment);
    }
    void freeAligned(void* p, int size) override
    {
        sHold hold(mMutex);
        cFxMemoryHeapPassThru::freeAligned(p, size);
    }
    void* reallocAligned(void* p, int oldSize, int newSize, int alignment) override
    {
        sHold hold(mMutex);
        return cFxMemoryHeapPassThru::reallocAligned(p, oldSize, newSize, alignment);
    }

protected:
    struct sHold
    {
        explicit sHold(cFxMutex& mutex) : mMutex(mutex) { mMutex.wait(); }
        ~sHold() { mMutex.release(); }
        cFxMutex& mMutex;
    };

    cFxMutex mMutex;
};

// The default global-new heap. operator delete hands blocks back with size 0,
// so each block carries the size it was counted with in a prefix that the
// count leaves out; a free lowers the count by that size. The count is then
// the bytes in use, however much a long run has allocated and freed. A block
// from before a shutdown is freed without touching the new count.
//
// Every operator new and delete of every thread comes here, so the plain
// requests take no lock: the count is one atomic word (the bytes in use; the
// free bytes are the budget less it), a request reserves its bytes in it
// before the C library is asked, and the C library's allocator is
// thread-safe itself. The rare requests (aligned blocks from the OS heap,
// reallocation, shutdown, the out-of-memory path) keep the heap's lock and
// count through the same word. The budget is a word of its own, given when
// the heap is initialised and taken away by its shutdown, so a request never
// reads the description while a shutdown rewrites it.
class cGlobalNewPassThruHeap final : public cLockedPassThruHeap
{
public:
    bool shutdown() override
    {
        sHold hold(mMutex);
        mGeneration.fetch_add(1, std::memory_order_relaxed);
        if (!cFxMemoryHeapPassThru::shutdown())
            return false;
        mBudget.store(0, std::memory_order_relaxed);
        mUsed.store(0, std::memory_order_relaxed);
        return true;
    }
    // After init: the budget the requests are measured against.
    void open(int budget) { mBudget.store(budget, std::memory_order_relaxed); }
    void* alloc(int size) override
    {
        if (size < 0)
            return nullptr;
        const int padded = paddedSize(size, kPrefix);
        if (!reserve(padded, size))
            return outOfMemory(padded);
        void* block = std::malloc(static_cast<std::size_t>(padded));
        if (block == nullptr)
        {
            mUsed.fetch_sub(size, std::memory_order_relaxed);
            return outOfMemory(padded);
        }
        return withPrefix(block, size, kPrefix);
    }
    void free(void* p, int) override
    {
        if (p == nullptr)
            return;
        void* block = blockOf(p, kPrefix);
        release(block);
        std::free(block);
    }
    void* realloc(void* p, int, int newSize) override
    {
        if (p == nullptr)
            return nullptr;
        sHold hold(mMutex);
        void* block = blockOf(p, kPrefix);
        if (newSize <= 0)
        {
            release(block);
            std::free(block);
            return nullptr;
        }
        // Grown by the difference, or by the whole new size for a block from
        // before a shutdown, which was never counted.
        const sPrefix recorded = *static_cast<const sPrefix*>(block);
        const bool counted = recorded.mGeneration == mGeneration.load(std::memory_order_relaxed);
        const int padded = paddedSize(newSize, kPrefix);
        const int growth = counted ? newSize - recorded.mSize : padded;
        // The request needs the growth beside what is counted, its prefix
        // with it.
        const int need = counted ? growth + kPrefix : growth;
        if (!reserve(need, growth))
        {
            callOutOfMemoryCallbacks(this, growth);
            return nullptr;
        }
        void* moved = std::realloc(block, static_cast<std::size_t>(padded));
        if (moved == nullptr)
        {
            // The old block stays allocated and counted as it was.
            mUsed.fetch_sub(growth, std::memory_order_relaxed);
            callOutOfMemoryCallbacks(this, growth);
            return nullptr;
        }
        if (!counted)
            mUsed.fetch_sub(kPrefix, std::memory_order_relaxed);
        return withPrefix(moved, newSize, kPrefix);
    }
    void* allocAligned(int size, int) override
    {
        if (size < 0)
            return nullptr;
        sHold hold(mMutex);
        const int padded = paddedSize(size, kAlignedPrefix);
        if (!reserve(padded, size))
        {
            callOutOfMemoryCallbacks(this, padded);
            return nullptr;
        }
        void* block = OSAllocFromHeap(OSGetCurrentHeap(), static_cast<std::uint32_t>(padded));
        if (block == nullptr)
        {
            mUsed.fetch_sub(size, std::memory_order_relaxed);
            callOutOfMemoryCallbacks(this, padded);
            return nullptr;
        }
        return withPrefix(block, size, kAlignedPrefix);
    }
    void freeAligned(void* p, int) override
    {
        if (p == nullptr)
            return;
        sHold hold(mMutex);
        void* block = blockOf(p, kAlignedPrefix);
        release(block);
        OSFreeToHeap(OSGetCurrentHeap(), block);
    }

    int getUsedBytes() const override { return mUsed.load(std::memory_order_relaxed); }
    int getFreeBytes() const override { return getBudget() - mUsed.load(std::memory_order_relaxed); }
    void getInfo(cFxMemoryHeapInfo& info) const override
    {
        cFxMemoryHeapPassThru::getInfo(info);
        const int used = mUsed.load(std::memory_order_relaxed);
        info.mFreeBytes = getBudget() - used;
        info.mUsedBytes = used;
    }

private:
    // Prefixes keep the alignment of the allocator underneath: 16 bytes for
    // the C library, 32 for the OS heap.
    static constexpr int kPrefix = 16;
    static constexpr int kAlignedPrefix = 32;

    // A request too large to carry its prefix asks for more than the budget
    // can hold, so it goes down the out-of-memory path.
    static int paddedSize(int size, int prefix) { return size > INT_MAX - prefix ? INT_MAX : size + prefix; }

    // The prefix's first words.
    struct sPrefix
    {
        std::int32_t mSize;
        std::uint32_t mGeneration;
    };

    int getBudget() const { return mBudget.load(std::memory_order_relaxed); }
    // Adds `counted` to the count when a request of `request` bytes fits
    // beside what is counted; false (nothing counted) when it does not.
    bool reserve(int request, int counted)
    {
        const int budget = getBudget();
        int used = mUsed.load(std::memory_order_relaxed);
        do
        {
            if (request > budget - used)
                return false;
        } while (!mUsed.compare_exchange_weak(used, used + counted, std::memory_order_relaxed));
        return true;
    }
    void* outOfMemory(int size)
    {
        // The callbacks run one at a time, as they did under the heap's lock.
        sHold hold(mMutex);
        callOutOfMemoryCallbacks(this, size);
        return nullptr;
    }
    // Records the size; the prefix is not counted.
    void* withPrefix(void* block, int size, int prefix)
    {
        *static_cast<sPrefix*>(block) = {size, mGeneration.load(std::memory_order_relaxed)};
        return static_cast<unsigned char*>(block) + prefix;
    }
    static void* blockOf(void* p, int prefix) { return static_cast<unsigned char*>(p) - prefix; }
    // Takes the block's size off the count; a block from before the last
    // shutdown was never in this count.
    void release(void* block)
    {
        const sPrefix& recorded = *static_cast<const sPrefix*>(block);
        if (recorded.mGeneration == mGeneration.load(std::memory_order_relaxed))
            mUsed.fetch_sub(recorded.mSize, std::memory_order_relaxed);
    }

    std::atomic<std::uint32_t> mGeneration{0};
    std::atomic<int> mBudget{0};
    std::atomic<int> mUsed{0};
};

// The heaps live in static storage that is never destroyed: blocks are freed
// into them until the very end of the run, after every static destructor.
alignas(cFxMemoryHeapPassThru) unsigned char sRootStorage[sizeof(cFxMemoryHeapPassThru)];
alignas(cGlobalNewPassThruHeap) unsigned char sGlobalNewStorage[sizeof(cGlobalNewPassThruHeap)];
alignas(cLockedPassThruHeap) unsigned char sMainStorage[sizeof(cLockedPassThruHeap)];
constinit cFxMemoryHeapPassThru* sRoot = nullptr;
constinit cGlobalNewPassThruHeap* sGlobalNew = nullptr;
constinit cFxMemoryHeapPassThru* sMain = nullptr;
constinit int sRootBudget = 0;

// Makes the whole first arena one OS heap, the current one, and returns its
// size.
int createOSHeap()
{
    void* arenaLo = OSGetMEM1ArenaLo();
    void* arenaHi = OSGetMEM1ArenaHi();
    void* heapLo = OSInitAlloc(arenaLo, arenaHi, 1);
    FxAssertMsg(heapLo != nullptr, "The first arena cannot hold the OS heap");
    OSSetMEM1ArenaLo(heapLo);
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(heapLo) + OS_HEAP_ALIGNMENT - 1) & ~uintptr_t(OS_HEAP_ALIGNMENT - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(arenaHi) & ~uintptr_t(OS_HEAP_ALIGNMENT - 1);
    const OSHeapHandle heap = OSCreateHeap(reinterpret_cast<void*>(start), reinterpret_cast<void*>(end));
    FxAssertMsg(heap != OS_INVALID_HEAP, "The OS heap cannot be created over the first arena");
    OSSetCurrentHeap(heap);
    OSSetMEM1ArenaLo(arenaHi);
    return static_cast<int>(end - start);
}
} // namespace

void hcConfigureDefaultMemory()
{
    if (sRoot == nullptr)
    {
        sRootBudget = createOSHeap() - kOSHeapReserve;
        sRoot = ::new (static_cast<void*>(sRootStorage)) cFxMemoryHeapPassThru;
        sGlobalNew = ::new (static_cast<void*>(sGlobalNewStorage)) cGlobalNewPassThruHeap;
        sMain = ::new (static_cast<void*>(sMainStorage)) cLockedPassThruHeap;
    }
    if (!sRoot->isInitialized())
        sRoot->init("Mem (1)", sRootBudget);
    if (!sGlobalNew->isInitialized())
    {
        if (sGlobalNew->init("GlobalNew", kGlobalNewBudget))
            sGlobalNew->open(kGlobalNewBudget);
    }
    if (!sMain->isInitialized())
        sMain->init("HcMainMemory", kMainMemoryBudget);

    gHcMem2Memory = nullptr;
    gHcMainMemory = sMain;
    gHcGlobalNewMemory = sGlobalNew;
    gHcDynamicMemory = nullptr;
    gHcSystemMemory = nullptr;
    gHcLoadBufferMemory = nullptr;
    gHcStackMemory = nullptr;
}

__attribute__((weak)) void hcConfigureMemory()
{
    hcConfigureDefaultMemory();
}

namespace
{
enum eConfigurationState : int
{
    eNotConfigured,
    eConfiguring,
    eConfigured,
};
constinit std::atomic<int> sConfigurationState{eNotConfigured};
constinit thread_local bool tConfiguringMemory = false;
} // namespace

void hcBaseEnsureMemoryInitialised()
{
    if (sConfigurationState.load(std::memory_order_acquire) == eConfigured)
        return;
    int expected = eNotConfigured;
    if (sConfigurationState.compare_exchange_strong(expected, eConfiguring, std::memory_order_acq_rel))
    {
        tConfiguringMemory = true;
        hcConfigureMemory();
        tConfiguringMemory = false;
        sConfigurationState.store(eConfigured, std::memory_order_release);
        return;
    }
    // An allocation made by the configuration itself goes on with whatever
    // heaps exist so far; any other thread waits for the configuration.
    if (tConfiguringMemory)
        return;
    while (sConfigurationState.load(std::memory_order_acquire) != eConfigured)
        std::this_thread::yield();
}

__attribute__((weak)) void hcShutdownMemory()
{
    cFxMemoryHeap** const heaps[] = {&gHcGlobalNewMemory, &gHcLoadBufferMemory, &gHcDynamicMemory,
                                     &gHcStackMemory, &gHcSystemMemory};
    for (cFxMemoryHeap** heap : heaps)
    {
        if (*heap != nullptr && (*heap)->isInitialized())
            (*heap)->shutdown();
    }
    for (cFxMemoryHeap** heap : heaps)
        *heap = nullptr;
}
