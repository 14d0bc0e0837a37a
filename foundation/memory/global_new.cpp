// The global operator new and delete, served by the global-new heap, and the
// C-style allocation by memory type.
//
// Every form of the global operator new is replaced, so that no allocation of
// the program bypasses the heaps. The throwing forms never return null: a
// request the heap cannot meet has already gone through the heap's
// out-of-memory path and ends in the fatal stop. The deleting forms hand the
// block back with size 0 (the heap finds the size itself) and leave it alone
// when the global-new heap is gone or shut down, which happens only at the
// end of the run.
//
// The host's own libraries (the window system and the drivers it loads) call
// the same operator new. While the program has called into them
// (OSHostInForeignCode), their blocks come from the C library instead: they
// are not the program's and must not use up its budget. Such blocks are
// remembered by address, since the libraries may delete them later from
// anywhere, and go back to the C library.

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "platform/os/os.h"

namespace
{
constexpr std::size_t kMinimumRequest = 4;

// The addresses of the C-library blocks handed to the host's libraries: an
// open-addressed set in C-library memory (it must not call operator new),
// kept under a lock as any thread may delete. Empty in a run that never calls
// into those libraries, where a delete costs one load more.
class cForeignBlocks
{
public:
    bool add(void* p)
    {
        std::lock_guard<std::mutex> hold(mLock);
        if ((mUsed + 1) * 2 > mCapacity && !rehash())
            return false;
        std::size_t i = slotOf(p);
        while (mSlots[i] != kEmpty && mSlots[i] != kRemoved)
            i = (i + 1) & (mCapacity - 1);
        if (mSlots[i] == kEmpty)
            ++mUsed;
        mSlots[i] = reinterpret_cast<std::uintptr_t>(p);
        ++mCount;
        mAny.store(true, std::memory_order_release);
        return true;
    }

    // True when p was one of them; it is forgotten.
    bool remove(void* p)
    {
        if (!mAny.load(std::memory_order_acquire))
            return false;
        std::lock_guard<std::mutex> hold(mLock);
        if (mCapacity == 0)
            return false;
        const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(p);
        for (std::size_t i = slotOf(p);; i = (i + 1) & (mCapacity - 1))
        {
            if (mSlots[i] == kEmpty)
                return false;
            if (mSlots[i] == key)
            {
                mSlots[i] = kRemoved;
                --mCount;
                return true;
            }
        }
    }

private:
    static constexpr std::uintptr_t kEmpty = 0;
    static constexpr std::uintptr_t kRemoved = 1;

    std::size_t slotOf(const void* p) const
    {
        const std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 20) & (mCapacity - 1);
    }

    // Grows the table (or only sweeps out removed slots) so that it is at
    // most half used.
    bool rehash()
    {
        std::size_t capacity = mCapacity == 0 ? 1024 : mCapacity;
        while ((mCount + 1) * 2 > capacity)
            capacity *= 2;
        auto* slots = static_cast<std::uintptr_t*>(std::calloc(capacity, sizeof(std::uintptr_t)));
        if (slots == nullptr)
            return false;
        std::uintptr_t* const old = mSlots;
        const std::size_t oldCapacity = mCapacity;
        mSlots = slots;
        mCapacity = capacity;
        for (std::size_t i = 0; i < oldCapacity; ++i)
        {
            if (old[i] == kEmpty || old[i] == kRemoved)
                continue;
            std::size_t j = slotOf(reinterpret_cast<void*>(old[i]));
            while (mSlots[j] != kEmpty)
                j = (j + 1) & (mCapacity - 1);
            mSlots[j] = old[i];
        }
        mUsed = mCount;
        std::free(old);
        return true;
    }

    std::mutex mLock;
    std::atomic<bool> mAny{false};
    std::uintptr_t* mSlots = nullptr;
    std::size_t mCapacity = 0;
    std::size_t mCount = 0; // addresses held
    std::size_t mUsed = 0;  // slots not empty (held or removed)
};

constinit cForeignBlocks sForeignBlocks;

// A block for the host's libraries, or null when the C library has none.
void* allocateForeign(std::size_t size, std::size_t alignment)
{
    if (size < kMinimumRequest)
        size = kMinimumRequest;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t))
        p = std::malloc(size);
    else if (posix_memalign(&p, alignment, size) != 0)
        p = nullptr;
    if (p != nullptr && !sForeignBlocks.add(p))
    {
        std::free(p);
        p = nullptr;
    }
    return p;
}

cFxMemoryHeap* globalNewHeap()
{
    hcBaseEnsureMemoryInitialised();
    return gHcGlobalNewMemory;
}

// Null when the request fails; the heap has run its out-of-memory path.
void* allocateGlobal(std::size_t size, cFxMemoryHeap* heap)
{
    if (size < kMinimumRequest)
        size = kMinimumRequest;
    if (heap == nullptr)
        return nullptr;
    if (size > static_cast<std::size_t>(INT_MAX))
    {
        heap->callOutOfMemoryCallbacks(heap, INT_MAX);
        return nullptr;
    }
    return heap->alloc(static_cast<int>(size));
}

void* allocateGlobalAligned(std::size_t size, std::align_val_t alignment, cFxMemoryHeap* heap)
{
    if (size < kMinimumRequest)
        size = kMinimumRequest;
    const std::size_t align = static_cast<std::size_t>(alignment);
    if (heap == nullptr)
        return nullptr;
    if (size > static_cast<std::size_t>(INT_MAX) || align > static_cast<std::size_t>(INT_MAX))
    {
        heap->callOutOfMemoryCallbacks(heap, INT_MAX);
        return nullptr;
    }
    void* p = heap->allocAligned(static_cast<int>(size), static_cast<int>(align));
    // A heap whose aligned blocks have a fixed alignment may not meet a larger one.
    if (p != nullptr && (reinterpret_cast<std::uintptr_t>(p) & (align - 1)) != 0)
    {
        heap->freeAligned(p, 0);
        return nullptr;
    }
    return p;
}

[[noreturn]] void stopGlobalNew(std::size_t size, cFxMemoryHeap* heap)
{
    cDebugStream::module = FX_ASSERT_FILE;
    cDebugStream::linenum = __LINE__;
    cDebugStream::stream = 0;
    if (heap == nullptr)
    {
        cDebugStream::outputError("operator new has no global-new heap for %zu bytes", size);
        cDebugStream::stopMsg("operator new has no global-new heap for %zu bytes", size);
    }
    cDebugStream::outputError("operator new cannot allocate %zu bytes from heap '%s'", size, heap->getName());
    cDebugStream::stopMsg("operator new cannot allocate %zu bytes from heap '%s'", size, heap->getName());
}

void* newOrStop(std::size_t size)
{
    if (OSHostInForeignCode())
    {
        if (void* p = allocateForeign(size, alignof(std::max_align_t)))
            return p;
        throw std::bad_alloc();
    }
    cFxMemoryHeap* heap = globalNewHeap();
    void* p = allocateGlobal(size, heap);
    if (p == nullptr)
        stopGlobalNew(size, heap);
    return p;
}

void* newAlignedOrStop(std::size_t size, std::align_val_t alignment)
{
    if (OSHostInForeignCode())
    {
        if (void* p = allocateForeign(size, static_cast<std::size_t>(alignment)))
            return p;
        throw std::bad_alloc();
    }
    cFxMemoryHeap* heap = globalNewHeap();
    void* p = allocateGlobalAligned(size, alignment, heap);
    if (p == nullptr)
        stopGlobalNew(size, heap);
    return p;
}

// The heap that takes a block back, or null to leave the block alone.
cFxMemoryHeap* heapToFreeInto(void* p)
{
    if (p == nullptr)
        return nullptr;
    cFxMemoryHeap* heap = gHcGlobalNewMemory;
    if (heap == nullptr || !heap->isInitialized())
        return nullptr;
    return heap;
}

void deleteGlobal(void* p) noexcept
{
    if (sForeignBlocks.remove(p))
    {
        std::free(p);
        return;
    }
    if (cFxMemoryHeap* heap = heapToFreeInto(p))
        heap->free(p, 0);
}

void deleteGlobalAligned(void* p) noexcept
{
    if (sForeignBlocks.remove(p))
    {
        std::free(p);
        return;
    }
    if (cFxMemoryHeap* heap = heapToFreeInto(p))
        heap->freeAligned(p, 0);
}
} // namespace

void* operator new(std::size_t size)
{
    return newOrStop(size);
}

void* operator new[](std::size_t size)
{
    return newOrStop(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (OSHostInForeignCode())
        return allocateForeign(size, alignof(std::max_align_t));
    return allocateGlobal(size, globalNewHeap());
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (OSHostInForeignCode())
        return allocateForeign(size, alignof(std::max_align_t));
    return allocateGlobal(size, globalNewHeap());
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return newAlignedOrStop(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return newAlignedOrStop(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    if (OSHostInForeignCode())
        return allocateForeign(size, static_cast<std::size_t>(alignment));
    return allocateGlobalAligned(size, alignment, globalNewHeap());
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    if (OSHostInForeignCode())
        return allocateForeign(size, static_cast<std::size_t>(alignment));
    return allocateGlobalAligned(size, alignment, globalNewHeap());
}

void operator delete(void* p) noexcept
{
    deleteGlobal(p);
}

void operator delete[](void* p) noexcept
{
    deleteGlobal(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    deleteGlobal(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    deleteGlobal(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    deleteGlobal(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    deleteGlobal(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    deleteGlobalAligned(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    deleteGlobalAligned(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    deleteGlobalAligned(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    deleteGlobalAligned(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    deleteGlobalAligned(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    deleteGlobalAligned(p);
}

// ---------------------------------------------------------------------------
// C-style allocation by memory type
// ---------------------------------------------------------------------------

bool memory_disable_non_dynamic_allocations = false;

namespace
{
cFxMemoryHeap* heapOfType(eMemoryType type)
{
    switch (static_cast<int>(type))
    {
    case 0:
        return gHcDynamicMemory;
    case -1:
    case 1:
    case 2:
    case 3:
        return gHcMainMemory;
    case 4:
        return gHcLoadBufferMemory;
    default:
        return nullptr;
    }
}
} // namespace

void* memory_alloc(unsigned int size, eMemoryType type)
{
    if (type == eMemoryTypeLoadBuffer)
    {
        FxAssertMsg((memory_disable_non_dynamic_allocations == (false)),
                    "Memory allocation going on when it shouldn't!");
    }
    cFxMemoryHeap* heap = heapOfType(type);
    if (heap == nullptr || size > static_cast<unsigned int>(INT_MAX))
        return nullptr;
    return heap->allocAligned(static_cast<int>(size), 16);
}

void memory_free(void* p, unsigned int size, eMemoryType type)
{
    if (cFxMemoryHeap* heap = heapOfType(type))
        heap->freeAligned(p, static_cast<int>(size));
}
