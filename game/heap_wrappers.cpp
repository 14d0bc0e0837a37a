#include "game/heap_wrappers.h"

#include "platform/os/os.h"

namespace Mem
{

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
    mParent = nullptr;
    return cFxMemoryHeapPassThru::init(name, size);
}

bool cQelBinnedHeap::init(const char* name, cFxMemoryHeap* parent, int size)
{
    if (!cFxMemoryHeapBinnedThreadSafe::init(name, parent, size))
        return false;
    mParent = parent;
    // The region lives as long as the program; the C library's block under
    // "Mem (1)" gets the arenas' huge pages too.
    OSHostAdviseHugePages(getState(), static_cast<size_t>(size));
    return true;
}

bool cQelStackHeap::init(const char* name, cFxMemoryHeap* parent, int size,
                         cFxMemoryHeapStack::eFreePolicy freePolicy,
                         cFxMemoryHeapStack::eShutdownPolicy shutdownPolicy)
{
    if (!cFxMemoryHeapStackThreadSafe::init(name, parent, size, freePolicy, shutdownPolicy))
        return false;
    mParent = parent;
    return true;
}

bool cQelStackHeap::init(const char* name, void* memory, int size, cFxMemoryHeapStack::eFreePolicy freePolicy,
                         cFxMemoryHeapStack::eShutdownPolicy shutdownPolicy)
{
    mParent = nullptr;
    return cFxMemoryHeapStackThreadSafe::init(name, memory, size, freePolicy, shutdownPolicy);
}

template class tQelHeapHelper<cFxMemoryHeapPassThru>;
template class tQelHeapHelper<cFxMemoryHeapBinnedThreadSafe>;
template class tQelHeapHelper<cFxMemoryHeapStackThreadSafe>;

} // namespace Mem
