// The game's named heaps as the services use them: a heap of the table, or
// the main heap in programs that configure no table (tools, tests).
#pragma once

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"

namespace Services
{

inline cFxMemoryHeap& heapOrMain(cFxMemoryHeap* named)
{
    return named != nullptr ? *named : *static_cast<cFxMemoryHeap*>(gHcMainMemory);
}

} // namespace Services
