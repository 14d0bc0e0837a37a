/*
 * Holds the fixed table of named heap sizes, the global pointers to those heaps, which start out
 * null, and the out-of-memory hook. getTableEntry and getHeapSize look a heap's size up by name.
 * outOfMem builds a one-line title and passes it to the report callback installed through
 * setOutOfMemoryReport.
 */
#include "game/heap_table.h"

#include <atomic>
#include <cstdio>
#include <strings.h>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"

namespace Mem
{

// Constant-initialised: the heaps are configured by the first allocation of
// static initialisation, which may come before this file's initialisers.
constinit sMemTableEntry pMemTable[kMemTableRows] = {
    {"HcMainMemory", 11776000, nullptr},  {"LuaSmallAllocs", 7526400, nullptr},
    {"LuaLargeAllocs", 5734400, nullptr}, {"HcDynamicMemory", 81920, nullptr},
    {"Fonts", 1587200, nullptr},          {"LuaEntities", 1126400, nullptr},
    {"Animations", 5324800, nullptr},     {"LuaBasicModel", 2457600, nullptr},
    {"LuaAnimModel", 1536000, nullptr},   {"LuaTxtResource", 11264000, nullptr},
    {"Quembra", 1024000, nullptr},        {"AlwaysOn", 26624, nullptr},
    {"GlobalNew", 1536000, nullptr},      {"Fmod", 11264000, nullptr},
    {"Undecided", 3723264, nullptr},      {"Save", 1048576, nullptr},
    {"HcMem2Memory", 5222400, nullptr},   {"HomeButtonMenu", 1945600, nullptr},
};

constinit bool g_DisableMallocAssert = false;

namespace
{
// Installed during static initialisation, read by any thread that runs out.
constinit std::atomic<tMemoryReport> gMemoryReport{nullptr};
} // namespace

constinit cFxMemoryHeap* luaSmallAllocs = nullptr;
constinit cFxMemoryHeap* luaLargeAllocs = nullptr;
constinit cFxMemoryHeap* fonts = nullptr;
constinit cFxMemoryHeap* luaEntities = nullptr;
constinit cFxMemoryHeap* animations = nullptr;
constinit cFxMemoryHeap* luaBasicModel = nullptr;
constinit cFxMemoryHeap* luaAnimModel = nullptr;
constinit cFxMemoryHeap* luaTxtResource = nullptr;
constinit cFxMemoryHeap* quembra = nullptr;
constinit cFxMemoryHeap* alwaysOn = nullptr;
constinit cFxMemoryHeap* fmod = nullptr;
constinit cFxMemoryHeap* undecided = nullptr;
constinit cFxMemoryHeap* save = nullptr;
constinit cFxMemoryHeap* homeButtonMenu = nullptr;
constinit cFxMemoryHeap* entities2 = nullptr;
constinit cFxMemoryHeap* textures = nullptr;
constinit cFxMemoryHeap* saveGames = nullptr;

// Names are compared without regard to case, so "fmod" finds "Fmod". The search runs from the last
// row to the first, so if two rows had the same name, the later one would win. A null name gives
// null.
sMemTableEntry* getTableEntry(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (int row = kMemTableRows - 1; row >= 0; --row)
    {
        if (strcasecmp(pMemTable[row].mName, name) == 0)
            return &pMemTable[row];
    }
    return nullptr;
}

// An unknown name raises the assertion and then gives 0.
int getHeapSize(const char* name)
{
    const sMemTableEntry* entry = getTableEntry(name);
    FxAssertMsg(entry != nullptr, "Mem::getHeapSize: there is no heap named [%s]", name ? name : "(null)");
    return entry ? entry->mSize : 0;
}

void initHeaps() {}

void setOutOfMemoryReport(tMemoryReport report)
{
    gMemoryReport.store(report);
}

// Returns without reporting when the malloc assertion is disabled or no report has been installed.
void outOfMem(cFxMemoryHeap* heap, int size, void*)
{
    const tMemoryReport report = gMemoryReport.load();
    if (g_DisableMallocAssert || report == nullptr)
        return;
    // No allocation here: this runs because one has just failed.
    char title[256];
    // snprintf cuts the title at 255 characters. A null heap is named as an empty string.
    std::snprintf(title, sizeof(title), "Mem::outOfMemoryCallback in heap [%s] requiring %d bytes",
                  heap ? heap->getName() : "", size);
    report(title);
}

} // namespace Mem
