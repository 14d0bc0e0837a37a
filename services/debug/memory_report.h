// The memory report: one line per registered heap (used, free, total, peak,
// wasted kilobytes and the allocation count) on debug stream 0, and the free
// megabytes of all heaps. It allocates nothing: the out-of-memory path calls
// it, and reads the heaps without locking them.
#pragma once

#include "foundation/memory/memory_manager.h"
#include "foundation/text/string.h"

class cFxMemoryHeap;

namespace Debug
{

struct sSnapshotEntry
{
    // The heap's own name, which lives as long as the heap; "Unknown" when
    // empty.
    const char* mName = "";
    int mUsed = 0;
    int mFree = 0;
    int mPeak = 0;
    int mAllocs = 0;

    // Peak and allocation count (the blocks in use) come from the game's heap
    // wrappers. Other heaps count neither: their peak is shown as their use,
    // never below it, and their count as 0.
    void initFromHeap(const cFxMemoryHeap& heap);
    // One report line.
    void fillBuffer(char* buffer, int size) const;
};

struct sSnapshot
{
    int mUnused[2] = {0, 0};
    // Room for every slot of the heap registry.
    sSnapshotEntry mEntries[cFxMemoryManager::kMaxHeaps];
};

struct sDebugMem
{
    static constexpr int kSnapshots = 30;
    static constexpr int kMaxAllocationLines = 16;
    static constexpr int kAllocationLineSize = 516;

    sSnapshot mSnapshots[kSnapshots];
    int mAllocationLineCount = 0;
    char mAllocationLines[kMaxAllocationLines][kAllocationLineSize] = {};
};

// The application's start: no stored biggest-allocation lines.
void initDebug();
void outputLegend();
void showMemoryUsage(const char* title);
void showMemoryUsage(const cFxString<char>& title);
// The free bytes of the registered heaps, from the first slot up to the
// first empty one, in megabytes.
float getMegabytesFree();

} // namespace Debug
