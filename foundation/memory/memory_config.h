#pragma once

// The engine's named heaps, the one-time heap configuration and the C-style
// allocation by memory type.

#include "foundation/threads/mutex.h"

class cFxMemoryHeap;

// The pointer type of gHcMainMemory. A thread that locks it may redirect the
// main heap (for an asset load) while other threads wait to read it.
class cLockableMemoryHeapPtr
{
public:
    // Leaves the pointer alone when a heap configuration that ran earlier in
    // static initialisation has already assigned it.
    cLockableMemoryHeapPtr();
    ~cLockableMemoryHeapPtr();

    cLockableMemoryHeapPtr(const cLockableMemoryHeapPtr&) = delete;
    cLockableMemoryHeapPtr& operator=(const cLockableMemoryHeapPtr&) = delete;

    cLockableMemoryHeapPtr& operator=(cFxMemoryHeap* heap);
    operator cFxMemoryHeap*() const;
    cFxMemoryHeap* operator->() const;

    // The mutex is recursive: the locking thread reads and writes freely.
    void lockPointer();
    void unlockPointer();

    // Set by the first assignment to any lockable pointer.
    static bool isHeapPtrInit;

private:
    cFxMemoryHeap* read() const;

    cFxMemoryHeap* mHeap;
    mutable cFxMutex mMutex;
    bool mLocked;
};

extern cLockableMemoryHeapPtr gHcMainMemory;
extern cFxMemoryHeap* gHcDynamicMemory;
extern cFxMemoryHeap* gHcGlobalNewMemory;
extern cFxMemoryHeap* gHcMem2Memory;
extern cFxMemoryHeap* gHcLoadBufferMemory;
extern cFxMemoryHeap* gHcSystemMemory;
extern cFxMemoryHeap* gHcStackMemory;

// Builds every heap of the program and sets the pointers above. Supplied by
// the game; the library's weak default runs hcConfigureDefaultMemory.
void hcConfigureMemory();

// The configuration of programs that have no heap table of their own: the OS
// heap over the whole first arena, a pass-through root "Mem (1)" over it, and
// the pass-through heaps "GlobalNew" and "HcMainMemory" (safe to use from any
// thread). Every other heap pointer is null. A later call re-initialises the
// heaps that were shut down and sets the pointers again.
void hcConfigureDefaultMemory();

// Runs hcConfigureMemory on its first call only, however many threads call it.
// Called by the global operator new, hcBaseInit and the compacting memory.
void hcBaseEnsureMemoryInitialised();

// Shuts down the global-new, load-buffer, dynamic, stack and system heaps (in
// that order, each when set and initialised) and clears their pointers; the
// main and second-area heaps are left alone. Weak, so the game may supply its
// own.
void hcShutdownMemory();

// Which heap a C-style allocation comes from: 0 the dynamic heap; 1, 2, 3 and
// -1 the main heap; 4 the load-buffer heap; any other value has no heap.
enum eMemoryType : int
{
    eMemoryTypeMain = -1,
    eMemoryTypeDynamic = 0,
    eMemoryTypeLoadBuffer = 4,
};

// When set, a load-buffer allocation is a broken invariant.
extern bool memory_disable_non_dynamic_allocations;

// 16-byte-aligned; null for a type without a heap.
void* memory_alloc(unsigned int size, eMemoryType type);
void memory_free(void* p, unsigned int size, eMemoryType type);
