#pragma once

// The registry of live heaps, read by the game's memory report.

class cFxMemoryHeap;

class cFxMemoryManager
{
public:
    static constexpr int kMaxHeaps = 100;

    // Constant-initialised, so heaps registered by a heap configuration that
    // runs early in static initialisation are never wiped by a constructor.
    constexpr cFxMemoryManager() : mHeaps{} {}

    // False when the heap is already listed or every slot is taken.
    bool addHeapToList(cFxMemoryHeap* heap);
    // False when the heap is not listed.
    bool removeHeapFromList(cFxMemoryHeap* heap);

    // Slot `index` (0 to kMaxHeaps - 1); null for an empty slot.
    cFxMemoryHeap* getHeap(int index) const { return mHeaps[index]; }

private:
    cFxMemoryHeap* mHeaps[kMaxHeaps];
};

extern cFxMemoryManager gFxMemManager;
