#include "foundation/memory/heaps/binned_heap.h"

#include <atomic>
#include <cerrno>

#include "foundation/debug/error.h"
#include "foundation/memory/heaps/binned_heap_internal.h"
#include "foundation/memory/heaps/heap_error_internal.h"

static_assert(cFxMemoryHeapBinned::kStateBytes == kBhRegionHeaderBytes,
              "the region header is the heap's state");

namespace
{
const char kSourceFile[] = "cFxMemoryHeapBinned";

// The out-of-memory path reports through the debug streams; the failed
// request's errno is what the caller sees.
class cKeptErrno
{
public:
    cKeptErrno() : mErrno(errno) {}
    ~cKeptErrno() { errno = mErrno; }

private:
    int mErrno;
};

// A hint to load the line at p. The compiler's built-in does not survive
// inlining into realloc, where the header is read right after.
inline void prefetchChunkLine(const void* p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

int cacheIndex(uint32_t chunkSize)
{
    return static_cast<int>(chunkSize / kBhAlignment) - 1;
}

// The byte counters change only under the heap's user (the write lock of a
// thread-safe heap) but may be read without a lock, so each is one atomic
// word.
void addToCounter(int& counter, int delta)
{
    std::atomic_ref<int> word(counter);
    word.store(word.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}
} // namespace

cFxMemoryHeapBinned::cFxMemoryHeapBinned() : mRegion(nullptr), mRegionSize(0), mCache{}
{
    mInfo.mHeapKind = kHeapKind;
}

sBinnedState* cFxMemoryHeapBinned::getState() const
{
    return static_cast<sBinnedState*>(mRegion);
}

// A region smaller than the state is refused: the state would be written
// past its end.
bool cFxMemoryHeapBinned::init(const char* name, cFxMemoryHeap* parent, int size)
{
    if (parent == nullptr)
    {
        reportMissingParent(kSourceFile, __LINE__, "Stack", name);
        return false;
    }
    if (size <= kStateBytes || mInitialised)
        return false;
    void* region = parent->alloc(size);
    if (region == nullptr)
    {
        // The message names the parent and the heap being created.
        mInfo.init(name, 0, nullptr);
        {
            cKeptErrno keep;
            callOutOfMemoryCallbacks(parent, size);
        }
        mInfo.init(nullptr, 0, nullptr);
        return false;
    }
    if (!initBase(true))
    {
        parent->free(region, size);
        return false;
    }
    setUp(name, region, size);
    mInfo.mParentHeap = parent;
    return true;
}

bool cFxMemoryHeapBinned::init(const char* name, void* region, int size)
{
    if (region == nullptr || size <= kStateBytes)
        return false;
    if (!initBase(true))
        return false;
    return setUp(name, region, size);
}

bool cFxMemoryHeapBinned::setUp(const char* name, void* region, int size)
{
    mRegion = region;
    mRegionSize = size;
    mInfo.init(name, size, nullptr);
    mInfo.mRegionFlag = true;
    bhInitialise(region, size);
    mCache = {};
    setCacheBudget(size / kCacheShare);
    mInitialised = true;
    return true;
}

bool cFxMemoryHeapBinned::shutdown()
{
    if (!shutdownBase(true))
        return false;
    mInitialised = false;
    // The state is about to go; nothing may keep working on it.
    if (pMallocState == getState())
        bhSet(nullptr);
    returnRegion(mRegion, mRegionSize);
    mRegion = nullptr;
    mRegionSize = 0;
    mCache = {};
    return true;
}

int cFxMemoryHeapBinned::peekUsedBytes() const
{
    return std::atomic_ref<int>(const_cast<int&>(mInfo.mUsedBytes)).load(std::memory_order_relaxed);
}

// A chunk in use counts its size word as housekeeping and the rest as used.
inline void cFxMemoryHeapBinned::count(uint32_t chunkSize)
{
    const int counted = static_cast<int>(chunkSize) - (mInfo.mOutOfBandHousekeeping ? kBhSizeWordBytes : 0);
    addToCounter(mInfo.mUsedBytes, counted);
    addToCounter(mInfo.mFreeBytes, -counted);
}

inline void cFxMemoryHeapBinned::uncount(uint32_t chunkSize)
{
    const int counted = static_cast<int>(chunkSize) - (mInfo.mOutOfBandHousekeeping ? kBhSizeWordBytes : 0);
    addToCounter(mInfo.mUsedBytes, -counted);
    addToCounter(mInfo.mFreeBytes, counted);
}

void cFxMemoryHeapBinned::setCacheBudget(int bytesPerSize)
{
    flushCache();
    for (int i = 0; i < sChunkCache::kSizes; ++i)
    {
        const int chunkSize = (i + 1) * static_cast<int>(kBhAlignment);
        const int limit = bytesPerSize > 0 ? bytesPerSize / chunkSize : 0;
        mCache.mSizes[i].mLimit = static_cast<uint16_t>(limit < UINT16_MAX ? limit : UINT16_MAX);
    }
}

void cFxMemoryHeapBinned::flushCache()
{
    sBinnedState& state = *getState();
    for (int i = 0; i < sChunkCache::kSizes; ++i)
    {
        for (uint32_t c = mCache.mSizes[i].mFirst; c != 0;)
        {
            const uint32_t next = bhLoadWord(mRegion, c + kBhChunkHeaderBytes);
            BinnedCore::freeChecked(state, static_cast<unsigned char*>(mRegion) + c + kBhChunkHeaderBytes);
            c = next;
        }
        mCache.mSizes[i].mFirst = 0;
        mCache.mSizes[i].mCount = 0;
    }
}

bool cFxMemoryHeapBinned::cacheHoldsChunks() const
{
    for (const sCachedSize& size : mCache.mSizes)
        if (size.mFirst != 0)
            return true;
    return false;
}

inline void* cFxMemoryHeapBinned::takeCached(uint32_t chunkSize)
{
    sCachedSize& cached = mCache.mSizes[cacheIndex(chunkSize)];
    const uint32_t c = cached.mFirst;
    if (c == 0)
        return nullptr;
    unsigned char* const base = static_cast<unsigned char*>(mRegion);
    cached.mFirst = bhLoadWord(base, c + kBhChunkHeaderBytes);
    --cached.mCount;
    bhStoreWord(base, c + 4, bhLoadWord(base, c + 4) & ~kBhInFastBin);
    return base + c + kBhChunkHeaderBytes;
}

// A request of the default alignment is served from the cache when it holds
// a chunk of its size.
inline void* cFxMemoryHeapBinned::allocCached(int size)
{
    const uint32_t chunkSize = bhRequestToChunkSize(static_cast<size_t>(size));
    if (chunkSize > static_cast<uint32_t>(kCachedChunkLimit))
        return nullptr;
    void* p = takeCached(chunkSize);
    if (p != nullptr)
        count(chunkSize);
    return p;
}

// A request the allocator cannot serve is tried once more after the cache has
// been emptied into it.
void* cFxMemoryHeapBinned::allocFromAllocator(int size, int alignment)
{
    sBinnedState& state = *getState();
    auto request = [&]
    {
        return alignment > static_cast<int>(kBhAlignment)
                   ? BinnedCore::memalign(state, static_cast<size_t>(alignment), static_cast<size_t>(size))
                   : BinnedCore::malloc(state, static_cast<size_t>(size));
    };
    const int errnoBefore = errno;
    void* p = request();
    if (p == nullptr && cacheHoldsChunks())
    {
        flushCache();
        errno = errnoBefore;
        p = request();
    }
    if (p != nullptr)
    {
        count(bhGetChunkSizeFromPointer(p));
        return p;
    }
    cKeptErrno keep;
    callOutOfMemoryCallbacks(this, size);
    return nullptr;
}

void* cFxMemoryHeapBinned::alloc(int size)
{
    if (size <= 0 || !mInitialised)
        return nullptr;
    if (void* p = allocCached(size))
        return p;
    return allocFromAllocator(size, 0);
}

void* cFxMemoryHeapBinned::allocAligned(int size, int alignment)
{
    if (size <= 0 || !mInitialised)
        return nullptr;
    if (alignment <= static_cast<int>(kBhAlignment))
    {
        if (void* p = allocCached(size))
            return p;
    }
    return allocFromAllocator(size, alignment);
}

// A pointer that is not a live block of this heap (foreign, interior, freed
// already, cached) is reported and left alone rather than corrupting the
// bins.
void cFxMemoryHeapBinned::free(void* p, int)
{
    if (p == nullptr || !mInitialised)
        return;
    unsigned char* const base = static_cast<unsigned char*>(mRegion);
    sBinnedState& state = *reinterpret_cast<sBinnedState*>(base);
    uint32_t chunkSize = 0;
    if (!bhCheckInUse(state, p, chunkSize))
    {
        reportInvalidPointer(kSourceFile, __LINE__, "Binned", "free", p);
        return;
    }
    uncount(chunkSize);
    releaseChunk(p, chunkSize);
}

// Into the cache of its size while that has room, else to the allocator.
inline void cFxMemoryHeapBinned::releaseChunk(void* p, uint32_t chunkSize)
{
    unsigned char* const base = static_cast<unsigned char*>(mRegion);
    if (chunkSize <= static_cast<uint32_t>(kCachedChunkLimit))
    {
        sCachedSize& cached = mCache.mSizes[cacheIndex(chunkSize)];
        if (cached.mCount < cached.mLimit)
        {
            const uint32_t c =
                static_cast<uint32_t>(static_cast<unsigned char*>(p) - base) - kBhChunkHeaderBytes;
            bhStoreWord(base, c + 4, bhLoadWord(base, c + 4) | kBhInFastBin);
            bhStoreWord(base, c + kBhChunkHeaderBytes, cached.mFirst);
            cached.mFirst = c;
            ++cached.mCount;
            return;
        }
    }
    BinnedCore::freeChecked(*reinterpret_cast<sBinnedState*>(base), p);
}

void cFxMemoryHeapBinned::freeAligned(void* p, int size)
{
    free(p, size);
}

// The caller's old size names the block's chunk when the caller is right, and
// with it where the next chunk's header lies: that header, which a resize in
// place reads next, is fetched together with the block's own rather than
// after it. A wrong size costs a wasted fetch and nothing else.
inline void cFxMemoryHeapBinned::prefetchForResize(const void* p, int oldSize) const
{
    if (p == nullptr || oldSize <= 0)
        return;
    const uintptr_t block = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = reinterpret_cast<uintptr_t>(mRegion);
    const uintptr_t next = block + bhRequestToChunkSize(static_cast<size_t>(oldSize)) - kBhSizeWordBytes;
    if (block < start || next >= start + static_cast<uintptr_t>(mRegionSize))
        return;
    prefetchChunkLine(reinterpret_cast<const void*>(block - kBhSizeWordBytes));
    prefetchChunkLine(reinterpret_cast<const void*>(next));
}

void* cFxMemoryHeapBinned::realloc(void* p, int oldSize, int newSize)
{
    if (!mInitialised || newSize < 0)
        return nullptr;
    prefetchForResize(p, oldSize);
    if (p == nullptr)
    {
        if (void* q = allocCached(newSize))
            return q;
        return allocFromAllocator(newSize, 0);
    }
    sBinnedState& state = *getState();
    uint32_t oldChunkSize = 0;
    if (!bhCheckInUse(state, p, oldChunkSize))
    {
        reportInvalidPointer(kSourceFile, __LINE__, "Binned", "realloc", p);
        return nullptr;
    }
    const uint32_t wantedChunkSize = bhRequestToChunkSize(static_cast<size_t>(newSize));
    if (wantedChunkSize == oldChunkSize)
        return p;
    uncount(oldChunkSize);
    if (static_cast<size_t>(newSize) < kBhMaxRequest &&
        BinnedCore::resizeInPlace(state, p, static_cast<size_t>(newSize)))
    {
        count(bhGetChunkSizeFromPointer(p));
        return p;
    }
    // A block that must move takes a cached chunk of its new size when there
    // is one, and its old chunk goes to the cache like any freed one.
    if (wantedChunkSize <= static_cast<uint32_t>(kCachedChunkLimit))
    {
        if (void* moved = takeCached(wantedChunkSize))
        {
            count(wantedChunkSize);
            std::memcpy(moved, p, oldChunkSize - kBhSizeWordBytes);
            releaseChunk(p, oldChunkSize);
            return moved;
        }
    }
    // In place was refused above; emptying the cache may free a neighbour
    // to grow into, so the retry tries in place again.
    const int errnoBefore = errno;
    void* result = BinnedCore::move(state, p, static_cast<size_t>(newSize));
    if (result == nullptr && cacheHoldsChunks())
    {
        flushCache();
        errno = errnoBefore;
        result = BinnedCore::realloc(state, p, static_cast<size_t>(newSize));
    }
    // A failed request leaves the block as it was.
    count(result != nullptr ? bhGetChunkSizeFromPointer(result) : oldChunkSize);
    if (result == nullptr)
    {
        cKeptErrno keep;
        callOutOfMemoryCallbacks(this, newSize);
    }
    return result;
}

// Always a new block, each counted once by the allocation and the free.
void* cFxMemoryHeapBinned::reallocAligned(void* p, int oldSize, int newSize, int alignment)
{
    if (newSize == oldSize)
        return p;
    void* moved = allocAligned(newSize, alignment);
    if (moved == nullptr)
        return nullptr;
    if (p != nullptr)
    {
        int copy = oldSize < newSize ? oldSize : newSize;
        uint32_t chunkSize = 0;
        const int usable =
            bhCheckInUse(*getState(), p, chunkSize) ? static_cast<int>(chunkSize - kBhSizeWordBytes) : 0;
        copy = copy < usable ? copy : usable;
        cFxMemoryUtils::Copy(moved, p, copy);
        freeAligned(p, oldSize);
    }
    return moved;
}

bool cFxMemoryHeapBinned::validate() const
{
    return true;
}

void cFxMemoryHeapBinned::forAllAllocated(tAllocatedBlockFunction, void*) {}

bool cFxMemoryHeapBinned::isInAllocatedRange(void* p, int size)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = reinterpret_cast<uintptr_t>(mRegion);
    return at >= start && at + static_cast<uintptr_t>(size) <= start + static_cast<uintptr_t>(mRegionSize);
}
