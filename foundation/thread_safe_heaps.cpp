/*
 * Each binned-heap and stack-heap method is wrapped so that it runs under a read-write lock and
 * then forwards to the base class. Methods that change state, run callbacks, write the block
 * listing or answer isStackHeap take the write lock; the other queries take the read lock, so
 * several of them can run at once. Every binned heap shares one process-wide lock, so calls on
 * different binned heaps exclude each other. Each stack heap has its own mutex. A thread that
 * holds the write lock may call any of these methods again: lockWrite nests, and lockRead returns
 * at once for the writer.
 */
#include "foundation/thread_safe_heaps.h"

#include <new>

namespace
{
// Holds the write lock for its scope and releases it in the destructor, so an early return or a
// throw from the base call still unlocks. Copying is deleted, so one lock can never be released
// twice.
class cWriteLock
{
public:
    explicit cWriteLock(cFxReadWriteMutex& mutex) : mMutex(mutex) { mMutex.lockWrite(); }
    ~cWriteLock() { mMutex.unlockWrite(); }
    cWriteLock(const cWriteLock&) = delete;
    cWriteLock& operator=(const cWriteLock&) = delete;

private:
    cFxReadWriteMutex& mMutex;
};

// Holds one read slot for its scope. Readers take slots from the mutex's count, so up to that many
// can hold the lock together, and a writer waits until it has gathered every slot.
class cReadLock
{
public:
    explicit cReadLock(cFxReadWriteMutex& mutex) : mMutex(mutex) { mMutex.lockRead(); }
    ~cReadLock() { mMutex.unlockRead(); }
    cReadLock(const cReadLock&) = delete;
    cReadLock& operator=(const cReadLock&) = delete;

private:
    cFxReadWriteMutex& mMutex;
};
} // namespace

// ---------------------------------------------------------------------------
// Thread-safe binned heap
// ---------------------------------------------------------------------------

// Never destroyed: blocks may be freed into these heaps by static destructors
// that run after every other one, and a lock destroyed before them would be
// used after its end.
cFxReadWriteMutex& cFxMemoryHeapBinnedThreadSafe::getReadWriteMutex()
{
    // Raw storage with the mutex's alignment. The placement-new below builds the mutex here, and
    // no destructor is ever registered for it.
    alignas(cFxReadWriteMutex) static unsigned char storage[sizeof(cFxReadWriteMutex)];
    // A function-local static, so the mutex is built exactly once, on the first call from any
    // thread, even when threads race for it.
    static cFxReadWriteMutex* const mutex =
        ::new (static_cast<void*>(storage)) cFxReadWriteMutex(kReaderSlots);
    return *mutex;
}

bool cFxMemoryHeapBinnedThreadSafe::init(const char* name, cFxMemoryHeap* parent, int size)
{
    // Initialisation takes the same exclusive lock as allocation, so no thread can allocate from a
    // heap that is half set up.
    cWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::init(name, parent, size);
}

bool cFxMemoryHeapBinnedThreadSafe::shutdown()
{
    // Shutdown runs exclusively, so it never overlaps an alloc or free on another thread.
    cWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::shutdown();
}

void* cFxMemoryHeapBinnedThreadSafe::alloc(int size)
{
    // Allocation changes the heap's bins, so it excludes all readers and writers of every binned
    // heap.
    cWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::alloc(size);
}

void cFxMemoryHeapBinnedThreadSafe::free(void* p, int size)
{
    cWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::free(p, size);
}

void* cFxMemoryHeapBinnedThreadSafe::realloc(void* p, int oldSize, int newSize)
{
    cWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::realloc(p, oldSize, newSize);
}

void* cFxMemoryHeapBinnedThreadSafe::allocAligned(int size, int alignment)
{
    cWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::allocAligned(size, alignment);
}

void cFxMemoryHeapBinnedThreadSafe::freeAligned(void* p, int size)
{
    cWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::freeAligned(p, size);
}

void* cFxMemoryHeapBinnedThreadSafe::reallocAligned(void* p, int oldSize, int newSize, int alignment)
{
    cWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::reallocAligned(p, oldSize, newSize, alignment);
}

bool cFxMemoryHeapBinnedThreadSafe::validate() const
{
    // Validation only reads, so it can run beside other queries. A writer must wait for it to
    // finish.
    cReadLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::validate();
}

void cFxMemoryHeapBinnedThreadSafe::getInfo(cFxMemoryHeapInfo& info) const
{
    cReadLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::getInfo(info);
}

void cFxMemoryHeapBinnedThreadSafe::outputStats(int stream) const
{
    cReadLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::outputStats(stream);
}

void cFxMemoryHeapBinnedThreadSafe::outputBlocks(int stream)
{
    // Unlike outputStats, this takes the write lock, so it runs with no concurrent readers either.
    cWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::outputBlocks(stream);
}

void cFxMemoryHeapBinnedThreadSafe::forAllAllocated(tAllocatedBlockFunction fn, void* context)
{
    // fn runs once per block with the read lock held, so other readers can run during the walk but
    // no allocation or free can.
    cReadLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::forAllAllocated(fn, context);
}

void cFxMemoryHeapBinnedThreadSafe::trackUse(bool track, int value)
{
    // Switching use tracking changes heap state, so it takes the write lock.
    cWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::trackUse(track, value);
}

bool cFxMemoryHeapBinnedThreadSafe::isInitialized() const
{
    cReadLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::isInitialized();
}

int cFxMemoryHeapBinnedThreadSafe::getUsedBytes() const
{
    cReadLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::getUsedBytes();
}

int cFxMemoryHeapBinnedThreadSafe::getFreeBytes() const
{
    cReadLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::getFreeBytes();
}

const char* cFxMemoryHeapBinnedThreadSafe::getName() const
{
    cReadLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::getName();
}

bool cFxMemoryHeapBinnedThreadSafe::isInAllocatedRange(void* p, int size)
{
    cReadLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::isInAllocatedRange(p, size);
}

void cFxMemoryHeapBinnedThreadSafe::setOutOfMemoryCallback(tOutOfMemoryCallback callback)
{
    cWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::setOutOfMemoryCallback(callback);
}

void cFxMemoryHeapBinnedThreadSafe::setOutOfMemoryExtendedCallback(tOutOfMemoryExtendedCallback callback,
                                                                   void* data)
{
    cWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::setOutOfMemoryExtendedCallback(callback, data);
}

bool cFxMemoryHeapBinnedThreadSafe::isStackHeap()
{
    // isStackHeap takes the write lock even though it returns a value, so it waits for all
    // readers.
    cWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::isStackHeap();
}

void cFxMemoryHeapBinnedThreadSafe::callOutOfMemoryCallbacks(cFxMemoryHeap* heap, int size)
{
    // The callbacks run with the write lock held. A callback on the same thread that calls back
    // into this heap nests the lock instead of blocking.
    cWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::callOutOfMemoryCallbacks(heap, size);
}

// ---------------------------------------------------------------------------
// Thread-safe stack heap
// ---------------------------------------------------------------------------

cFxMemoryHeapStackThreadSafe::cFxMemoryHeapStackThreadSafe() : mMutex(kReaderSlots) {}

bool cFxMemoryHeapStackThreadSafe::init(const char* name, cFxMemoryHeap* parent, int size,
                                        eFreePolicy freePolicy, eShutdownPolicy shutdownPolicy)
{
    // Each stack heap has its own lock, built with kReaderSlots read slots. Calls on one stack
    // heap never wait for calls on another.
    cWriteLock lock(mMutex);
    return cFxMemoryHeapStack::init(name, parent, size, freePolicy, shutdownPolicy);
}

bool cFxMemoryHeapStackThreadSafe::init(const char* name, void* region, int size, eFreePolicy freePolicy,
                                        eShutdownPolicy shutdownPolicy)
{
    // This overload sets up the heap over a region the caller supplies, under the same exclusive
    // lock as the other init overload.
    cWriteLock lock(mMutex);
    return cFxMemoryHeapStack::init(name, region, size, freePolicy, shutdownPolicy);
}

bool cFxMemoryHeapStackThreadSafe::shutdown()
{
    cWriteLock lock(mMutex);
    return cFxMemoryHeapStack::shutdown();
}

void* cFxMemoryHeapStackThreadSafe::alloc(int size)
{
    cWriteLock lock(mMutex);
    // Allocation moves the heap's state, so it is serialised against every other call on this
    // heap.
    return cFxMemoryHeapStack::alloc(size);
}

void cFxMemoryHeapStackThreadSafe::free(void* p, int size)
{
    cWriteLock lock(mMutex);
    // Freeing is exclusive as well, so it cannot run while a reader walks or measures the heap.
    cFxMemoryHeapStack::free(p, size);
}

void* cFxMemoryHeapStackThreadSafe::realloc(void* p, int oldSize, int newSize)
{
    cWriteLock lock(mMutex);
    return cFxMemoryHeapStack::realloc(p, oldSize, newSize);
}

void* cFxMemoryHeapStackThreadSafe::allocAligned(int size, int alignment)
{
    cWriteLock lock(mMutex);
    return cFxMemoryHeapStack::allocAligned(size, alignment);
}

void cFxMemoryHeapStackThreadSafe::freeAligned(void* p, int size)
{
    cWriteLock lock(mMutex);
    cFxMemoryHeapStack::freeAligned(p, size);
}

void* cFxMemoryHeapStackThreadSafe::reallocAligned(void* p, int oldSize, int newSize, int alignment)
{
    cWriteLock lock(mMutex);
    return cFxMemoryHeapStack::reallocAligned(p, oldSize, newSize, alignment);
}

bool cFxMemoryHeapStackThreadSafe::validate() const
{
    // The queries from here to getName take a read slot each and can run together on this heap.
    cReadLock lock(mMutex);
    return cFxMemoryHeapStack::validate();
}

void cFxMemoryHeapStackThreadSafe::getInfo(cFxMemoryHeapInfo& info) const
{
    cReadLock lock(mMutex);
    cFxMemoryHeapStack::getInfo(info);
}

void cFxMemoryHeapStackThreadSafe::outputStats(int stream) const
{
    cReadLock lock(mMutex);
    cFxMemoryHeapStack::outputStats(stream);
}

void cFxMemoryHeapStackThreadSafe::outputBlocks(int stream)
{
    // Takes the write lock, as the binned version does, so the listing is never interleaved with
    // readers.
    cWriteLock lock(mMutex);
    cFxMemoryHeapStack::outputBlocks(stream);
}

void cFxMemoryHeapStackThreadSafe::forAllAllocated(tAllocatedBlockFunction fn, void* context)
{
    // fn is called with a read slot held, so it runs beside other readers but never beside an
    // allocation.
    cReadLock lock(mMutex);
    cFxMemoryHeapStack::forAllAllocated(fn, context);
}

void cFxMemoryHeapStackThreadSafe::trackUse(bool track, int value)
{
    cWriteLock lock(mMutex);
    cFxMemoryHeapStack::trackUse(track, value);
}

bool cFxMemoryHeapStackThreadSafe::isInitialized() const
{
    cReadLock lock(mMutex);
    return cFxMemoryHeapStack::isInitialized();
}

int cFxMemoryHeapStackThreadSafe::getUsedBytes() const
{
    cReadLock lock(mMutex);
    return cFxMemoryHeapStack::getUsedBytes();
}

int cFxMemoryHeapStackThreadSafe::getFreeBytes() const
{
    cReadLock lock(mMutex);
    return cFxMemoryHeapStack::getFreeBytes();
}

const char* cFxMemoryHeapStackThreadSafe::getName() const
{
    cReadLock lock(mMutex);
    return cFxMemoryHeapStack::getName();
}

bool cFxMemoryHeapStackThreadSafe::isInAllocatedRange(void* p, int size)
{
    cReadLock lock(mMutex);
    // The range check reads heap state, so it takes a read slot and can run beside other queries.
    return cFxMemoryHeapStack::isInAllocatedRange(p, size);
}

void cFxMemoryHeapStackThreadSafe::setOutOfMemoryCallback(tOutOfMemoryCallback callback)
{
    cWriteLock lock(mMutex);
    cFxMemoryHeapStack::setOutOfMemoryCallback(callback);
}

void cFxMemoryHeapStackThreadSafe::setOutOfMemoryExtendedCallback(tOutOfMemoryExtendedCallback callback,
                                                                  void* data)
{
    cWriteLock lock(mMutex);
    cFxMemoryHeapStack::setOutOfMemoryExtendedCallback(callback, data);
}

bool cFxMemoryHeapStackThreadSafe::isStackHeap()
{
    // As in the binned heap, this query takes the write lock.
    cWriteLock lock(mMutex);
    return cFxMemoryHeapStack::isStackHeap();
}

void cFxMemoryHeapStackThreadSafe::callOutOfMemoryCallbacks(cFxMemoryHeap* heap, int size)
{
    // The callbacks run under this heap's write lock, which the same thread may take again without
    // blocking.
    cWriteLock lock(mMutex);
    cFxMemoryHeapStack::callOutOfMemoryCallbacks(heap, size);
}
