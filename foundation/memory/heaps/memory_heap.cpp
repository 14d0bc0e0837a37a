/*
 * Base behaviour shared by the heap kinds: the description record, used and free byte accounting,
 * registration with the memory manager, region adoption and return, the out-of-memory path and a
 * block listing. initBase and shutdownBase only check and register; the kinds set and clear
 * mInitialised themselves, and adoptRegion sets it for region kinds. outputBlocks walks a kind's
 * forAllAllocated with listBlock as the callback, collecting totals in static counters.
 */
#include "foundation/memory/heaps/memory_heap.h"

#include <cstring>

#include "foundation/debug/debug_stream.h"
#include "foundation/debug/error.h"
#include "foundation/memory/heaps/heap_error_internal.h"
#include "foundation/memory/memory_manager.h"

cFxMemoryHeapInfo::cFxMemoryHeapInfo()
    : mName{}, mUsedBytes(0), mFreeBytes(0), mOutOfBandHousekeeping(false), mHeapKind(0),
      mParentHeap(nullptr), mRegionFlag(false)
{
}

// The name is cut to kNameSize - 1 characters and stays terminated because the buffer is zeroed
// first; a null name leaves it empty. All size bytes start as free.
void cFxMemoryHeapInfo::init(const char* name, int size, cFxMemoryHeap* parent)
{
    mUsedBytes = 0;
    mFreeBytes = size;
    std::memset(mName, 0, sizeof(mName));
    if (name != nullptr)
        std::strncpy(mName, name, kNameSize - 1);
    mParentHeap = parent;
    mOutOfBandHousekeeping = false;
    mRegionFlag = false;
}

int cFxMemoryHeap::mBlocks = 0;
int cFxMemoryHeap::mBytes = 0;

cFxMemoryHeap::cFxMemoryHeap()
    : mInitialised(false), mOutputStream(0), mOutOfMemoryCallback(nullptr),
      mOutOfMemoryExtendedCallback(nullptr), mOutOfMemoryCallbackData(nullptr)
{
}

cFxMemoryHeap::~cFxMemoryHeap() = default;

void cFxMemoryHeap::getInfo(cFxMemoryHeapInfo& info) const
{
    std::memcpy(info.mName, mInfo.mName, sizeof(info.mName));
    info.mUsedBytes = mInfo.mUsedBytes;
    info.mFreeBytes = mInfo.mFreeBytes;
    info.mOutOfBandHousekeeping = mInfo.mOutOfBandHousekeeping;
    info.mHeapKind = mInfo.mHeapKind;
    info.mParentHeap = mInfo.mParentHeap;
    info.mRegionFlag = mInfo.mRegionFlag;
}

void cFxMemoryHeap::outputStats(int) const {}

// Callback for forAllAllocated: context is the heap being listed, and each line goes to the stream
// that outputBlocks stored in mOutputStream.
void cFxMemoryHeap::listBlock(void* block, int size, void* context)
{
    cFxMemoryHeap* heap = static_cast<cFxMemoryHeap*>(context);
    ++mBlocks;
    mBytes += size;
    cDebugStream::outputString(heap->mOutputStream, "%s: Block: %d bytes at address 0x%p\n", heap->getName(),
                               size, block);
}

void cFxMemoryHeap::outputBlocks(int stream)
{
    if (!isInitialized())
    {
        cDebugStream::outputString(stream, "Heap not initialized\n");
        return;
    }
    if (!validate())
    {
        cDebugStream::outputString(stream, "%s: Heap invalid\n", getName());
        return;
    }
    // The totals are static and shared by every heap, so they are reset before each listing.
    mBlocks = 0;
    mBytes = 0;
    mOutputStream = stream;
    forAllAllocated(&cFxMemoryHeap::listBlock, this);
    cDebugStream::outputString(stream, "%s: Total: %d blocks, %d bytes\n", getName(), mBlocks, mBytes);
}

void cFxMemoryHeap::trackUse(bool, int) {}

bool cFxMemoryHeap::isInitialized() const
{
    return mInitialised;
}

int cFxMemoryHeap::getUsedBytes() const
{
    return mInfo.mUsedBytes;
}

int cFxMemoryHeap::getFreeBytes() const
{
    return mInfo.mFreeBytes;
}

const char* cFxMemoryHeap::getName() const
{
    return mInfo.mName;
}

bool cFxMemoryHeap::isInAllocatedRange(void*, int)
{
    return false;
}

void cFxMemoryHeap::setOutOfMemoryCallback(tOutOfMemoryCallback callback)
{
    mOutOfMemoryCallback = callback;
}

void cFxMemoryHeap::setOutOfMemoryExtendedCallback(tOutOfMemoryExtendedCallback callback, void* data)
{
    mOutOfMemoryExtendedCallback = callback;
    mOutOfMemoryCallbackData = data;
}

bool cFxMemoryHeap::isStackHeap()
{
    return false;
}

void cFxMemoryHeap::callOutOfMemoryCallbacks(cFxMemoryHeap* heap, int size)
{
    cFxError::setFile("cFxMemoryHeap");
    cFxError::setLine(__LINE__);
    cFxError::setError(kFxErrorMemoryAllocationFailed);
    // Names the heap that failed, or an empty name when heap is null, and names this heap as the
    // sub-heap being made.
    cFxError::setErrorString("Failed to allocate %d bytes from heap '%s' whilst creating sub-heap '%s'", size,
                             heap != nullptr ? heap->getName() : "", getName());
    cFxError::debugOutError();
    // The plain callback runs before the extended one; either may be unset.
    if (mOutOfMemoryCallback != nullptr)
        mOutOfMemoryCallback();
    if (mOutOfMemoryExtendedCallback != nullptr)
        mOutOfMemoryExtendedCallback(heap, size, mOutOfMemoryCallbackData);
}

// False when already initialised; otherwise true, or the manager's answer when asked to register.
// mInitialised is left to the caller.
bool cFxMemoryHeap::initBase(bool registerHeap)
{
    if (mInitialised)
        return false;
    if (!registerHeap)
        return true;
    return gFxMemManager.addHeapToList(this);
}

// Mirror of initBase: false when not initialised, and mInitialised is not cleared here.
bool cFxMemoryHeap::shutdownBase(bool unregisterHeap)
{
    if (!mInitialised)
        return false;
    if (!unregisterHeap)
        return true;
    return gFxMemManager.removeHeapFromList(this);
}

bool cFxMemoryHeap::initOnParent(const char* file, int line, const char* kind, const char* name,
                                 const cFxMemoryHeap* parent)
{
    // Registration happens before the parent is checked.
    if (!initBase(true))
        return false;
    if (parent != nullptr)
        return true;
    reportMissingParent(file, line, kind, name);
    return false;
}

void cFxMemoryHeap::reportMissingParent(const char* file, int line, const char* kind, const char* name) const
{
    fxReportHeapError(file, line, kFxErrorMemoryInvalidUse, "%s heap '%s' requires non-null parent heap",
                      kind, name);
}

void cFxMemoryHeap::adoptRegion(const char* name, int size, cFxMemoryHeap* parent)
{
    mInitialised = true;
    mInfo.init(name, size, parent);
    mInfo.mRegionFlag = true;
}

void cFxMemoryHeap::returnRegion(void* region, int size)
{
    // Only a region taken from a parent is freed; one the caller supplied is left alone.
    if (mInfo.mParentHeap != nullptr && region != nullptr)
        mInfo.mParentHeap->free(region, size);
    // Clears name, totals and parent; mInitialised and the heap kind are not touched.
    mInfo.init(nullptr, 0, nullptr);
}

void cFxMemoryHeap::reportInvalidPointer(const char* file, int line, const char* kind, const char* call,
                                         const void* p) const
{
    fxReportHeapError(file, line, kFxErrorMemoryInvalidUse,
                      "%s heap '%s' detected invalid pointer 0x%p passed to %s()", kind, mInfo.mName, p,
                      call);
}

void cFxMemoryHeap::addAllocBytes(int n)
{
    // Used and free bytes move together, so their sum stays the size given to init.
    mInfo.mUsedBytes += n;
    mInfo.mFreeBytes -= n;
}

void cFxMemoryHeap::removeAllocBytes(int n)
{
    mInfo.mUsedBytes -= n;
    mInfo.mFreeBytes += n;
}

void cFxMemoryHeap::addHousekeepingBytes(int n)
{
    // Housekeeping counts as used only when it lies in the region; out-of-band kinds skip it.
    if (!mInfo.mOutOfBandHousekeeping)
        addAllocBytes(n);
}

void cFxMemoryHeap::removeHousekeepingBytes(int n)
{
    if (!mInfo.mOutOfBandHousekeeping)
        removeAllocBytes(n);
}

// Rounds up for a power-of-two alignment; an alignment below 1 returns the value as is. Example:
// 13 to 8 gives 13 & 7 = 5, so 13 + 8 - 5 = 16, while 16 stays 16.
int cFxMemoryHeap::alignUp(int value, int alignment) const
{
    if (alignment < 1 || (value & (alignment - 1)) == 0)
        return value;
    return value + alignment - (value & (alignment - 1));
}

void* cFxMemoryUtils::Copy(void* dst, const void* src, int n)
{
    // memmove keeps overlapping ranges correct; a zero or negative count copies nothing and still
    // returns dst.
    if (n > 0)
        std::memmove(dst, src, static_cast<size_t>(n));
    return dst;
}

void* cFxMemoryUtils::Set(void* dst, signed char value, int n)
{
    // The byte is cast to unsigned char as memset expects; a count of zero or less writes nothing.
    if (n > 0)
        std::memset(dst, static_cast<unsigned char>(value), static_cast<size_t>(n));
    return dst;
}
