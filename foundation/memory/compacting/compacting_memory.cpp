#include "foundation/memory/compacting/compacting_memory.h"

#include "foundation/memory/compacting/compacting_memory_internal.h"
#include "foundation/debug/debug_stream.h"
#include "platform/os/os.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace
{
// End of a free list, in the 32-bit unit offsets that link free blocks.
constexpr std::uint32_t kNoBlock = 0xFFFFFFFFu;

// Splat patterns are handed to writeSplatPattern, which fills nothing in
// this build; they mark where a debugging build would paint memory.
constexpr unsigned int kAllocatedSplat = 0xBAADF00Du;
constexpr unsigned int kFreedSplat = 0xDEADBEEFu;

// Reserve parameters of the objects heap (stack-scanning) and the others.
constexpr unsigned long kObjectsReserveParameter = 128;
constexpr unsigned long kNoReserveParameter = 0xFFFFFFFFul;

// A slot stores a data offset in 30 bits and a header stores a size in 30
// bits, so a heap manages at most this many bytes.
constexpr unsigned long kMaxHeapBytes = cFxCompactingHeap::kSizeMask;

std::uintptr_t toAddress(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

} // namespace

// ---------------------------------------------------------------------------
// cFxCompactingHeap

cFxCompactingHeap::cFxCompactingHeap(unsigned int unitSize)
    : mUnitSize(unitSize), mUnitShift(static_cast<unsigned int>(std::countr_zero(unitSize)))
{
    FxAssertMsg(std::has_single_bit(unitSize), "A compacting heap's unit must be a power of two, not %u",
                unitSize);
    for (int i = 0; i < kFreeListCount; ++i)
    {
        mFreeLists[i] = kNoBlock;
        mFreeCounts[i] = 0;
    }
}

unsigned long cFxCompactingHeap::getTotalUnits() const
{
    return mStart ? static_cast<unsigned long>(mEnd - mStart) >> mUnitShift : 0;
}

inline unsigned long cFxCompactingHeap::blockUnits(signed char* block) const
{
    const std::uint32_t word = *header(block);
    if (word & kFreeBit)
        return word & kSizeMask;
    return unitsFor(word & kSizeMask);
}

// The flag in a neighbour's header word. The neighbour may be a live block
// whose size another thread reads without the lock (getAllocationSize), so
// the word is read and written whole. Every change of a header word is made
// under the allocator's lock, so no change can come between the read and the
// write, and no locked read-modify-write is needed.
inline void cFxCompactingHeap::changePreviousFreeFlag(std::uint32_t* word, bool previousFree)
{
    std::atomic_ref<std::uint32_t> shared(*word);
    const std::uint32_t value = shared.load(std::memory_order_relaxed);
    shared.store(previousFree ? value | kPreviousFreeBit : value & ~kPreviousFreeBit, std::memory_order_relaxed);
}

inline std::uint32_t cFxCompactingHeap::toOffset(signed char* block) const
{
    return static_cast<std::uint32_t>(static_cast<std::uintptr_t>(block - mStart) >> mUnitShift);
}

inline signed char* cFxCompactingHeap::fromOffset(std::uint32_t offset) const
{
    return offset == kNoBlock ? nullptr : mStart + static_cast<std::ptrdiff_t>(offset) * mUnitSize;
}

void cFxCompactingHeap::init(void* start, void* end, unsigned long reserveParameter, bool scanStack)
{
    mReserveParameter = reserveParameter;
    mScanStack = scanStack;
    for (int i = 0; i < kFreeListCount; ++i)
    {
        mFreeLists[i] = kNoBlock;
        mFreeCounts[i] = 0;
    }
    mListedClasses = 0;

    // Data addresses (block + 8) land on unit boundaries. The end is taken
    // one unit further down than plain rounding would, as the heap always has.
    std::uintptr_t first = toAddress(cFxCompactingMemoryManager::alignUp(start, mUnitSize, kBlockOverhead));
    std::uintptr_t last = 0;
    if (toAddress(end) >= mUnitSize - 1)
        last = toAddress(cFxCompactingMemoryManager::alignDown(
            reinterpret_cast<void*>(toAddress(end) + 1 - mUnitSize), mUnitSize, kBlockOverhead));
    if (start == nullptr || last <= first)
        last = first;
    if (last - first > kMaxHeapBytes)
        last = first + kMaxHeapBytes / mUnitSize * mUnitSize;

    mStart = start ? reinterpret_cast<signed char*>(first) : nullptr;
    mEnd = start ? reinterpret_cast<signed char*>(last) : nullptr;

    const unsigned long total = getTotalUnits();
    if (total > 0)
        addFreeBlock(mStart, total, false);

    mReservedUnits = mScanStack ? (mReserveParameter * 129) / mUnitSize : 0;
    mFreeUnits = total > mReservedUnits ? total - mReservedUnits : 0;
}

inline void cFxCompactingHeap::initFreeBlock(signed char* block, unsigned long units, bool previousFree)
{
    cFxCompactingMemoryManager::writeSplatPattern(block, units * mUnitSize, kFreedSplat);
    std::uint32_t* words = header(block);
    words[0] = static_cast<std::uint32_t>(units) | kFreeBit | (previousFree ? kPreviousFreeBit : 0);

    const int c = sizeClass(units);
    const std::uint32_t offset = toOffset(block);
    words[1] = mFreeLists[c];
    words[2] = kNoBlock;
    if (signed char* head = fromOffset(mFreeLists[c]))
        header(head)[2] = offset;
    mFreeLists[c] = offset;
    ++mFreeCounts[c];
    mListedClasses |= 1u << c;

    // Footer: lets the block after this one find its start.
    header(block + units * mUnitSize)[-1] = static_cast<std::uint32_t>(units);
}

inline void cFxCompactingHeap::unlinkFreeBlock(signed char* block)
{
    std::uint32_t* words = header(block);
    const int c = sizeClass(words[0] & kSizeMask);
    if (signed char* next = fromOffset(words[1]))
        header(next)[2] = words[2];
    if (signed char* previous = fromOffset(words[2]))
        header(previous)[1] = words[1];
    else
        mFreeLists[c] = words[1];
    if (--mFreeCounts[c] == 0)
        mListedClasses &= ~(1u << c);
}

// Merging is deliberately lazy: a block is only merged into a neighbour
// whose size class already holds two or more blocks, so that small classes
// keep ready-made blocks for the next requests of their size.
inline signed char* cFxCompactingHeap::addFreeBlock(signed char* block, unsigned long units,
                                                    bool previousFree)
{
    signed char* next = block + units * mUnitSize;
    if (next >= mEnd)
        next = nullptr;
    const bool nextFree = next && (*header(next) & kFreeBit);
    const unsigned long nextUnits = nextFree ? (*header(next) & kSizeMask) : 0;

    auto markNext = [&]()
    {
        if (next)
            changePreviousFreeFlag(header(next), true);
    };

    if (mFreeCounts[sizeClass(units)] < 2)
    {
        initFreeBlock(block, units, previousFree);
        markNext();
        return block;
    }

    if (previousFree)
    {
        const unsigned long previousUnits = header(block)[-1];
        signed char* previous = block - previousUnits * mUnitSize;
        if (mFreeCounts[sizeClass(previousUnits)] >= 2)
        {
            const bool beforePreviousFree = (*header(previous) & kPreviousFreeBit) != 0;
            if (nextFree && mFreeCounts[sizeClass(nextUnits)] < 2)
            {
                unlinkFreeBlock(previous);
                unlinkFreeBlock(next);
                initFreeBlock(previous, previousUnits + units + nextUnits, beforePreviousFree);
                return previous;
            }
            unlinkFreeBlock(previous);
            initFreeBlock(previous, previousUnits + units, beforePreviousFree);
            markNext();
            return previous;
        }
    }

    if (nextFree && mFreeCounts[sizeClass(nextUnits)] >= 2)
    {
        unlinkFreeBlock(next);
        initFreeBlock(block, units + nextUnits, previousFree);
        return block;
    }

    initFreeBlock(block, units, previousFree);
    markNext();
    return block;
}

inline signed char* cFxCompactingHeap::findFreeBlock(unsigned long units) const
{
    // Lists 1 to 30 hold blocks of exactly their class's size, so the head of
    // the first listed class from the request's class upwards fits.
    static_assert(kFreeListCount == 32, "one bit per size class");
    const std::uint32_t candidates = mListedClasses & (~0u << sizeClass(units));
    if (candidates == 0)
        return nullptr;
    const int c = __builtin_ctz(candidates);
    if (c < kFreeListCount - 1)
        return fromOffset(mFreeLists[c]);

    signed char* best = nullptr;
    unsigned long bestUnits = 0;
    for (signed char* block = fromOffset(mFreeLists[kFreeListCount - 1]); block;
         block = fromOffset(header(block)[1]))
    {
        const unsigned long blockSize = *header(block) & kSizeMask;
        if (blockSize < units || (best && blockSize >= bestUnits))
            continue;
        best = block;
        bestUnits = blockSize;
        if (blockSize == units)
            break;
    }
    return best;
}

bool cFxCompactingHeap::findCompactionRange(unsigned long units, signed char*& first,
                                            signed char*& last) const
{
    bool open = false;
    unsigned long total = 0;
    for (signed char* block = mStart; block < mEnd; block += blockUnits(block) * mUnitSize)
    {
        const std::uint32_t word = *header(block);
        if (word & kFreeBit)
        {
            if (!open)
            {
                open = true;
                first = block;
                total = 0;
            }
            total += word & kSizeMask;
            continue;
        }
        if (!open || !mScanStack)
            continue;
        signed char* data = block + kBlockOverhead;
        if (mManager->isPotentiallyReferenced(data, data + (word & kSizeMask)))
        {
            // A block that may be referenced from the stack must not move.
            if (total >= units)
            {
                last = block;
                return true;
            }
            open = false;
            total = 0;
        }
    }
    if (open && total >= units)
    {
        last = mEnd;
        return true;
    }
    return false;
}

signed char* cFxCompactingHeap::compactRange(signed char* first, signed char* last)
{
    signed char* destination = nullptr;
    bool previousFree = false;

    for (signed char* block = first; block < last;)
    {
        const unsigned long units = blockUnits(block);
        signed char* following = block + units * mUnitSize;
        if (*header(block) & kFreeBit)
        {
            if (!destination)
            {
                destination = block;
                previousFree = (*header(block) & kPreviousFreeBit) != 0;
            }
            unlinkFreeBlock(block);
        }
        else if (destination)
        {
            const std::size_t bytes = units * mUnitSize;
            std::memmove(destination, block, bytes);
            const FxCompactingHandle handle = header(destination)[1];
            mManager->setHandleSlot(handle, mHeapId,
                                    static_cast<std::uint32_t>(destination + kBlockOverhead - mStart));
            if (previousFree)
                *header(destination) |= kPreviousFreeBit;
            else
                *header(destination) &= ~kPreviousFreeBit;
            previousFree = false;
            destination += bytes;
        }
        block = following;
    }

    if (!destination || destination >= mEnd)
        return nullptr;
    return addFreeBlock(destination, static_cast<unsigned long>(last - destination) >> mUnitShift,
                        previousFree);
}

// The usual split of a large free block: it heads the large class, and its
// remainder stays large, so unlinking it and adding the remainder would put
// the remainder back at the head of the same list, unmerged (the list holds
// fewer than two blocks then, and the block before it is the one being
// allocated). The remainder takes the block's place directly.
inline void cFxCompactingHeap::splitLargeHead(signed char* block, unsigned long units,
                                              unsigned long available)
{
    signed char* remainder = block + units * mUnitSize;
    const unsigned long remainderUnits = available - units;
    cFxCompactingMemoryManager::writeSplatPattern(remainder, remainderUnits * mUnitSize, kFreedSplat);
    const std::uint32_t following = header(block)[1];
    std::uint32_t* words = header(remainder);
    words[0] = static_cast<std::uint32_t>(remainderUnits) | kFreeBit;
    words[1] = following;
    words[2] = kNoBlock;
    const std::uint32_t offset = toOffset(remainder);
    if (signed char* next = fromOffset(following))
        header(next)[2] = offset;
    mFreeLists[kFreeListCount - 1] = offset;
    signed char* after = remainder + remainderUnits * mUnitSize;
    header(after)[-1] = static_cast<std::uint32_t>(remainderUnits);
    // The block after was already marked as following a free block.
    if (after < mEnd)
        changePreviousFreeFlag(header(after), true);
}

void* cFxCompactingHeap::allocate(unsigned long size)
{
    // Sizes beyond the header's 30 bits cannot be recorded (and near the top
    // of the range the unit count would wrap); they can never fit anyway.
    if (size > kSizeMask || !mStart)
        return nullptr;
    const unsigned long units = unitsFor(size);
    if (units > mFreeUnits || !mManager->hasFreeHandle())
        return nullptr;

    signed char* block = findFreeBlock(units);
    if (!block)
    {
        if (mScanStack)
            mManager->scanStack(mStart, mEnd);
        signed char* first = nullptr;
        signed char* last = nullptr;
        if (!findCompactionRange(units, first, last))
            return nullptr;
        block = compactRange(first, last);
        if (!block || (*header(block) & kSizeMask) < units)
            return nullptr;
    }

    mFreeUnits -= units;
    const std::uint32_t word = *header(block);
    const unsigned long available = word & kSizeMask;
    constexpr int kLargeClass = kFreeListCount - 1;
    if (available - units >= kLargeClass && header(block)[2] == kNoBlock && mFreeCounts[kLargeClass] <= 2)
        splitLargeHead(block, units, available);
    else
    {
        unlinkFreeBlock(block);
        if (available > units)
            addFreeBlock(block + units * mUnitSize, available - units, false);
    }

    std::uint32_t* words = header(block);
    words[0] = static_cast<std::uint32_t>(size) | (word & kPreviousFreeBit);
    signed char* data = block + kBlockOverhead;
    words[1] = mManager->takeHandle(mHeapId, static_cast<std::uint32_t>(data - mStart));

    signed char* following = block + units * mUnitSize;
    if (following < mEnd)
        changePreviousFreeFlag(header(following), false);

    cFxCompactingMemoryManager::writeSplatPattern(data, size, kAllocatedSplat);
    return data;
}

void cFxCompactingHeap::free(void* p)
{
    signed char* block = static_cast<signed char*>(p) - kBlockOverhead;
    const std::uint32_t word = *header(block);
    const unsigned long units = unitsFor(word & kSizeMask);
    mFreeUnits += units;
    mManager->releaseHandle(header(block)[1]);
    addFreeBlock(block, units, (word & kPreviousFreeBit) != 0);
}

// Besides the range test, a block must start on a unit boundary, be in use
// and be named by its own handle slot: so a pointer into the middle of a
// block, or one freed already, is not taken for a live block.
inline bool cFxCompactingHeap::ownsBlock(void* p) const
{
    const std::uintptr_t address = toAddress(p);
    if (!mStart || address < toAddress(mStart) + kBlockOverhead || address > toAddress(mEnd))
        return false;
    const std::uintptr_t block = address - kBlockOverhead;
    if (((block - toAddress(mStart)) & (mUnitSize - 1)) != 0 || block >= toAddress(mEnd))
        return false;
    const std::uint32_t* words = reinterpret_cast<const std::uint32_t*>(block);
    if (words[0] & kFreeBit)
        return false;
    const unsigned long units = unitsFor(words[0] & kSizeMask);
    if (units * mUnitSize > toAddress(mEnd) - block)
        return false;
    return mManager->handleRefersTo(words[1], p);
}

bool cFxCompactingHeap::isOwned(void* p) const
{
    return ownsBlock(p);
}

bool cFxCompactingHeap::validate() const
{
    int counts[kFreeListCount] = {};
    unsigned long freeUnits = 0;
    bool previousFree = false;
    signed char* block = mStart;
    for (; block && block < mEnd; block += blockUnits(block) * mUnitSize)
    {
        const std::uint32_t word = *header(block);
        const unsigned long units = blockUnits(block);
        if (units == 0 || units > static_cast<unsigned long>(mEnd - block) / mUnitSize)
            return false;
        if (((word & kPreviousFreeBit) != 0) != previousFree)
            return false;
        previousFree = (word & kFreeBit) != 0;
        if (previousFree)
        {
            if (header(block + units * mUnitSize)[-1] != units)
                return false;
            ++counts[sizeClass(units)];
            freeUnits += units;
        }
        else if (!mManager->handleRefersTo(header(block)[1], block + kBlockOverhead))
        {
            return false;
        }
    }
    if (block != mEnd)
        return false;

    for (int c = 0; c < kFreeListCount; ++c)
    {
        if (counts[c] != mFreeCounts[c] || ((mListedClasses >> c) & 1u) != (counts[c] != 0 ? 1u : 0u))
            return false;
        int listed = 0;
        std::uint32_t previous = kNoBlock;
        for (signed char* b = fromOffset(mFreeLists[c]); b; b = fromOffset(header(b)[1]))
        {
            const std::uint32_t word = *header(b);
            if (!(word & kFreeBit) || sizeClass(word & kSizeMask) != c || header(b)[2] != previous ||
                ++listed > counts[c])
                return false;
            previous = toOffset(b);
        }
        if (listed != counts[c])
            return false;
    }
    return freeUnits == mFreeUnits + std::min(mReservedUnits, getTotalUnits());
}

// ---------------------------------------------------------------------------
// cFxCompactingMemoryManager

cFxCompactingMemoryManager::cFxCompactingMemoryManager() : mObjects(16), mArrays(16), mAligned(32)
{
    configureMemory();
    initialise();
}

cFxCompactingMemoryManager::cFxCompactingMemoryManager(const sRegions& regions)
    : mObjects(16), mArrays(16), mAligned(32)
{
    mObjectsRegion = regions.mObjectsRegion;
    mObjectsRegionSize = regions.mObjectsRegionSize;
    mArraysRegion = regions.mArraysRegion;
    mArraysRegionSize = regions.mArraysRegionSize;
    mAlignedRegion = regions.mAlignedRegion;
    mAlignedRegionSize = regions.mAlignedRegionSize;
    mHandles = regions.mHandles;
    mHandleCount = regions.mHandleCount;
    initialise();
}

void cFxCompactingMemoryManager::initialise()
{
    // Free slots hold slot numbers with a zero heap number, which bounds the
    // table.
    if (!mHandles || mHandleCount < 0)
        mHandleCount = 0;
    if (static_cast<std::uint32_t>(mHandleCount) > kSlotOffsetMask)
        mHandleCount = static_cast<int>(kSlotOffsetMask);

    // Each slot points at the previous head, so the last slot goes out first.
    // The loop writes the whole table.
    if (mHandleCount > 0)
        OSHostCommitPages(mHandles, static_cast<std::size_t>(mHandleCount) * sizeof(mHandles[0]));
    mFreeHandles = 0;
    for (int i = 1; i <= mHandleCount; ++i)
    {
        mHandles[i - 1] = mFreeHandles;
        mFreeHandles = static_cast<FxCompactingHandle>(i);
    }

    mObjects.mManager = this;
    mObjects.mHeapId = 1;
    mArrays.mManager = this;
    mArrays.mHeapId = 2;
    mAligned.mManager = this;
    mAligned.mHeapId = 3;

    // A region that the configuration could not supply stays an empty heap.
    auto regionEnd = [](void* region, unsigned long size)
    { return region ? static_cast<signed char*>(region) + size : nullptr; };
    mObjects.init(mObjectsRegion, regionEnd(mObjectsRegion, mObjectsRegionSize), kObjectsReserveParameter,
                  true);
    mArrays.init(mArraysRegion, regionEnd(mArraysRegion, mArraysRegionSize), kNoReserveParameter, false);
    if (mAlignedRegion && mAlignedRegionSize)
        mAligned.init(mAlignedRegion, regionEnd(mAlignedRegion, mAlignedRegionSize), kNoReserveParameter,
                      false);

    mHandleBases[0] = nullptr;
    mHandleBases[1] = mObjects.mStart;
    mHandleBases[2] = mArrays.mStart;
    mHandleBases[3] = mAligned.mStart;
}

FxCompactingHandle cFxCompactingMemoryManager::takeHandle(unsigned int heapId, std::uint32_t dataOffset)
{
    const FxCompactingHandle handle = mFreeHandles;
    mFreeHandles = mHandles[handle - 1];
    setHandleSlot(handle, heapId, dataOffset);
    return handle;
}

void cFxCompactingMemoryManager::releaseHandle(FxCompactingHandle handle)
{
    mHandles[handle - 1] = mFreeHandles;
    mFreeHandles = handle;
}

void* cFxCompactingMemoryManager::allocateIn(cFxCompactingHeap& heap, unsigned long size)
{
    cFxMutexLock lock(mThreadSafe ? &mMutex : nullptr);
    return heap.allocate(size);
}

void* cFxCompactingMemoryManager::allocateObject(unsigned long size)
{
    return allocateIn(mObjects, size);
}

void* cFxCompactingMemoryManager::allocateArray(unsigned long size)
{
    return allocateIn(mArrays, size);
}

void* cFxCompactingMemoryManager::allocateAligned(unsigned long size)
{
    return allocateIn(mAligned, size);
}

void cFxCompactingMemoryManager::free(void* p)
{
    if (!p)
        return;
    cFxMutexLock lock(mThreadSafe ? &mMutex : nullptr);
    if (mObjects.ownsBlock(p))
        mObjects.free(p);
    else if (mArrays.ownsBlock(p))
        mArrays.free(p);
    else if (mAligned.ownsBlock(p))
        mAligned.free(p);
}

void cFxCompactingMemoryManager::setThreadSafety(bool threadSafe)
{
    mMutex.wait();
    mThreadSafe = threadSafe;
    mMutex.release();
}

// Reads the frame word by word, padding and all, which the address
// sanitizer must not instrument.
__attribute__((no_sanitize_address)) int FxCompactingCollectReferences(const volatile std::uintptr_t* from,
                                                                       const volatile std::uintptr_t* to,
                                                                       std::uintptr_t lo, std::uintptr_t hi,
                                                                       std::uintptr_t* out, int capacity)
{
    int found = 0;
    for (const volatile std::uintptr_t* word = from; word < to; ++word)
    {
        const std::uintptr_t value = *word;
        if (value < lo || value > hi)
            continue;
        if (found < capacity)
            out[found] = value;
        ++found;
    }
    if (found <= capacity)
        std::sort(out, out + found);
    return found;
}

bool FxCompactingFindReference(const std::uintptr_t* references, int count, int capacity, std::uintptr_t lo,
                               std::uintptr_t hi)
{
    // Records were dropped: any block may be referenced, so none may move.
    if (count > capacity)
        return true;
    int from = 0;
    int to = count;
    while (from < to)
    {
        const int mid = (from + to) / 2;
        if (lo > references[mid])
            from = mid + 1;
        else if (hi < references[mid])
            to = mid;
        else
            return true;
    }
    return false;
}

// Records the words of this routine's own frame that point into [lo, hi].
// Callers' frames are not covered, so compaction rests on the handle
// protocol; the scan only pins blocks whose address is live in the frame.
// Not instrumented, so that the locals stay on the real stack.
__attribute__((noinline, no_sanitize_address)) void cFxCompactingMemoryManager::scanStack(void* lo, void* hi)
{
    cFxMutexLock lock(mThreadSafe ? &mMutex : nullptr);

    volatile std::uintptr_t marker = 0;
    std::uintptr_t stackPointer;
#if defined(__x86_64__)
    asm volatile("mov %%rsp, %0" : "=r"(stackPointer));
#elif defined(__aarch64__)
    asm volatile("mov %0, sp" : "=r"(stackPointer));
#else
    stackPointer = toAddress(__builtin_frame_address(0));
#endif
    const std::uintptr_t markerAddress = toAddress(const_cast<std::uintptr_t*>(&marker));
    constexpr std::uintptr_t wordMask = sizeof(std::uintptr_t) - 1;
    const std::uintptr_t from = (std::min(stackPointer, markerAddress) + wordMask) & ~wordMask;
    const std::uintptr_t to = std::max(stackPointer, markerAddress) & ~wordMask;

    mReferenceCount =
        FxCompactingCollectReferences(reinterpret_cast<const volatile std::uintptr_t*>(from),
                                      reinterpret_cast<const volatile std::uintptr_t*>(to), toAddress(lo),
                                      toAddress(hi), mReferences, kMaxReferences);
}

bool cFxCompactingMemoryManager::isPotentiallyReferenced(void* lo, void* hi)
{
    cFxMutexLock lock(mThreadSafe ? &mMutex : nullptr);
    return FxCompactingFindReference(mReferences, mReferenceCount, kMaxReferences, toAddress(lo),
                                     toAddress(hi));
}

void* cFxCompactingMemoryManager::alignUp(void* p, unsigned long unit, unsigned long offset)
{
    const std::uintptr_t value = (toAddress(p) + offset + unit - 1) & ~static_cast<std::uintptr_t>(unit - 1);
    return reinterpret_cast<void*>(value - offset);
}

void* cFxCompactingMemoryManager::alignDown(void* p, unsigned long unit, unsigned long offset)
{
    const std::uintptr_t value = (toAddress(p) + offset) & ~static_cast<std::uintptr_t>(unit - 1);
    return reinterpret_cast<void*>(value - offset);
}

void cFxCompactingMemoryManager::writeSplatPattern(void*, unsigned long, unsigned int) {}

// ---------------------------------------------------------------------------
// cFxCompactedObject

void* cFxCompactedObject::operator new(std::size_t size) noexcept
{
    return tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->allocateObject(size);
}

void cFxCompactedObject::operator delete(void* p) noexcept
{
    tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->free(p);
}
