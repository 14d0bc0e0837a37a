/*
 * Runs one region borrowed from a parent heap as a row of boundary-tagged blocks: a size word
 * whose bit 0 marks the block in use, the data, and a footer that repeats the size. Free blocks
 * keep two links, stored as offsets from mRegion, in their first data words and form one doubly
 * linked list sorted by size, smallest first. init makes a single free block over the aligned
 * span. alloc and allocAligned take the first block that fits and split off the rest, and free
 * merges a block with free neighbours on both sides before relinking it.
 */
#include "foundation/memory/heaps/dynamic_heap.h"

#include "foundation/debug/error.h"
#include "foundation/memory/heaps/heap_words_internal.h"

namespace
{
// Passed as the source name with every report this heap makes.
const char kDynamicSourceFile[] = "cFxMemoryHeapDynamic";
// The link value for no block; blockAt and offsetOf turn it into nullptr and back.
constexpr uint32_t kNoDynamicBlock = 0xFFFFFFFFu;
constexpr uint32_t kInUse = 1;
using Heap = cFxMemoryHeapDynamic;

using HeapWords::isAligned;
using HeapWords::loadWord;
using HeapWords::storeWord;

int blockSize(const signed char* block)
{
    // The two low bits are flags, so a size is read with them cleared.
    return static_cast<int>(loadWord(block) & ~3u);
}

bool inUse(const signed char* block)
{
    return (loadWord(block) & kInUse) != 0;
}

// Writes the size word and the footer.
void setBlock(signed char* block, int size, bool used)
{
    storeWord(block, static_cast<uint32_t>(size) | (used ? kInUse : 0));
    // The footer lies right after the data, where free finds it by reading the word just before
    // the next block.
    storeWord(block + Heap::kWordBytes + size, static_cast<uint32_t>(size));
}

signed char* nextBlock(signed char* block)
{
    // The next block's size word follows this block's footer.
    return block + blockSize(block) + Heap::kBlockHousekeeping;
}

signed char* prevLinkAt(signed char* block)
{
    // Only meaningful while the block is free, because the links overwrite the caller's first data
    // words.
    return block + Heap::kWordBytes;
}

signed char* nextLinkAt(signed char* block)
{
    return block + 2 * Heap::kWordBytes;
}

int64_t roundRequest(int size)
{
    // Computed in 64 bits so that a request near INT_MAX cannot overflow while rounding. For
    // example, with an alignment of 16, a request of 20 becomes 32.
    const int64_t n =
        (static_cast<int64_t>(size) + Heap::kDataAlignment - 1) & ~int64_t(Heap::kDataAlignment - 1);
    return n < Heap::kMinDataBytes ? Heap::kMinDataBytes : n;
}

} // namespace

cFxMemoryHeapDynamic::cFxMemoryHeapDynamic() : mRegion(nullptr), mRegionSize(0), mFreeList(nullptr)
{
    mInfo.mHeapKind = kHeapKind;
}

// The first block sits where its data falls on the alignment.
signed char* cFxMemoryHeapDynamic::blocksStart() const
{
    const uintptr_t data = reinterpret_cast<uintptr_t>(mRegion) + kWordBytes;
    // The outer mask makes the lead 0 when the data is already aligned. For example, data ending
    // in 0x4 with alignment 16 gives a lead of 12.
    const uintptr_t lead = (kDataAlignment - (data & (kDataAlignment - 1))) & (kDataAlignment - 1);
    return mRegion + lead;
}

// Blocks end where a whole number of data-aligned strides ends.
signed char* cFxMemoryHeapDynamic::blocksEnd() const
{
    signed char* start = blocksStart();
    const int64_t span = (mRegion + mRegionSize) - start;
    // The trailing bytes that do not fill a whole stride are never part of a block.
    return start + (span & ~int64_t(kDataAlignment - 1));
}

signed char* cFxMemoryHeapDynamic::blockAt(uint32_t offset) const
{
    return offset == kNoDynamicBlock ? nullptr : mRegion + offset;
}

uint32_t cFxMemoryHeapDynamic::offsetOf(const signed char* block) const
{
    return block == nullptr ? kNoDynamicBlock : static_cast<uint32_t>(block - mRegion);
}

bool cFxMemoryHeapDynamic::init(const char* name, cFxMemoryHeap* parent, int size)
{
    if (!initOnParent(kDynamicSourceFile, __LINE__, "SDynamic", name, parent))
        return false;
    // A region too small for one block would get a block of negative size.
    if (size < kMinRegionSize)
    {
        // Fields are reset so that a later shutdown or validate sees an empty heap.
        mRegion = nullptr;
        mRegionSize = 0;
        mFreeList = nullptr;
        return false;
    }
    void* region = parent->alloc(size);
    if (region == nullptr)
    {
        // The name is set only for the callbacks, so they can see which heap failed, and is
        // cleared again afterwards.
        mInfo.init(name, 0, nullptr);
        callOutOfMemoryCallbacks(parent, size);
        mInfo.init(nullptr, 0, nullptr);
        mRegion = nullptr;
        mRegionSize = 0;
        mFreeList = nullptr;
        return false;
    }
    adoptRegion(name, size, parent);
    mRegion = static_cast<signed char*>(region);
    mRegionSize = size;
    mFreeList = nullptr;
    signed char* first = blocksStart();
    // Data bytes of the single starting block; the leading pad, trailing pad, header and footer
    // are counted as housekeeping.
    const int whole = static_cast<int>(blocksEnd() - first) - kBlockHousekeeping;
    addHousekeepingBytes(size - whole);
    setBlock(first, whole, false);
    putOnFreeList(first);
    return true;
}

bool cFxMemoryHeapDynamic::shutdown()
{
    // The region is kept if the base shutdown refuses.
    if (!shutdownBase(true))
        return false;
    mInitialised = false;
    returnRegion(mRegion, mRegionSize);
    mRegion = nullptr;
    mRegionSize = 0;
    mFreeList = nullptr;
    return true;
}

// Before the first block that is strictly larger, so that blocks of equal
// size keep their order, newest last.
void cFxMemoryHeapDynamic::putOnFreeList(signed char* block)
{
    const int size = blockSize(block);
    // Rewrites the size word without flags, so the block reads as free.
    storeWord(block, static_cast<uint32_t>(size));
    signed char* before = mFreeList;
    signed char* after = nullptr;
    // Stops at the first strictly larger block. For example, inserting 48 into 32, 48, 64 lands
    // between the old 48 and 64.
    while (before != nullptr && blockSize(before) <= size)
    {
        after = before;
        before = blockAt(loadWord(nextLinkAt(before)));
    }
    storeWord(prevLinkAt(block), offsetOf(after));
    storeWord(nextLinkAt(block), offsetOf(before));
    if (after != nullptr)
        storeWord(nextLinkAt(after), offsetOf(block));
    else
        mFreeList = block;
    if (before != nullptr)
        storeWord(prevLinkAt(before), offsetOf(block));
}

void cFxMemoryHeapDynamic::unlinkFree(signed char* block)
{
    signed char* prev = blockAt(loadWord(prevLinkAt(block)));
    signed char* next = blockAt(loadWord(nextLinkAt(block)));
    // Unlinking the head moves mFreeList on. The block's own links are left as they were.
    if (prev != nullptr)
        storeWord(nextLinkAt(prev), offsetOf(next));
    else
        mFreeList = next;
    if (next != nullptr)
        storeWord(prevLinkAt(next), offsetOf(prev));
}

// Marks a block taken off the free list as in use for `size` data bytes,
// splitting off the rest when enough is left over, and counts it.
void cFxMemoryHeapDynamic::takeAndSplit(signed char* block, int size)
{
    const int whole = blockSize(block);
    // With too little spare, the whole block is handed out and its extra bytes count as allocated.
    if (whole - size >= kMinSplitSpare)
    {
        setBlock(block, size, true);
        signed char* rest = block + size + kBlockHousekeeping;
        // The rest loses one housekeeping's worth for its own size word and footer. For example,
        // with housekeeping 8, a 256-byte block taking 64 leaves 184.
        setBlock(rest, whole - size - kBlockHousekeeping, false);
        putOnFreeList(rest);
        addHousekeepingBytes(kBlockHousekeeping);
        addAllocBytes(size);
    }
    else
    {
        setBlock(block, whole, true);
        addAllocBytes(whole);
    }
}

void* cFxMemoryHeapDynamic::alloc(int size)
{
    if (!mInitialised || size <= 0)
        return nullptr;
    const int64_t n = roundRequest(size);
    signed char* block = mFreeList;
    // The list is sorted, so the first block that fits is also the smallest one that fits.
    while (block != nullptr && blockSize(block) < n)
        block = blockAt(loadWord(nextLinkAt(block)));
    if (block == nullptr)
    {
        // The callbacks get the caller's size, not the rounded one.
        callOutOfMemoryCallbacks(this, size);
        return nullptr;
    }
    unlinkFree(block);
    takeAndSplit(block, static_cast<int>(n));
    // Callers get the address just past the size word.
    return block + kWordBytes;
}

// Valid: inside the blocks, bit 1 of the size word clear, a plausible size
// and a footer that repeats it. Checked before anything is read past the
// size word, so a foreign pointer cannot make the heap read outside its
// region.
bool cFxMemoryHeapDynamic::isValidBlock(const signed char* block) const
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(blocksStart());
    const uintptr_t end = reinterpret_cast<uintptr_t>(blocksEnd());
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    if (at < start || at + kBlockHousekeeping + kMinDataBytes > end ||
        ((at - start) & (kDataAlignment - 1)) != 0)
        return false;
    const uint32_t word = loadWord(block);
    const uint32_t n = word & ~3u;
    // Sizes must be aligned and must fit before the end, so the footer read below stays inside the
    // blocks.
    if ((word & 2u) != 0 || n < kMinDataBytes || (n & (kDataAlignment - 1)) != 0 ||
        n > end - at - kBlockHousekeeping)
        return false;
    return loadWord(block + kWordBytes + n) == n;
}

void cFxMemoryHeapDynamic::free(void* p, int)
{
    if (!mInitialised || p == nullptr)
        return;
    signed char* block = static_cast<signed char*>(p) - kWordBytes;
    if (!isValidBlock(block))
    {
        reportInvalidPointer(kDynamicSourceFile, __LINE__, "Dynamic", "free", p);
        return;
    }
    // A block that is already free is ignored without a report.
    if (!inUse(block))
        return;
    int size = blockSize(block);
    removeAllocBytes(size);
    if (block != blocksStart())
    {
        // The previous block's footer gives its size, which is enough to find where it starts.
        const int prevSize = static_cast<int>(loadWord(block - kWordBytes));
        signed char* prev = block - prevSize - kBlockHousekeeping;
        if (!inUse(prev))
        {
            unlinkFree(prev);
            size += prevSize + kBlockHousekeeping;
            block = prev;
            // Merging two blocks into one frees one header and one footer.
            removeHousekeepingBytes(kBlockHousekeeping);
        }
    }
    signed char* next = block + size + kBlockHousekeeping;
    // The last block has no right neighbour, so the bound check guards the read.
    if (next < blocksEnd() && !inUse(next))
    {
        unlinkFree(next);
        size += blockSize(next) + kBlockHousekeeping;
        removeHousekeepingBytes(kBlockHousekeeping);
    }
    // The merged block is relinked by its new size.
    setBlock(block, size, false);
    putOnFreeList(block);
}

void cFxMemoryHeapDynamic::freeAligned(void* p, int size)
{
    // The lead of an aligned block is a separate free block, so its data block frees like any
    // other.
    free(p, size);
}

void* cFxMemoryHeapDynamic::realloc(void* p, int oldSize, int newSize)
{
    if (!mInitialised || p == nullptr)
        return nullptr;
    if (newSize <= 0)
    {
        free(p, oldSize);
        return nullptr;
    }
    const int64_t n = roundRequest(newSize);
    // A shrink or a growth within the rounded old size keeps the block, and its size, unchanged.
    if (n <= roundRequest(oldSize))
        return p;
    void* moved = alloc(static_cast<int>(n));
    // On failure the old block is left as it was.
    if (moved == nullptr)
        return nullptr;
    // The block's own size bounds the copy whatever the caller says it held.
    signed char* block = static_cast<signed char*>(p) - kWordBytes;
    const int held = isValidBlock(block) ? blockSize(block) : 0;
    cFxMemoryUtils::Copy(moved, p, oldSize < held ? oldSize : held);
    free(p, oldSize);
    return moved;
}

void* cFxMemoryHeapDynamic::allocAligned(int size, int alignment)
{
    if (!mInitialised || size <= 0)
        return nullptr;
    // Ordinary blocks already have data on kDataAlignment.
    if (alignment <= kDataAlignment)
        return alloc(size);
    const int64_t n = roundRequest(size);
    // The worst lead is one alignment step plus one data-aligned stride.
    const int64_t need = n + alignment + kDataAlignment;
    signed char* block = mFreeList;
    while (block != nullptr && blockSize(block) < need)
        block = blockAt(loadWord(nextLinkAt(block)));
    if (block == nullptr)
        return nullptr;
    unlinkFree(block);
    signed char* data = block + kWordBytes;
    if (!isAligned(data, alignment))
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(data);
        int lead = static_cast<int>(((at + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1)) - at);
        // The leading free block needs room for its own words and links.
        if (lead < kBlockHousekeeping + kMinDataBytes)
            lead += alignment;
        const int whole = blockSize(block);
        // The leading piece's stride is exactly `lead`. The remainder keeps whole − lead data
        // bytes, because the two pieces together span whole plus one housekeeping.
        setBlock(block, lead - kBlockHousekeeping, false);
        putOnFreeList(block);
        addHousekeepingBytes(kBlockHousekeeping);
        block += lead;
        setBlock(block, whole - lead, true);
    }
    takeAndSplit(block, static_cast<int>(n));
    return block + kWordBytes;
}

void* cFxMemoryHeapDynamic::reallocAligned(void* p, int oldSize, int newSize, int alignment)
{
    if (!mInitialised || p == nullptr)
        return nullptr;
    if (newSize <= 0)
    {
        free(p, oldSize);
        return nullptr;
    }
    const int64_t n = roundRequest(newSize);
    // Reuse also needs the existing data to satisfy the alignment; an alignment below 1 accepts
    // any address.
    if (n <= roundRequest(oldSize) && (alignment < 1 || isAligned(p, alignment)))
        return p;
    void* moved = allocAligned(static_cast<int>(n), alignment);
    if (moved == nullptr)
        return nullptr;
    signed char* block = static_cast<signed char*>(p) - kWordBytes;
    const int held = isValidBlock(block) ? blockSize(block) : 0;
    // Copies no more than the smallest of the old size, the new size and what the old block really
    // holds.
    int copy = oldSize < newSize ? oldSize : newSize;
    copy = copy < held ? copy : held;
    cFxMemoryUtils::Copy(moved, p, copy);
    free(p, oldSize);
    return moved;
}

bool cFxMemoryHeapDynamic::validate() const
{
    if (!mInitialised)
        return false;
    signed char* const end = blocksEnd();
    signed char* cursor = blocksStart();
    while (cursor + kBlockHousekeeping <= end)
    {
        const uint32_t word = loadWord(cursor);
        // A size of zero would loop forever; breaking early leaves the cursor short of end, so the
        // walk fails.
        if (word == 0 || word == 1)
            break;
        if (!HeapWords::isWholeBlock(cursor, end, word))
            return false;
        const int64_t n = word & ~3u;
        cursor += n + kBlockHousekeeping;
    }
    // Sizes are valid only if the walk lands exactly on the end.
    return cursor == end;
}

void cFxMemoryHeapDynamic::forAllAllocated(tAllocatedBlockFunction fn, void* context)
{
    // Qualified: a locking wrapper must not take its lock again from inside.
    if (!mInitialised || !cFxMemoryHeapDynamic::validate())
        return;
    signed char* const end = blocksEnd();
    for (signed char* cursor = blocksStart(); cursor < end; cursor = nextBlock(cursor))
    {
        const uint32_t word = loadWord(cursor);
        if (word == 0 || word == 1)
            break;
        if ((word & kInUse) != 0)
            fn(cursor + kWordBytes, blockSize(cursor), context);
    }
}
