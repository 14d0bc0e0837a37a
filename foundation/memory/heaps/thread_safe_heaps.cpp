/*
 * Wraps the binned and stack heaps so each public call runs its base method under a read-write
 * lock: calls that change a heap take the write lock, most queries the read lock. All binned
 * instances share one lock built on first use, while each stack heap has its own member lock. The
 * base methods are called by their qualified names, so the wrappers never recurse into themselves.
 * A caller therefore sees each call as one step, but a pair of calls can interleave with other
 * threads.
 */
#include "foundation/memory/heaps/thread_safe_heaps.h"

#include <new>

// ---------------------------------------------------------------------------
// Thread-safe binned heap
// ---------------------------------------------------------------------------

// Never destroyed: blocks may be freed into these heaps by static destructors
// that run after every other one, and a lock destroyed before them would be
// used after its end.
cFxReadWriteMutex& cFxMemoryHeapBinnedThreadSafe::getReadWriteMutex()
{
    // Placement new into a plain byte array builds the lock once, under the language's thread-safe
    // initialisation of function-local statics; the array has no destructor, so none is ever run
    // for the lock.
    alignas(cFxReadWriteMutex) static unsigned char storage[sizeof(cFxReadWriteMutex)];
    static cFxReadWriteMutex* const mutex =
        ::new (static_cast<void*>(storage)) cFxReadWriteMutex(kReaderSlots);
    return *mutex;
}

bool cFxMemoryHeapBinnedThreadSafe::init(const char* name, cFxMemoryHeap* parent, int size)
{
    // Being one static lock, it serialises this init against calls on every other binned heap as
    // well.
    cFxWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::init(name, parent, size);
}

bool cFxMemoryHeapBinnedThreadSafe::shutdown()
{
    cFxWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::shutdown();
}

void* cFxMemoryHeapBinnedThreadSafe::alloc(int size)
{
    // Exclusive for the whole call, so no query sees the counts between the block being taken and
    // being counted.
    cFxWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::alloc(size);
}

void cFxMemoryHeapBinnedThreadSafe::free(void* p, int size)
{
    cFxWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::free(p, size);
}

void* cFxMemoryHeapBinnedThreadSafe::realloc(void* p, int oldSize, int newSize)
{
    cFxWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::realloc(p, oldSize, newSize);
}

void* cFxMemoryHeapBinnedThreadSafe::allocAligned(int size, int alignment)
{
    cFxWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::allocAligned(size, alignment);
}

void cFxMemoryHeapBinnedThreadSafe::freeAligned(void* p, int size)
{
    cFxWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::freeAligned(p, size);
}

void* cFxMemoryHeapBinnedThreadSafe::reallocAligned(void* p, int oldSize, int newSize, int alignment)
{
    cFxWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::reallocAligned(p, oldSize, newSize, alignment);
}

bool cFxMemoryHeapBinnedThreadSafe::validate() const
{
    // validate only reads, so several validates and queries may overlap, while any change waits
    // for them.
    cFxReadLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::validate();
}

void cFxMemoryHeapBinnedThreadSafe::getInfo(cFxMemoryHeapInfo& info) const
{
    cFxReadLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::getInfo(info);
}

void cFxMemoryHeapBinnedThreadSafe::outputStats(int stream) const
{
    cFxReadLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::outputStats(stream);
}

void cFxMemoryHeapBinnedThreadSafe::outputBlocks(int stream)
{
    // Takes the write lock, so it excludes readers as well as writers for the whole listing.
    cFxWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::outputBlocks(stream);
}

void cFxMemoryHeapBinnedThreadSafe::forAllAllocated(tAllocatedBlockFunction fn, void* context)
{
    // The callback runs with the read lock held, so no alloc or free on any binned heap happens
    // during the walk.
    cFxReadLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::forAllAllocated(fn, context);
}

void cFxMemoryHeapBinnedThreadSafe::trackUse(bool track, int value)
{
    cFxWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::trackUse(track, value);
}

bool cFxMemoryHeapBinnedThreadSafe::isInitialized() const
{
    cFxReadLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::isInitialized();
}

int cFxMemoryHeapBinnedThreadSafe::getUsedBytes() const
{
    // Each count is read under its own lock hold; a used and a free value from two calls may come
    // from different moments.
    cFxReadLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::getUsedBytes();
}

int cFxMemoryHeapBinnedThreadSafe::getFreeBytes() const
{
    cFxReadLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::getFreeBytes();
}

const char* cFxMemoryHeapBinnedThreadSafe::getName() const
{
    // Only the pointer is read under the lock; the caller reads the string after it is released.
    cFxReadLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::getName();
}

bool cFxMemoryHeapBinnedThreadSafe::isInAllocatedRange(void* p, int size)
{
    cFxReadLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::isInAllocatedRange(p, size);
}

void cFxMemoryHeapBinnedThreadSafe::setOutOfMemoryCallback(tOutOfMemoryCallback callback)
{
    // Under the write lock, a callback cannot change while another thread is running the
    // callbacks.
    cFxWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::setOutOfMemoryCallback(callback);
}

void cFxMemoryHeapBinnedThreadSafe::setOutOfMemoryExtendedCallback(tOutOfMemoryExtendedCallback callback,
                                                                   void* data)
{
    cFxWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::setOutOfMemoryExtendedCallback(callback, data);
}

bool cFxMemoryHeapBinnedThreadSafe::isStackHeap()
{
    cFxWriteLock lock(getReadWriteMutex());
    return cFxMemoryHeapBinned::isStackHeap();
}

void cFxMemoryHeapBinnedThreadSafe::callOutOfMemoryCallbacks(cFxMemoryHeap* heap, int size)
{
    // Callbacks run under the shared write lock, so no binned heap can be used by another thread
    // until they return.
    cFxWriteLock lock(getReadWriteMutex());
    cFxMemoryHeapBinned::callOutOfMemoryCallbacks(heap, size);
}

// ---------------------------------------------------------------------------
// Thread-safe stack heap
// ---------------------------------------------------------------------------

cFxMemoryHeapStackThreadSafe::cFxMemoryHeapStackThreadSafe() : mMutex(kReaderSlots) {}

bool cFxMemoryHeapStackThreadSafe::init(const char* name, cFxMemoryHeap* parent, int size,
                                        eFreePolicy freePolicy, eShutdownPolicy shutdownPolicy)
{
    // Each stack heap locks its own member, built in the constructor before any call, so separate
    // stack heaps never wait on one another.
    cFxWriteLock lock(mMutex);
    return cFxMemoryHeapStack::init(name, parent, size, freePolicy, shutdownPolicy);
}

bool cFxMemoryHeapStackThreadSafe::init(const char* name, void* region, int size, eFreePolicy freePolicy,
                                        eShutdownPolicy shutdownPolicy)
{
    cFxWriteLock lock(mMutex);
    return cFxMemoryHeapStack::init(name, region, size, freePolicy, shutdownPolicy);
}

bool cFxMemoryHeapStackThreadSafe::shutdown()
{
    cFxWriteLock lock(mMutex);
    // The region goes back to its parent while this lock is held; the parent's own locking, if
    // any, is taken inside it.
    return cFxMemoryHeapStack::shutdown();
}

void* cFxMemoryHeapStackThreadSafe::alloc(int size)
{
    cFxWriteLock lock(mMutex);
    return cFxMemoryHeapStack::alloc(size);
}

void cFxMemoryHeapStackThreadSafe::free(void* p, int size)
{
    cFxWriteLock lock(mMutex);
    cFxMemoryHeapStack::free(p, size);
}

void* cFxMemoryHeapStackThreadSafe::realloc(void* p, int oldSize, int newSize)
{
    cFxWriteLock lock(mMutex);
    // Held across any copy into a moved block and the free of the old one, so no other call sees
    // the block half moved.
    return cFxMemoryHeapStack::realloc(p, oldSize, newSize);
}

void* cFxMemoryHeapStackThreadSafe::allocAligned(int size, int alignment)
{
    cFxWriteLock lock(mMutex);
    return cFxMemoryHeapStack::allocAligned(size, alignment);
}

void cFxMemoryHeapStackThreadSafe::freeAligned(void* p, int size)
{
    cFxWriteLock lock(mMutex);
    cFxMemoryHeapStack::freeAligned(p, size);
}

void* cFxMemoryHeapStackThreadSafe::reallocAligned(void* p, int oldSize, int newSize, int alignment)
{
    cFxWriteLock lock(mMutex);
    return cFxMemoryHeapStack::reallocAligned(p, oldSize, newSize, alignment);
}

bool cFxMemoryHeapStackThreadSafe::validate() const
{
    cFxReadLock lock(mMutex);
    return cFxMemoryHeapStack::validate();
}

void cFxMemoryHeapStackThreadSafe::getInfo(cFxMemoryHeapInfo& info) const
{
    cFxReadLock lock(mMutex);
    cFxMemoryHeapStack::getInfo(info);
}

void cFxMemoryHeapStackThreadSafe::outputStats(int stream) const
{
    cFxReadLock lock(mMutex);
    cFxMemoryHeapStack::outputStats(stream);
}

void cFxMemoryHeapStackThreadSafe::outputBlocks(int stream)
{
    cFxWriteLock lock(mMutex);
    cFxMemoryHeapStack::outputBlocks(stream);
}

void cFxMemoryHeapStackThreadSafe::forAllAllocated(tAllocatedBlockFunction fn, void* context)
{
    // The base walk calls validate by its qualified name, so this read lock is not taken a second
    // time from inside.
    cFxReadLock lock(mMutex);
    cFxMemoryHeapStack::forAllAllocated(fn, context);
}

void cFxMemoryHeapStackThreadSafe::trackUse(bool track, int value)
{
    cFxWriteLock lock(mMutex);
    cFxMemoryHeapStack::trackUse(track, value);
}

bool cFxMemoryHeapStackThreadSafe::isInitialized() const
{
    cFxReadLock lock(mMutex);
    return cFxMemoryHeapStack::isInitialized();
}

int cFxMemoryHeapStackThreadSafe::getUsedBytes() const
{
    cFxReadLock lock(mMutex);
    // Used and free bytes are separate calls; use getInfo when both must come from one moment.
    return cFxMemoryHeapStack::getUsedBytes();
}

int cFxMemoryHeapStackThreadSafe::getFreeBytes() const
{
    cFxReadLock lock(mMutex);
    return cFxMemoryHeapStack::getFreeBytes();
}

const char* cFxMemoryHeapStackThreadSafe::getName() const
{
    cFxReadLock lock(mMutex);
    return cFxMemoryHeapStack::getName();
}

bool cFxMemoryHeapStackThreadSafe::isInAllocatedRange(void* p, int size)
{
    cFxReadLock lock(mMutex);
    return cFxMemoryHeapStack::isInAllocatedRange(p, size);
}

void cFxMemoryHeapStackThreadSafe::setOutOfMemoryCallback(tOutOfMemoryCallback callback)
{
    cFxWriteLock lock(mMutex);
    cFxMemoryHeapStack::setOutOfMemoryCallback(callback);
}

void cFxMemoryHeapStackThreadSafe::setOutOfMemoryExtendedCallback(tOutOfMemoryExtendedCallback callback,
                                                                  void* data)
{
    cFxWriteLock lock(mMutex);
    cFxMemoryHeapStack::setOutOfMemoryExtendedCallback(callback, data);
}

bool cFxMemoryHeapStackThreadSafe::isStackHeap()
{
    cFxWriteLock lock(mMutex);
    return cFxMemoryHeapStack::isStackHeap();
}

void cFxMemoryHeapStackThreadSafe::callOutOfMemoryCallbacks(cFxMemoryHeap* heap, int size)
{
    cFxWriteLock lock(mMutex);
    // Runs the callbacks under this heap's own write lock, leaving other stack heaps free to run.
    cFxMemoryHeapStack::callOutOfMemoryCallbacks(heap, size);
}
