#pragma once

// The program's heap configuration is not linked into the benchmarks: the
// engine starts without it, and the Lua states get one pass-through heap.

#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"

inline void benchGiveLuaHeap()
{
    static cFxMemoryHeapPassThru* heap = nullptr;
    if (heap != nullptr)
        return;
    hcBaseInit(0, nullptr, false, false);
    heap = new cFxMemoryHeapPassThru();
    heap->init("BenchLua", 1 << 28);
    if (Mem::luaSmallAllocs == nullptr)
        Mem::luaSmallAllocs = Mem::luaLargeAllocs = heap;
}
