/*
 * Sets up the three heap wrappers and gives the stack heap's two-ended operations their
 * bookkeeping. The helper's five init overloads all refuse, so the heap configuration succeeds
 * only through the overload each wrapper overrides. Each override runs the heap kind's own init
 * first, records the parent and then notes the peak, because the new heap's housekeeping may
 * already use bytes. The three explicit instantiations make the template's members exist for the
 * kinds the wrappers are built on.
 */
#include "game/heap_wrappers.h"

#include "platform/os/os.h"

namespace Mem
{

// Refused: a wrapper whose kind takes no set-up of this shape reports failure and makes no heap,
// and the four overloads below do the same.
bool cQelHeapHelper::init(const char*, int)
{
    return false;
}

bool cQelHeapHelper::init(const char*, cFxMemoryHeap*, int)
{
    return false;
}

bool cQelHeapHelper::init(const char*, void*, int)
{
    return false;
}

bool cQelHeapHelper::init(const char*, cFxMemoryHeap*, int, cFxMemoryHeapStack::eFreePolicy,
                          cFxMemoryHeapStack::eShutdownPolicy)
{
    return false;
}

bool cQelHeapHelper::init(const char*, void*, int, cFxMemoryHeapStack::eFreePolicy,
                          cFxMemoryHeapStack::eShutdownPolicy)
{
    return false;
}

bool cQelPassThroughHeap::init(const char* name, int size)
{
    // Cleared before the kind's init, so a refused set-up also leaves no parent; a pass-through
    // root never has one.
    mParent = nullptr;
    if (!cFxMemoryHeapPassThru::init(name, size))
        return false;
    noteSetUp();
    return true;
}

bool cQelBinnedHeap::init(const char* name, cFxMemoryHeap* parent, int size)
{
    if (!cFxMemoryHeapBinnedThreadSafe::init(name, parent, size))
        return false;
    // Recorded only once the kind has accepted the set-up, so a failed init leaves the parent at
    // its earlier value.
    mParent = parent;
    // The region lives as long as the program; the C library's block under
    // "Mem (1)" gets the arenas' huge pages too.
    OSHostAdviseHugePages(getState(), static_cast<size_t>(size));
    noteSetUp();
    return true;
}

bool cQelStackHeap::init(const char* name, cFxMemoryHeap* parent, int size,
                         cFxMemoryHeapStack::eFreePolicy freePolicy,
                         cFxMemoryHeapStack::eShutdownPolicy shutdownPolicy)
{
    if (!cFxMemoryHeapStackThreadSafe::init(name, parent, size, freePolicy, shutdownPolicy))
        return false;
    mParent = parent;
    noteSetUp();
    return true;
}

bool cQelStackHeap::init(const char* name, void* memory, int size, cFxMemoryHeapStack::eFreePolicy freePolicy,
                         cFxMemoryHeapStack::eShutdownPolicy shutdownPolicy)
{
    mParent = nullptr;
    if (!cFxMemoryHeapStackThreadSafe::init(name, memory, size, freePolicy, shutdownPolicy))
        return false;
    noteSetUp();
    return true;
}

// The stack heap's own two-ended operations take no lock, and neither do
// these.
void* cQelStackHeap::alloc(int size, bool top)
{
    // A zero-size request makes no block and is neither counted nor traced, as with the plain
    // allocation.
    if (size == 0)
        return nullptr;
    // The top flag goes straight to the kind; countedAlloc counts the block only when this is the
    // thread's outermost operation on this heap, and traces after the count is final.
    return countedAlloc([&] { return cFxMemoryHeapStackThreadSafe::alloc(size, top); },
                        [&](const void* p, int count) { traceAlloc(p, size, count); });
}

void cQelStackHeap::free(void* p, int size, bool top)
{
    // Releasing null does nothing and changes no figure.
    if (p == nullptr)
        return;
    countedFree([&] { cFxMemoryHeapStackThreadSafe::free(p, size, top); },
                [&](int count) { traceFree(p, size, count); });
}

// Instantiated here for the three kinds the wrappers use, so the template's members exist for
// them.
template class tQelHeapHelper<cFxMemoryHeapPassThru>;
template class tQelHeapHelper<cFxMemoryHeapBinnedThreadSafe>;
template class tQelHeapHelper<cFxMemoryHeapStackThreadSafe>;

} // namespace Mem
