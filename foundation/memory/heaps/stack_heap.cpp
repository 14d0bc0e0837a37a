/*
 * Runs a double-ended stack in one region: bottom blocks grow up from mRegion to mBottom, top
 * blocks grow down from regionEnd() to mTop, and the gap between is free. Each block has a size
 * word and a footer holding its size, so either end can be walked and freed holes reclaimed by
 * reading neighbours, with fill words stepped over one at a time. mLastBottom lets a bottom free
 * reclaim without a walk; mark and restoreToMark cut the bottom end back wholesale; validate
 * re-walks both ends against the used count. Frees do nothing under free policies 0 to 2.
 */
#include "foundation/memory/heaps/stack_heap.h"

#include "foundation/debug/error.h"
#include "foundation/memory/heaps/heap_error_internal.h"
#include "foundation/memory/heaps/heap_words_internal.h"

namespace
{
const char kStackSourceFile[] = "cFxMemoryHeapStack";

using HeapWords::isAligned;
using HeapWords::loadWord;
using HeapWords::storeWord;

// `bytes` is a whole number of words here; every word gets kFillWord so the walks can tell padding
// from a size word.
void fillWords(signed char* at, int bytes)
{
    for (int i = 0; i < bytes; i += cFxMemoryHeapStack::kWordBytes)
        storeWord(at + i, cFxMemoryHeapStack::kFillWord);
}

// Rounds up in 64 bits so a size near INT_MAX cannot wrap: 13 gives 16, 16 stays 16.
int64_t roundToData(int size)
{
    const int64_t mask = cFxMemoryHeapStack::kDataAlignment - 1;
    return (static_cast<int64_t>(size) + mask) & ~mask;
}

// Data size of a valid block.
int blockSize(const signed char* block)
{
    // The low two bits are flags (bit 0 in use, bit 1 always clear in a valid block); data sizes
    // are multiples of 8, so masking loses no size bits.
    return static_cast<int>(loadWord(block) & ~3u);
}

bool inUse(const signed char* block)
{
    return (loadWord(block) & 1u) != 0;
}
} // namespace

cFxMemoryHeapStack::cFxMemoryHeapStack()
    : mRegion(nullptr), mRegionSize(0), mBottom(nullptr), mLastBottom(nullptr), mTop(nullptr), mTopBytes(0),
      mFreePolicy(eFreePolicyIgnoreFrees), mShutdownPolicy(eShutdownPolicyDefault)
{
    mInfo.mHeapKind = kHeapKind;
}

bool cFxMemoryHeapStack::init(const char* name, cFxMemoryHeap* parent, int size, eFreePolicy freePolicy,
                              eShutdownPolicy shutdownPolicy)
{
    // Policies are stored before the size check, so they are kept even when the region cannot be
    // had; a size of zero or less, or a parent that cannot supply it, leaves the region cleared
    // and returns false.
    if (!initOnParent(kStackSourceFile, __LINE__, "Stack", name, parent))
        return false;
    mFreePolicy = freePolicy;
    mShutdownPolicy = shutdownPolicy;
    if (size <= 0)
    {
        clearRegion();
        return false;
    }
    void* region = parent->alloc(size);
    if (region == nullptr)
    {
        fxReportHeapError(kStackSourceFile, __LINE__, kFxErrorMemoryAllocationFailed,
                          "Failed to allocate %d bytes from heap '%s' whilst creating sub-heap '%s'", size,
                          parent->getName(), name);
        clearRegion();
        return false;
    }
    return setUp(name, region, size, parent);
}

bool cFxMemoryHeapStack::init(const char* name, void* region, int size, eFreePolicy freePolicy,
                              eShutdownPolicy shutdownPolicy)
{
    if (!initBase(true))
        return false;
    mFreePolicy = freePolicy;
    mShutdownPolicy = shutdownPolicy;
    return setUp(name, region, size, nullptr);
}

// Both ends start empty: mBottom at the region's start, mTop at its word-rounded end, and no last
// bottom block.
bool cFxMemoryHeapStack::setUp(const char* name, void* region, int size, cFxMemoryHeap* parent)
{
    adoptRegion(name, size, parent);
    mRegion = static_cast<signed char*>(region);
    mRegionSize = size;
    mBottom = mRegion;
    mLastBottom = nullptr;
    mTop = regionEnd();
    mTopBytes = 0;
    return true;
}

void cFxMemoryHeapStack::clearRegion()
{
    mRegion = nullptr;
    mRegionSize = 0;
    mBottom = nullptr;
    mLastBottom = nullptr;
    mTop = nullptr;
    mTopBytes = 0;
}

// The top end works in whole words; a region size that is not a multiple of
// a word leaves its last bytes unused.
signed char* cFxMemoryHeapStack::regionEnd() const
{
    // A region of 103 bytes gives an end 100 bytes in.
    return mRegion + (mRegionSize & ~(kWordBytes - 1));
}

bool cFxMemoryHeapStack::shutdown()
{
    if (!shutdownBase(true))
        return false;
    mInitialised = false;
    // Pointer and size are handed to returnRegion before clearRegion wipes them.
    returnRegion(mRegion, mRegionSize);
    clearRegion();
    return true;
}

void* cFxMemoryHeapStack::alloc(int size)
{
    return allocBlock(size, false, kDataAlignment);
}

void* cFxMemoryHeapStack::alloc(int size, bool top)
{
    return allocBlock(size, top, kDataAlignment);
}

void* cFxMemoryHeapStack::allocAligned(int size, int alignment)
{
    // Alignments below 8 become 8, as every block's data already starts on 8.
    return allocBlock(size, false, alignment > kDataAlignment ? alignment : kDataAlignment);
}

// Fill words go in first where needed (below a bottom block, above a top
// block) so that the data lands on `alignment`; nothing is written when the
// block does not fit.
void* cFxMemoryHeapStack::allocBlock(int size, bool top, int alignment)
{
    if (!mInitialised || size <= 0)
        return nullptr;
    // n is the rounded data size; room is every free byte between the two ends.
    const int64_t n = roundToData(size);
    const int64_t room = mTop - mBottom;
    int64_t fill = 0;
    if (top)
    {
        // Top data would start at mTop - fill - n - 4. With mTop at 0x1000, n 16 and alignment 16:
        // 0xFEC, 0xFE8, 0xFE4 fail, so fill ends at 12 with data at 0xFE0. The loop stops at
        // `room`, and then the fit check fails.
        while (fill < room && !isAligned(mTop - fill - n - kWordBytes, alignment))
            fill += kWordBytes;
    }
    else
    {
        // Bottom data starts one word above mBottom + fill: mBottom at 0x100 with alignment 8 puts
        // data at 0x104, so one fill word moves it to 0x108.
        while (fill < room && !isAligned(mBottom + fill + kWordBytes, alignment))
            fill += kWordBytes;
    }
    if (n + kBlockHousekeeping + fill > room)
    {
        fxReportHeapError(kStackSourceFile, __LINE__, kFxErrorMemoryAllocationFailed,
                          "Stack heap '%s' out of memory : cannot allocate %d bytes", mInfo.mName, size);
        callOutOfMemoryCallbacks(this, size);
        return nullptr;
    }
    signed char* block;
    if (top)
    {
        // Fill sits just below the old mTop, above the new block, where releaseTopBlocks skips it
        // once the block is freed.
        fillWords(mTop - fill, static_cast<int>(fill));
        block = mTop - fill - n - kBlockHousekeeping;
        mTop = block;
        mTopBytes += static_cast<int>(n + kBlockHousekeeping + fill);
    }
    else
    {
        fillWords(mBottom, static_cast<int>(fill));
        block = mBottom + fill;
        // The new block is now the highest bottom block, the one free and resizeInPlace compare
        // against.
        mLastBottom = block;
        mBottom = block + n + kBlockHousekeeping;
    }
    // Bit 0 marks the size word in use; the footer holds the bare size so the word below any
    // bottom end locates the block beneath it.
    storeWord(block, static_cast<uint32_t>(n) | 1u);
    storeWord(block + kWordBytes + n, static_cast<uint32_t>(n));
    // Size word, footer and fill count as housekeeping; only n counts as allocated.
    addHousekeepingBytes(static_cast<int>(kBlockHousekeeping + fill));
    addAllocBytes(static_cast<int>(n));
    return block + kWordBytes;
}

// A block is valid when it lies in the region, bit 1 of its size word is clear
// and its footer repeats its size.
bool cFxMemoryHeapStack::isValidBlock(const signed char* block) const
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(mRegion);
    const uintptr_t end = reinterpret_cast<uintptr_t>(regionEnd());
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    // Rejects addresses outside the region, too close to its end for the two words, or not on a
    // word.
    if (at < start || at + kBlockHousekeeping > end || (at & (kWordBytes - 1)) != 0)
        return false;
    const uint32_t word = loadWord(block);
    const uint32_t n = word & ~3u;
    // The size is checked against the space left before the footer is read, so a damaged size
    // cannot lead the read outside the region.
    if ((word & 2u) != 0 || n > end - at - kBlockHousekeeping)
        return false;
    return loadWord(block + kWordBytes + n) == n;
}

void cFxMemoryHeapStack::free(void* p, int size)
{
    free(p, size, false);
}

void cFxMemoryHeapStack::freeAligned(void* p, int size)
{
    free(p, size, false);
}

void cFxMemoryHeapStack::free(void* p, int, bool top)
{
    // Under policies 0 to 2, blocks go back only through restoreToMark or shutdown.
    if ((mFreePolicy >= 0 && mFreePolicy <= 2) || !mInitialised || p == nullptr)
        return;
    signed char* data = static_cast<signed char*>(p);
    const uintptr_t at = reinterpret_cast<uintptr_t>(data);
    // An address at or above mBottom is not among the bottom blocks and is ignored without a
    // report.
    if (!top && at >= reinterpret_cast<uintptr_t>(mBottom))
        return;
    // A top free of an address outside the top end would corrupt its count.
    if (top && (at < reinterpret_cast<uintptr_t>(mTop) || at >= reinterpret_cast<uintptr_t>(regionEnd())))
        return;
    signed char* block = data - kWordBytes;
    if (!isValidBlock(block))
    {
        reportInvalidPointer(kStackSourceFile, __LINE__, "Stack", "free", p);
        return;
    }
    // A second free of the same block finds bit 0 clear and changes nothing.
    if (!inUse(block))
        return;
    const int n = blockSize(block);
    // The size word stays, without bit 0, so walks can still step over the hole.
    storeWord(block, static_cast<uint32_t>(n));
    removeAllocBytes(n);
    if (top)
    {
        // Only the data leaves mTopBytes here; housekeeping and fill leave when releaseTopBlocks
        // passes the block.
        mTopBytes -= n;
        if (block == mTop)
            releaseTopBlocks();
    }
    else if (block == mLastBottom)
    {
        releaseBottomBlocks();
    }
}

// Moves the top end past every free block at it and the fill words above.
void cFxMemoryHeapStack::releaseTopBlocks()
{
    signed char* const end = regionEnd();
    while (mTop < end && !inUse(mTop))
    {
        // Fill words directly above a top block's footer were placed for that block's alignment
        // and go with it.
        signed char* next = mTop + blockSize(mTop) + kBlockHousekeeping;
        int fill = 0;
        while (next < end && loadWord(next) == kFillWord)
        {
            next += kWordBytes;
            fill += kWordBytes;
        }
        // The data was already removed in free; here only housekeeping and fill leave the counts.
        removeHousekeepingBytes(kBlockHousekeeping + fill);
        mTopBytes -= kBlockHousekeeping + fill;
        mTop = next;
    }
}

// Moves the bottom end down past every free block at it and the fill words
// below.
void cFxMemoryHeapStack::releaseBottomBlocks()
{
    while (mLastBottom != nullptr && !inUse(mLastBottom))
    {
        mBottom = mLastBottom;
        removeHousekeepingBytes(kBlockHousekeeping);
        while (mBottom > mRegion && loadWord(mBottom - kWordBytes) == kFillWord)
        {
            mBottom -= kWordBytes;
            removeHousekeepingBytes(kWordBytes);
        }
        if (mBottom == mRegion)
        {
            mLastBottom = nullptr;
        }
        else
        {
            // The word below the bottom end is the footer of the next block down, whose size gives
            // that block's start.
            const int below = static_cast<int>(loadWord(mBottom - kWordBytes));
            mLastBottom = mBottom - below - kBlockHousekeeping;
        }
    }
}

void* cFxMemoryHeapStack::realloc(void* p, int oldSize, int newSize)
{
    return reallocBlock(p, oldSize, newSize, 0);
}

void* cFxMemoryHeapStack::reallocAligned(void* p, int oldSize, int newSize, int alignment)
{
    return reallocBlock(p, oldSize, newSize, alignment > kDataAlignment ? alignment : kDataAlignment);
}

// `alignment` 0 for a plain reallocation. An aligned one that resizes in place
// moves the data up to the alignment inside the block and turns the block's
// old start into fill words.
void* cFxMemoryHeapStack::reallocBlock(void* p, int oldSize, int newSize, int alignment)
{
    if (!mInitialised || p == nullptr)
        return nullptr;
    if (newSize <= 0)
    {
        // A size of zero or less frees the block as a bottom block and returns null.
        free(p, oldSize, false);
        return nullptr;
    }
    signed char* data = static_cast<signed char*>(p);
    signed char* block = data - kWordBytes;
    if (!isValidBlock(block) || !inUse(block))
    {
        reportInvalidPointer(kStackSourceFile, __LINE__, "Stack", "realloc", p);
        return nullptr;
    }
    const int64_t n = roundToData(newSize);
    int distance = 0;
    // distance is how far the data must move up to reach the alignment: data at 0x108 with
    // alignment 16 gives 8.
    if (alignment != 0 && !isAligned(data, alignment))
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(data);
        distance = static_cast<int>(((at + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1)) - at);
    }
    // The in-place size includes the distance so the block still holds n bytes after the data
    // moves up.
    if (n + distance <= INT32_MAX && resizeInPlace(block, static_cast<int>(n + distance)))
    {
        if (distance == 0)
            return data;
        const bool wasLast = block == mLastBottom;
        // Source and destination overlap whenever distance is less than n.
        cFxMemoryUtils::Copy(data + distance, data, static_cast<int>(n));
        fillWords(block, distance);
        block += distance;
        storeWord(block, static_cast<uint32_t>(n) | 1u);
        storeWord(block + kWordBytes + n, static_cast<uint32_t>(n));
        // resizeInPlace counted n + distance as allocated; the skipped bytes now move to
        // housekeeping, leaving n counted (n 32, distance 8: 40 counted, then 8 moved).
        removeAllocBytes(distance);
        addHousekeepingBytes(distance);
        if (wasLast)
        {
            mLastBottom = block;
            mBottom = block + n + kBlockHousekeeping;
        }
        return block + kWordBytes;
    }
    // When the block cannot be resized in place, the data goes to a fresh bottom block; if none
    // can be had, null comes back and the old block is left as it was.
    void* moved = alignment != 0 ? allocAligned(newSize, alignment) : alloc(newSize);
    if (moved == nullptr)
        return nullptr;
    // The block's own size bounds the copy whatever the caller says it held.
    const int held = blockSize(block);
    // held 16, oldSize 24, n 8: 8 bytes are copied.
    const int copy = oldSize < held ? oldSize : held;
    cFxMemoryUtils::Copy(moved, data, copy < n ? copy : static_cast<int>(n));
    free(p, oldSize, false);
    return moved;
}

// Gives `block` a data size of `size` (a multiple of the data alignment)
// without moving it. Only the last bottom block can grow; a shrunk block that
// is not the last keeps its old tail as fill words until the blocks above it
// go. A block that cannot grow here is simply moved by the caller, whose
// allocation reports a real shortage.
bool cFxMemoryHeapStack::resizeInPlace(signed char* block, int size)
{
    const int current = blockSize(block);
    if (block == mLastBottom)
    {
        // The last bottom block may grow only into the gap up to mTop: current 16 and size 48 need
        // 32 free bytes there.
        if (size >= current && size - current > mTop - mBottom)
            return false;
        if (size >= current)
            addAllocBytes(size - current);
        else
            removeAllocBytes(current - size);
        storeWord(block, static_cast<uint32_t>(size) | 1u);
        storeWord(block + kWordBytes + size, static_cast<uint32_t>(size));
        // mBottom follows the new end, so a shrunk tail goes back to the free gap at once.
        mBottom = block + size + kBlockHousekeeping;
        return true;
    }
    if (size > current)
        return false;
    if (size < current)
    {
        storeWord(block, static_cast<uint32_t>(size) | 1u);
        storeWord(block + kWordBytes + size, static_cast<uint32_t>(size));
        // The tail beyond the new footer becomes fill words, which the walks step over one word at
        // a time.
        fillWords(block + kBlockHousekeeping + size, current - size);
        removeAllocBytes(current - size);
        addHousekeepingBytes(current - size);
    }
    return true;
}

int cFxMemoryHeapStack::mark() const
{
    return mInitialised ? static_cast<int>(mBottom - mRegion) : 0;
}

bool cFxMemoryHeapStack::restoreToMark(int mark)
{
    // Bytes above the bottom end are already free, so a mark there cannot be restored.
    if (!mInitialised || mark < 0 || mark > mBottom - mRegion)
        return false;
    signed char* const target = mRegion + mark;
    if (target == mBottom)
        return true;
    // The surviving bottom blocks are walked from the start to rebuild mLastBottom and the used
    // count. If the mark falls inside a block, the walk fails and nothing changes.
    signed char* cursor = mRegion;
    signed char* last = nullptr;
    int used = 0;
    while (cursor < target)
    {
        const uint32_t word = loadWord(cursor);
        if (word == kFillWord)
        {
            used += kWordBytes;
            cursor += kWordBytes;
            continue;
        }
        const int n = static_cast<int>(word & ~3u);
        if ((word & 2u) != 0 || n + kBlockHousekeeping > target - cursor ||
            loadWord(cursor + kWordBytes + n) != static_cast<uint32_t>(n))
            return false;
        // Free holes among the survivors still count their size word and footer.
        used += kBlockHousekeeping + ((word & 1u) != 0 ? n : 0);
        last = cursor;
        cursor += n + kBlockHousekeeping;
    }
    mBottom = target;
    mLastBottom = last;
    // Used and free bytes are set outright from the top end's bytes plus what the walk found.
    mInfo.mUsedBytes = mTopBytes + used;
    mInfo.mFreeBytes = mRegionSize - mInfo.mUsedBytes;
    return true;
}

bool cFxMemoryHeapStack::validate() const
{
    if (!mInitialised)
        return false;
    int64_t total = 0;
    // Walks one end's blocks from `cursor`; false when a block is damaged or
    // the walk does not end exactly at `end`.
    auto walk = [&total](const signed char* cursor, const signed char* end)
    {
        while (cursor < end)
        {
            const uint32_t word = loadWord(cursor);
            if (word == kFillWord)
            {
                total += kWordBytes;
                cursor += kWordBytes;
                continue;
            }
            // A word of 0 or 1 stops the walk short of `end`, so that end fails.
            if (word == 0 || word == 1)
                break;
            if (!HeapWords::isWholeBlock(cursor, end, word))
                return false;
            const int64_t n = word & ~3u;
            total += kBlockHousekeeping + ((word & 1u) != 0 ? n : 0);
            cursor += n + kBlockHousekeeping;
        }
        return cursor == end;
    };
    // Both ends add to one total, which must equal the used count; used plus free must equal
    // mRegionSize, not the word-rounded end.
    if (!walk(mRegion, mBottom) || !walk(mTop, regionEnd()))
        return false;
    return total == mInfo.mUsedBytes && mInfo.mUsedBytes + mInfo.mFreeBytes == mRegionSize;
}

void cFxMemoryHeapStack::forAllAllocated(tAllocatedBlockFunction fn, void* context)
{
    // Qualified: a locking wrapper must not take its lock again from inside.
    if (!mInitialised || !cFxMemoryHeapStack::validate())
        return;
    // Only the bottom end is walked, and free holes are stepped over without a call.
    signed char* cursor = mRegion;
    while (cursor < mBottom)
    {
        const uint32_t word = loadWord(cursor);
        if (word == kFillWord)
        {
            cursor += kWordBytes;
            continue;
        }
        if (word == 0 || word == 1)
            break;
        const int n = static_cast<int>(word & ~3u);
        if ((word & 1u) != 0)
            fn(cursor + kWordBytes, n, context);
        cursor += n + kBlockHousekeeping;
    }
}

bool cFxMemoryHeapStack::isInAllocatedRange(void* p, int size)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    // Compares against the bottom end alone, so an address among the top blocks gives false.
    return at >= reinterpret_cast<uintptr_t>(mRegion) &&
           at + static_cast<uintptr_t>(size) <= reinterpret_cast<uintptr_t>(mBottom);
}

bool cFxMemoryHeapStack::isStackHeap()
{
    return true;
}
