// The game's heap configuration and memory shutdown. Both replace the
// foundation's defaults.

#include "game/memory_configuration.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "game/heap_table.h"
#include "game/memory_configuration_internal.h"
#include "platform/os/os.h"
#include "services/debug/memory_report.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace Mem
{

constinit sMem* gMem = nullptr;

namespace
{
// Left to the OS heap for the console libraries.
constexpr int kOSHeapReserve = 0x20400;
constexpr int kHeapNameSize = 128;
const char* const kSlashLine = "/////////////////////////////////////////////////////////\n";

// Raw storage, so that no constructor of this file's static initialisation
// can run over heaps configured earlier by the first allocation.
alignas(sMem) unsigned char sMemStorage[sizeof(sMem)];

// Makes the whole first arena one OS heap, the current one, and returns its
// span in bytes.
int createOSHeap()
{
    void* arenaLo = OSGetMEM1ArenaLo();
    void* arenaHi = OSGetMEM1ArenaHi();
    void* heapLo = OSInitAlloc(arenaLo, arenaHi, 1);
    FxAssertMsg(heapLo != nullptr, "The first arena cannot hold the OS heap");
    OSSetMEM1ArenaLo(heapLo);
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(heapLo) + OS_HEAP_ALIGNMENT - 1) &
                                 ~std::uintptr_t(OS_HEAP_ALIGNMENT - 1);
    const std::uintptr_t end =
        reinterpret_cast<std::uintptr_t>(arenaHi) & ~std::uintptr_t(OS_HEAP_ALIGNMENT - 1);
    const OSHeapHandle heap = OSCreateHeap(reinterpret_cast<void*>(start), reinterpret_cast<void*>(end));
    FxAssertMsg(heap != OS_INVALID_HEAP, "The OS heap cannot be created over the first arena");
    OSSetCurrentHeap(heap);
    OSSetMEM1ArenaLo(arenaHi);
    const std::uintptr_t span = end - start;
    return span > static_cast<std::uintptr_t>(INT_MAX) ? INT_MAX : static_cast<int>(span);
}

int arenaSize(void* lo, void* hi)
{
    const std::uintptr_t span = reinterpret_cast<std::uintptr_t>(hi) - reinterpret_cast<std::uintptr_t>(lo);
    return span > static_cast<std::uintptr_t>(INT_MAX) ? INT_MAX : static_cast<int>(span);
}

cFxMemoryHeap* tableHeap(const char* name)
{
    const sMemTableEntry* entry = getTableEntry(name);
    return entry ? entry->mHeap : nullptr;
}

// Heaps laid over the arenas hold objects that point to C-library blocks; the
// leak checker must look inside them as it does inside globals and malloc'd
// blocks.
void registerLeakCheckRoot(void* lo, int size)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_register_root_region(lo, static_cast<std::size_t>(size));
#else
    (void)lo;
    (void)size;
#endif
}

// What the heaps' destructors would report at exit. The heaps themselves stay:
// static destructors and threads still release blocks into them afterwards.
void reportLiveAllocationsAtExit()
{
    if (gMem == nullptr)
        return;
    for (int slot = sMem::kHeapSlots - 1; slot >= 0; --slot)
        gMem->mHeaps[slot].reportLiveAllocations();
    gMem->mMem2.reportLiveAllocations();
    gMem->mMem1.reportLiveAllocations();
}
} // namespace

int placeHeapTable(cFxMemoryHeap* const roots[kRootCount], sMemTableEntry* table, int rowCount,
                   cQelBinnedHeap* slots, int slotCount)
{
    int slot = 0;
    bool placing = true;
    for (int row = 0; row < rowCount; ++row)
    {
        sMemTableEntry& entry = table[row];
        entry.mHeap = nullptr;
        if (!placing || slot >= slotCount)
        {
            placing = false;
            continue;
        }
        for (int root = 0; root < kRootCount && entry.mHeap == nullptr; ++root)
        {
            if (roots[root] == nullptr || roots[root]->getFreeBytes() < entry.mSize)
                continue;
            char name[kHeapNameSize];
            std::snprintf(name, sizeof(name), "%s", entry.mName);
            // A root whose free bytes reach the size may still be unable to
            // supply the block with its own housekeeping; the row then tries
            // the next root rather than keep a heap that was never set up.
            if (slots[slot].init(name, roots[root], entry.mSize))
            {
                cDebugStream::outputString("\tAssigning heap %s to MEM%d\n", entry.mName, root + 1);
                entry.mHeap = &slots[slot];
                ++slot;
            }
        }
        if (entry.mHeap == nullptr)
            placing = false;
    }

    for (int root = 0; root < kRootCount && slot < slotCount; ++root)
    {
        if (roots[root] == nullptr)
            continue;
        char name[kHeapNameSize];
        std::snprintf(name, sizeof(name), "Remainder (%d)", root + 1);
        if (slots[slot].init(name, roots[root], roots[root]->getFreeBytes() - kRemainderReserve))
            ++slot;
    }
    return slot;
}

} // namespace Mem

void hcConfigureMemory()
{
    using namespace Mem;

    // The foundation calls this once; a second call finds the heaps made.
    if (gMem != nullptr)
        return;
    gMem = ::new (static_cast<void*>(sMemStorage)) sMem;
    std::atexit(reportLiveAllocationsAtExit);

    void* const mem1Lo = OSGetMEM1ArenaLo();
    const int mem1Size = arenaSize(mem1Lo, OSGetMEM1ArenaHi());
    gMem->mMem1.init("Mem (1)", createOSHeap() - kOSHeapReserve);
    void* const mem2Lo = OSGetMEM2ArenaLo();
    const int mem2Size = arenaSize(mem2Lo, OSGetMEM2ArenaHi());
    gMem->mMem2.init("Mem (2)", mem2Lo, mem2Size, cFxMemoryHeapStack::eFreePolicyReleaseBlocks,
                     cFxMemoryHeapStack::eShutdownPolicyDefault);
    registerLeakCheckRoot(mem1Lo, mem1Size);
    registerLeakCheckRoot(mem2Lo, mem2Size);

    cDebugStream::outputString("%s", kSlashLine);
    cDebugStream::outputString("\tUsing seperate heaps\n\n");

    cFxMemoryHeap* const roots[kRootCount] = {&gMem->mMem1, &gMem->mMem2};
    placeHeapTable(roots, pMemTable, kMemTableRows, gMem->mHeaps, sMem::kHeapSlots);

    gHcMem2Memory = tableHeap("HcMem2Memory");
    gHcMainMemory = tableHeap("HcMainMemory");
    gHcGlobalNewMemory = tableHeap("GlobalNew");
    gHcDynamicMemory = tableHeap("HcDynamicMemory");
    gHcSystemMemory = nullptr;
    gHcLoadBufferMemory = nullptr;
    gHcStackMemory = nullptr;

    luaSmallAllocs = tableHeap("LuaSmallAllocs");
    luaLargeAllocs = tableHeap("LuaLargeAllocs");
    fonts = tableHeap("Fonts");
    luaEntities = tableHeap("LuaEntities");
    animations = tableHeap("Animations");
    luaBasicModel = tableHeap("LuaBasicModel");
    luaAnimModel = tableHeap("LuaAnimModel");
    luaTxtResource = tableHeap("LuaTxtResource");
    quembra = tableHeap("Quembra");
    alwaysOn = tableHeap("AlwaysOn");
    Mem::fmod = tableHeap("Fmod");
    undecided = tableHeap("Undecided");
    save = tableHeap("Save");
    homeButtonMenu = tableHeap("HomeButtonMenu");

    // The first 18 slots: every table heap, and a remainder heap only when it
    // landed there because fewer rows were placed.
    setOutOfMemoryReport(Debug::showMemoryUsage);
    gMem->mMem1.setOutOfMemoryExtendedCallback(outOfMem, nullptr);
    gMem->mMem2.setOutOfMemoryExtendedCallback(outOfMem, nullptr);
    for (int slot = kMemTableRows - 1; slot >= 0; --slot)
        gMem->mHeaps[slot].setOutOfMemoryExtendedCallback(outOfMem, nullptr);

    cDebugStream::outputString("%s", kSlashLine);
}

namespace Mem
{

bool isLuaHeap(const cFxMemoryHeap& heap)
{
    return &heap == luaSmallAllocs || &heap == luaLargeAllocs;
}

uint64_t engineAllocRequests()
{
    if (gMem == nullptr)
        return 0;
    uint64_t sum = gMem->mMem1.getAllocRequests() + gMem->mMem2.getAllocRequests();
    for (const cQelBinnedHeap& heap : gMem->mHeaps)
    {
        if (!isLuaHeap(heap))
            sum += heap.getAllocRequests();
    }
    return sum;
}

} // namespace Mem

void hcShutdownMemory()
{
    cFxMemoryHeap** const heaps[] = {&gHcGlobalNewMemory, &gHcLoadBufferMemory, &gHcDynamicMemory,
                                     &gHcStackMemory, &gHcSystemMemory};
    for (cFxMemoryHeap** heap : heaps)
    {
        if (*heap != nullptr && (*heap)->isInitialized())
            (*heap)->shutdown();
    }
    for (cFxMemoryHeap** heap : heaps)
        *heap = nullptr;
}
