/*
 * Registers heaps in a fixed table of kMaxHeaps slots. Adding rejects duplicates and takes the
 * lowest empty slot. Removing clears the matching slot.
 */
#include "foundation/memory/memory_manager.h"

constinit cFxMemoryManager gFxMemManager;

bool cFxMemoryManager::addHeapToList(cFxMemoryHeap* heap)
{
    int freeSlot = -1;
    for (int i = 0; i < kMaxHeaps; ++i)
    {
        if (mHeaps[i] == heap)
            return false;
        // The scan keeps going past the first free slot so a heap listed later is still found as a
        // duplicate.
        if (mHeaps[i] == nullptr && freeSlot < 0)
            freeSlot = i;
    }
    if (freeSlot < 0)
        return false;
    mHeaps[freeSlot] = heap;
    return true;
}

bool cFxMemoryManager::removeHeapFromList(cFxMemoryHeap* heap)
{
    if (heap == nullptr)
        return false;
    for (int i = 0; i < kMaxHeaps; ++i)
    {
        if (mHeaps[i] == heap)
        {
            mHeaps[i] = nullptr;
            return true;
        }
    }
    return false;
}
