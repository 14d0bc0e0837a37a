#pragma once

// The heaps the game configures: the two roots over the RAM areas and the
// slots that the heap table and the remainder heaps are carved into. The
// configuration itself is hcConfigureMemory (foundation/memory/memory_config.h),
// which the foundation runs on the first allocation.

#include <cstdint>

#include "game/heap_wrappers.h"

namespace Mem
{

struct sMem
{
    // 18 table rows and 2 remainder heaps use at most 20 of them.
    static constexpr int kHeapSlots = 34;

    cQelPassThroughHeap mMem1; // "Mem (1)"
    cQelStackHeap mMem2;       // "Mem (2)"
    cQelBinnedHeap mHeaps[kHeapSlots];
};

// Allocation and reallocation requests made of the configured heaps since
// they were made (getAllocRequests), summed over every heap but the Lua
// states' two, whose garbage comes and goes with the scripts; 0 before the
// heaps are configured.
uint64_t engineAllocRequests();
// Whether the heap is one of the Lua states' two.
bool isLuaHeap(const cFxMemoryHeap& heap);

// Null until the heaps are configured. The storage is never destroyed: blocks
// are released into its heaps until the very end of the run.
extern sMem* gMem;

} // namespace Mem
