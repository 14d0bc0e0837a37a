#pragma once

// The placement step of the heap configuration, apart so that it can run over
// roots and a table other than the real ones.

#include "game/heap_table.h"
#include "game/heap_wrappers.h"

namespace Mem
{

constexpr int kRootCount = 2;
// Left unused in each root by its remainder heap.
constexpr int kRemainderReserve = 128;

// First fit: each row goes into the first root, in order, that reports enough
// free bytes and can supply the block, into the next unused slot; the first
// row that fits in no root leaves it and every later row without a heap. Then
// each root's free bytes less kRemainderReserve become a binned heap
// "Remainder (n)" (n the root's number) in the next slot. Returns the number
// of slots used.
int placeHeapTable(cFxMemoryHeap* const roots[kRootCount], sMemTableEntry* table, int rowCount,
                   cQelBinnedHeap* slots, int slotCount);

} // namespace Mem
