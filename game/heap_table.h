#pragma once

// How the two RAM areas are cut into the game's named heaps: the heap table,
// the named heap pointers filled from it and the out-of-memory report.

class cFxMemoryHeap;

namespace Mem
{

// One named heap: its size, and the heap made for it (null until the heaps
// are configured, and for a row that found no room).
struct sMemTableEntry
{
    const char* mName;
    int mSize;
    cFxMemoryHeap* mHeap;
};

constexpr int kMemTableRows = 18;

// The rows in placement order: the earlier a row, the better its chance of
// living in the first RAM area.
extern sMemTableEntry pMemTable[kMemTableRows];

// The row of that name, compared without regard to case (the last row of the
// name when there were several); null for an unknown name.
sMemTableEntry* getTableEntry(const char* name);

// The table size of a named heap. The name must be one of the table's; any
// other is a broken invariant (fatal stop).
int getHeapSize(const char* name);

// Called at application start-up; the heaps are already configured by then.
void initHeaps();

// The extended out-of-memory callback of every configured heap: prints the
// memory report titled with the heap and the size, unless silenced by
// g_DisableMallocAssert. The failed allocation then returns null.
void outOfMem(cFxMemoryHeap* heap, int size, void* user);

// The memory report that outOfMem prints (the services' report, which lives
// above this library: the program installs it with its heaps). It must not
// allocate. Without one, outOfMem prints nothing.
using tMemoryReport = void (*)(const char* title);
void setOutOfMemoryReport(tMemoryReport report);

extern bool g_DisableMallocAssert;

// The game's named heaps; each is its table row's heap or null.
extern cFxMemoryHeap* luaSmallAllocs; // Lua blocks of up to 80 bytes
extern cFxMemoryHeap* luaLargeAllocs;
extern cFxMemoryHeap* fonts;
extern cFxMemoryHeap* luaEntities;
extern cFxMemoryHeap* animations;
extern cFxMemoryHeap* luaBasicModel;
extern cFxMemoryHeap* luaAnimModel;
extern cFxMemoryHeap* luaTxtResource;
extern cFxMemoryHeap* quembra; // the particle effects system
extern cFxMemoryHeap* alwaysOn;
extern cFxMemoryHeap* fmod;
extern cFxMemoryHeap* undecided;
extern cFxMemoryHeap* save;
extern cFxMemoryHeap* homeButtonMenu;
// No table row: always null.
extern cFxMemoryHeap* entities2;
extern cFxMemoryHeap* textures;
extern cFxMemoryHeap* saveGames;

} // namespace Mem
