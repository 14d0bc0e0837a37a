// The default grant of memory to the compacting memory manager. The game
// (or a test program) may supply its own configureMemory(); this one is weak
// so that a strong definition replaces it.

#include "foundation/memory/compacting/compacting_memory.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"

namespace
{
constexpr unsigned long kRegionSize = 0x100000;
constexpr int kHandleCount = 0x10000;
constexpr int kHandleTableBytes = kHandleCount * static_cast<int>(sizeof(std::uint32_t));
constexpr int kAlignedRegionAlignment = 32;
} // namespace

__attribute__((weak)) void cFxCompactingMemoryManager::configureMemory()
{
    hcBaseEnsureMemoryInitialised();

    // The blocks are taken once per run: a manager constructed again (the
    // singleton is never destroyed, so only by hand) reuses them.
    static void* objects = nullptr;
    static void* arrays = nullptr;
    static void* handles = nullptr;
    static void* aligned = nullptr;
    if (!objects)
        objects = gHcMainMemory->alloc(static_cast<int>(kRegionSize));
    if (!arrays)
        arrays = gHcMainMemory->alloc(static_cast<int>(kRegionSize));
    if (!handles)
        handles = gHcMainMemory->alloc(kHandleTableBytes);
    if (!aligned)
        aligned = gHcMainMemory->allocAligned(static_cast<int>(kRegionSize), kAlignedRegionAlignment);

    mObjectsRegion = objects;
    mObjectsRegionSize = kRegionSize;
    mArraysRegion = arrays;
    mArraysRegionSize = kRegionSize;
    mHandles = static_cast<std::uint32_t*>(handles);
    mHandleCount = kHandleCount;
    mAlignedRegion = aligned;
    mAlignedRegionSize = kRegionSize;
}
