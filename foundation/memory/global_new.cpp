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

#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"

namespace
{
constexpr std::size_t kMinimumRequest = 4;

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
    cFxMemoryHeap* heap = globalNewHeap();
    void* p = allocateGlobal(size, heap);
    if (p == nullptr)
        stopGlobalNew(size, heap);
    return p;
}

void* newAlignedOrStop(std::size_t size, std::align_val_t alignment)
{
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
    if (cFxMemoryHeap* heap = heapToFreeInto(p))
        heap->free(p, 0);
}

void deleteGlobalAligned(void* p) noexcept
{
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
    return allocateGlobal(size, globalNewHeap());
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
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
    return allocateGlobalAligned(size, alignment, globalNewHeap());
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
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
