/*
 * Runs a binned allocator whose entire state lives at the start of the heap's own region, taken
 * either from a parent heap or from the caller. setUp records the region and builds the allocator
 * state in place. The allocation, free and resize paths wrap their bh* calls in a guard that
 * installs this heap's state and restores the previous one afterwards. Each live block is counted
 * as usable bytes plus housekeeping bytes. Failed requests run the out-of-memory callbacks only
 * after the state is restored, keeping the caller's errno. shutdown uninstalls the state if it is
 * current and returns a parent-supplied region.
 */
#include "foundation/memory/binned_heap.h"

#include <cerrno>

#include "foundation/memory/binned_heap_internal.h"
#include "foundation/debug/error.h"
#include "foundation/memory/heap_error_internal.h"

static_assert(cFxMemoryHeapBinned::kStateBytes == kBhRegionHeaderBytes,
              "the region header is the heap's state");

namespace
{
const char kSourceFile[] = "cFxMemoryHeapBinned";

// Installs a heap's state for the length of one operation.
class cInstalledState
{
public:
    // bhSet returns the state that was installed before, and the destructor puts it back, so early
    // returns inside the guarded scope (as in free) still restore it.
    explicit cInstalledState(sBinnedState* state) : mPrevious(bhSet(state)) {}
    ~cInstalledState() { bhSet(mPrevious); }
    cInstalledState(const cInstalledState&) = delete;
    cInstalledState& operator=(const cInstalledState&) = delete;

private:
    sBinnedState* mPrevious;
};

// The out-of-memory path reports through the debug streams; the failed
// request's errno is what the caller sees.
class cKeptErrno
{
public:
    // errno is captured before the callbacks run and written back afterwards, so their reporting
    // cannot change the error the caller sees.
    cKeptErrno() : mErrno(errno) {}
    ~cKeptErrno() { errno = mErrno; }

private:
    int mErrno;
};
} // namespace

cFxMemoryHeapBinned::cFxMemoryHeapBinned() : mRegion(nullptr), mRegionSize(0)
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
        fxReportHeapError(kSourceFile, __LINE__, kFxErrorMemoryInvalidUse,
                          "Stack heap '%s' requires non-null parent heap", name);
        return false;
    }
    // A second init on a live heap is refused, as is a size equal to kStateBytes, which would
    // leave no room for blocks.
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
        // Clears the name again so a failed init leaves the heap looking uninitialised.
        mInfo.init(nullptr, 0, nullptr);
        return false;
    }
    if (!initBase(true))
    {
        // The region goes back to the parent with the size it was taken with, so the parent ends
        // up unchanged.
        parent->free(region, size);
        return false;
    }
    setUp(name, region, size);
    // Only this overload sets the parent; shutdown returns the region only when it is set, so a
    // caller's region is never freed.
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
    // Writes the allocator state into the first kStateBytes of the region, which is why both init
    // overloads reject smaller sizes.
    bhInitialise(region, size);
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
    if (mInfo.mParentHeap != nullptr && mRegion != nullptr)
        mInfo.mParentHeap->free(mRegion, mRegionSize);
    mInfo.init(nullptr, 0, nullptr);
    mRegion = nullptr;
    mRegionSize = 0;
    return true;
}

// Housekeeping is the chunk less what the caller may use.
void cFxMemoryHeapBinned::countBlock(void* p)
{
    // Example: a chunk of 32 bytes with 28 usable adds 4 housekeeping bytes and 28 allocated
    // bytes; uncountBlock subtracts the same split.
    const int usable = static_cast<int>(bhUsableSize(p));
    addHousekeepingBytes(static_cast<int>(bhGetChunkSizeFromPointer(p)) - usable);
    addAllocBytes(usable);
}

void cFxMemoryHeapBinned::uncountBlock(void* p)
{
    const int usable = static_cast<int>(bhUsableSize(p));
    removeHousekeepingBytes(static_cast<int>(bhGetChunkSizeFromPointer(p)) - usable);
    removeAllocBytes(usable);
}

void* cFxMemoryHeapBinned::alloc(int size)
{
    // Zero or negative sizes return null without running the out-of-memory callbacks.
    if (size <= 0 || !mInitialised)
        return nullptr;
    void* p;
    {
        cInstalledState installed(getState());
        p = bhMalloc(static_cast<size_t>(size));
        if (p != nullptr)
            countBlock(p);
    }
    if (p == nullptr)
    {
        cKeptErrno keep;
        callOutOfMemoryCallbacks(this, size);
    }
    return p;
}

void* cFxMemoryHeapBinned::allocAligned(int size, int alignment)
{
    if (size <= 0 || !mInitialised)
        return nullptr;
    void* p;
    {
        cInstalledState installed(getState());
        // A non-positive alignment is passed to bhMemalign as 0.
        p = bhMemalign(alignment > 0 ? static_cast<size_t>(alignment) : 0, static_cast<size_t>(size));
        if (p != nullptr)
            countBlock(p);
    }
    if (p == nullptr)
    {
        cKeptErrno keep;
        callOutOfMemoryCallbacks(this, size);
    }
    return p;
}

// A pointer that is not a live block of this heap (foreign, interior, freed
// already) is reported and left alone rather than corrupting the bins.
void cFxMemoryHeapBinned::free(void* p, int)
{
    if (p == nullptr || !mInitialised)
        return;
    {
        cInstalledState installed(getState());
        // The block is uncounted before bhFree, because its sizes are read from the chunk that
        // bhFree releases.
        if (bhIsAllocated(p))
        {
            uncountBlock(p);
            bhFree(p);
            return;
        }
    }
    fxReportHeapError(kSourceFile, __LINE__, kFxErrorMemoryInvalidUse,
                      "Binned heap '%s' detected invalid pointer 0x%p passed to free()", mInfo.mName, p);
}

void cFxMemoryHeapBinned::freeAligned(void* p, int size)
{
    free(p, size);
}

void* cFxMemoryHeapBinned::realloc(void* p, int, int newSize)
{
    if (!mInitialised || newSize < 0)
        return nullptr;
    bool foreign = false;
    void* result = nullptr;
    {
        cInstalledState installed(getState());
        if (p != nullptr && !bhIsAllocated(p))
        {
            foreign = true;
        }
        else
        {
            // The old block is uncounted first. Afterwards the block that is live gets counted:
            // the result on success, or p when bhRealloc fails and leaves it in place. A null p
            // that fails counts nothing.
            if (p != nullptr)
                uncountBlock(p);
            result = bhRealloc(p, static_cast<size_t>(newSize));
            if (void* counted = result != nullptr ? result : p)
                countBlock(counted);
        }
    }
    if (foreign)
    {
        fxReportHeapError(kSourceFile, __LINE__, kFxErrorMemoryInvalidUse,
                          "Binned heap '%s' detected invalid pointer 0x%p passed to realloc()", mInfo.mName,
                          p);
        return nullptr;
    }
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
    // Equal sizes return p as it is, without checking it against the requested alignment.
    if (newSize == oldSize)
        return p;
    void* moved = allocAligned(newSize, alignment);
    if (moved == nullptr)
        return nullptr;
    if (p != nullptr)
    {
        // Copies the smallest of the old size, the new size and p's usable size; for example 100,
        // 64 and 60 give 60. A pointer that is not allocated here copies 0 bytes.
        int copy = oldSize < newSize ? oldSize : newSize;
        {
            cInstalledState installed(getState());
            const int usable = bhIsAllocated(p) ? static_cast<int>(bhUsableSize(p)) : 0;
            copy = copy < usable ? copy : usable;
        }
        cFxMemoryUtils::Copy(moved, p, copy);
        // This goes through free, which reports a pointer that is not a live block of this heap.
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
    // The test covers the whole region, state bytes included. With a region at 0x1000 of size
    // 0x100, p at 0x10F0 passes for size 0x10 but fails for size 0x11.
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = reinterpret_cast<uintptr_t>(mRegion);
    return at >= start && at + static_cast<uintptr_t>(size) <= start + static_cast<uintptr_t>(mRegionSize);
}
