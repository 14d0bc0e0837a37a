#pragma once

#include "foundation/memory/heaps/binned_heap.h"
#include "foundation/threads/read_write_mutex.h"
#include "foundation/memory/heaps/stack_heap.h"

// Binned and stack heaps that any thread may use: every operation of the heap
// interface runs under a read-write lock, writers for anything that changes
// the heap, readers for queries. The lock is re-entrant for its writer, so the
// out-of-memory callbacks, which run under the write lock, may use the heap's
// queries.

// All thread-safe binned heaps share one lock: a thread holding its write
// lock keeps every binned heap still (the game's heap wrappers take it once
// around an operation and their own figures).
class cFxMemoryHeapBinnedThreadSafe : public cFxMemoryHeapBinned
{
public:
    static constexpr unsigned int kReaderSlots = 32;

    // The shared lock, built on first use.
    static cFxReadWriteMutex& getReadWriteMutex();

    using cFxMemoryHeapBinned::init;
    bool init(const char* name, cFxMemoryHeap* parent, int size);

    bool shutdown() override;
    void* alloc(int size) override;
    void free(void* p, int size) override;
    void* realloc(void* p, int oldSize, int newSize) override;
    void* allocAligned(int size, int alignment) override;
    void freeAligned(void* p, int size) override;
    void* reallocAligned(void* p, int oldSize, int newSize, int alignment) override;
    bool validate() const override;
    void getInfo(cFxMemoryHeapInfo& info) const override;
    void outputStats(int stream) const override;
    // Under the write lock: the listing reads the heap through its own locked
    // queries, and nested read locks could deadlock with a writer gathering
    // the reader slots.
    void outputBlocks(int stream) override;
    void forAllAllocated(tAllocatedBlockFunction fn, void* context) override;
    void trackUse(bool track, int value) override;
    bool isInitialized() const override;
    int getUsedBytes() const override;
    int getFreeBytes() const override;
    const char* getName() const override;
    bool isInAllocatedRange(void* p, int size) override;
    void setOutOfMemoryCallback(tOutOfMemoryCallback callback) override;
    void setOutOfMemoryExtendedCallback(tOutOfMemoryExtendedCallback callback, void* data) override;
    bool isStackHeap() override;
    void callOutOfMemoryCallbacks(cFxMemoryHeap* heap, int size) override;
};

// A stack heap with a lock of its own. The two-ended operations, mark and
// restoreToMark are the stack heap's own and take no lock.
class cFxMemoryHeapStackThreadSafe : public cFxMemoryHeapStack
{
public:
    static constexpr unsigned int kReaderSlots = 32;

    cFxMemoryHeapStackThreadSafe();

    bool init(const char* name, cFxMemoryHeap* parent, int size, eFreePolicy freePolicy,
              eShutdownPolicy shutdownPolicy);
    bool init(const char* name, void* region, int size, eFreePolicy freePolicy,
              eShutdownPolicy shutdownPolicy);

    using cFxMemoryHeapStack::alloc;
    using cFxMemoryHeapStack::free;

    bool shutdown() override;
    void* alloc(int size) override;
    void free(void* p, int size) override;
    void* realloc(void* p, int oldSize, int newSize) override;
    void* allocAligned(int size, int alignment) override;
    void freeAligned(void* p, int size) override;
    void* reallocAligned(void* p, int oldSize, int newSize, int alignment) override;
    bool validate() const override;
    void getInfo(cFxMemoryHeapInfo& info) const override;
    void outputStats(int stream) const override;
    // Under the write lock, for the reason given for the binned heap.
    void outputBlocks(int stream) override;
    void forAllAllocated(tAllocatedBlockFunction fn, void* context) override;
    void trackUse(bool track, int value) override;
    bool isInitialized() const override;
    int getUsedBytes() const override;
    int getFreeBytes() const override;
    const char* getName() const override;
    bool isInAllocatedRange(void* p, int size) override;
    void setOutOfMemoryCallback(tOutOfMemoryCallback callback) override;
    void setOutOfMemoryExtendedCallback(tOutOfMemoryExtendedCallback callback, void* data) override;
    bool isStackHeap() override;
    void callOutOfMemoryCallbacks(cFxMemoryHeap* heap, int size) override;

private:
    mutable cFxReadWriteMutex mMutex;
};
