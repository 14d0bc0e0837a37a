// The binned allocator behind cFxMemoryHeapBinned.
//
// Chunk layout (offsets from the chunk):
//   +0  previous chunk's size; valid only while that chunk is free
//   +4  this chunk's size | flags
//   +8  data (a chunk in use also owns the next chunk's first word)
// A free chunk keeps its list links in its first data words (+8 next,
// +12 previous) and its size again in the next chunk's first word.
//
// Bins: chunks below 1,024 bytes go to a bin per exact size; larger ones to
// logarithmic bins kept sorted by size, so the first fitting chunk of a bin is
// its best fit. Small frees go to fast bins first,
// unmerged, and are merged in bulk by consolidate. The top chunk borders the
// break; it grows by bumping the break inside the region and shrinks back
// when a large free leaves it well above the trim threshold.
#include "foundation/memory/heaps/binned_heap_internal.h"

#include <cerrno>
#include <cstring>

sBinnedState* pMallocState = nullptr;

namespace
{

constexpr uint32_t kSmallBinLimit = 1024;
constexpr uint32_t kFastSpacing = 16;
// Large bins below 2^13 bytes are sixteen per power of two, larger ones two.
// A sorted bin is walked size by size, one dependent read each, and chunks of
// a few kilobytes are the common large ones: narrow bins keep their walks to
// a step or two. Which chunk a request gets does not depend on the bins.
constexpr int kFineBinLog2Limit = 13;

uint32_t requestToChunkSize(size_t request)
{
    return bhRequestToChunkSize(request);
}

int binIndex(uint32_t size)
{
    if (size < kSmallBinLimit)
    {
        return static_cast<int>(size >> 4);
    }
    const int log2 = 31 - __builtin_clz(size); // 10 and up
    if (log2 < kFineBinLog2Limit)
    {
        return 64 + (log2 - 10) * 16 + static_cast<int>((size >> (log2 - 4)) & 15);
    }
    const int index = 112 + (log2 - kFineBinLog2Limit) * 2 + static_cast<int>((size >> (log2 - 1)) & 1);
    return index < kBhBinCount ? index : kBhBinCount - 1;
}

int fastIndex(uint32_t size)
{
    return static_cast<int>(size / kFastSpacing) - 1;
}

// One region seen through its state. Words are read and written with memcpy:
// they share memory with whatever the callers stored in their blocks.
class cArena
{
public:
    explicit cArena(sBinnedState& state) : mState(state), mBase(reinterpret_cast<unsigned char*>(&state)) {}

    sBinnedRegionHeader& header() { return reinterpret_cast<sBinnedRegionHeader&>(mState); }

    uint32_t load(uint32_t offset) const
    {
        uint32_t value;
        std::memcpy(&value, mBase + offset, sizeof value);
        return value;
    }
    void store(uint32_t offset, uint32_t value) { std::memcpy(mBase + offset, &value, sizeof value); }

    uint32_t prevSize(uint32_t c) const { return load(c); }
    void setPrevSize(uint32_t c, uint32_t size) { store(c, size); }
    uint32_t sizeWord(uint32_t c) const { return load(c + 4); }
    void setSizeWord(uint32_t c, uint32_t word) { store(c + 4, word); }
    uint32_t size(uint32_t c) const { return sizeWord(c) & ~kBhFlagMask; }
    bool prevInUse(uint32_t c) const { return (sizeWord(c) & kBhPrevInUse) != 0; }
    // For chunks in use: sets the size, keeps the previous-in-use bit.
    void setSizeKeepPrev(uint32_t c, uint32_t size) { setSizeWord(c, size | (sizeWord(c) & kBhPrevInUse)); }
    void setPrevInUse(uint32_t c) { setSizeWord(c, sizeWord(c) | kBhPrevInUse); }
    void clearPrevInUse(uint32_t c) { setSizeWord(c, sizeWord(c) & ~kBhPrevInUse); }

    uint32_t nextLink(uint32_t c) const { return load(c + 8); }
    uint32_t prevLink(uint32_t c) const { return load(c + 12); }
    void setNextLink(uint32_t c, uint32_t link) { store(c + 8, link); }
    void setPrevLink(uint32_t c, uint32_t link) { store(c + 12, link); }

    void* data(uint32_t c) { return mBase + c + kBhChunkHeaderBytes; }
    uint32_t chunkOf(const void* p) const
    {
        return static_cast<uint32_t>(static_cast<const unsigned char*>(p) - mBase) - kBhChunkHeaderBytes;
    }

    // --- Bins -----------------------------------------------------------------

    uint32_t& binFirst(int bin) { return mState.mBins[2 * bin]; }
    uint32_t& binLast(int bin) { return mState.mBins[2 * bin + 1]; }
    void markBin(int bin) { mState.mBinMap[bin >> 5] |= 1u << (bin & 31); }
    void unmarkBin(int bin) { mState.mBinMap[bin >> 5] &= ~(1u << (bin & 31)); }

    // The lowest non-empty bin at or above `from`, or kBhBinCount.
    int nonEmptyBinFrom(int from) const
    {
        for (int word = from >> 5; word < kBhBinMapWords; ++word)
        {
            uint32_t bits = mState.mBinMap[word];
            if (word == from >> 5)
            {
                bits &= ~0u << (from & 31);
            }
            if (bits != 0)
            {
                return word * 32 + __builtin_ctz(bits);
            }
        }
        return kBhBinCount;
    }

    // Large bins (kSmallBinLimit and up) are sorted by size, newest first
    // among equals. The first chunk of each size in a large bin, its size
    // head, also links to the heads of the next larger size (+16; 0 after
    // the largest) and the next smaller size (+20; the first head links to
    // the last), so that a walk to a size passes each size once rather than
    // each chunk of the bin, from whichever end of the bin is nearer. A chunk
    // is a size head when the chunk before it in the bin is smaller or there
    // is none.
    uint32_t nextSizeHead(uint32_t c) const { return load(c + 16); }
    uint32_t prevSizeHead(uint32_t c) const { return load(c + 20); }
    void setNextSizeHead(uint32_t c, uint32_t head) { store(c + 16, head); }
    void setPrevSizeHead(uint32_t c, uint32_t head) { store(c + 20, head); }

    // The size head of the smallest size of at least `size` in a large bin,
    // or 0; `smaller` gets the head of the size below it (0 when none).
    uint32_t sizeHeadFrom(int bin, uint32_t size, uint32_t& smaller)
    {
        smaller = 0;
        const uint32_t first = binFirst(bin);
        if (first == 0)
        {
            return 0;
        }
        const uint32_t last = prevSizeHead(first);
        const uint32_t lastSize = this->size(last);
        if (lastSize < size)
        {
            smaller = last;
            return 0;
        }
        const uint32_t firstSize = this->size(first);
        if (firstSize >= size)
        {
            return first;
        }
        if (size - firstSize <= lastSize - size)
        {
            uint32_t head = first;
            while (this->size(head) < size)
            {
                smaller = head;
                head = nextSizeHead(head);
            }
            return head;
        }
        uint32_t head = last;
        for (;;)
        {
            const uint32_t below = prevSizeHead(head);
            if (this->size(below) < size)
            {
                smaller = below;
                return head;
            }
            head = below;
        }
    }

    // Puts chunk `to` in the place of size head `from` (still in its bin).
    void replaceSizeHead(int bin, uint32_t from, uint32_t to)
    {
        const uint32_t larger = nextSizeHead(from);
        const uint32_t smaller = prevSizeHead(from);
        const uint32_t first = binFirst(bin);
        if (smaller == from) // the bin's only size
        {
            setNextSizeHead(to, 0);
            setPrevSizeHead(to, to);
            return;
        }
        setNextSizeHead(to, larger);
        setPrevSizeHead(to, smaller);
        if (larger != 0)
        {
            setPrevSizeHead(larger, to);
        }
        else
        {
            setPrevSizeHead(first, to);
        }
        if (from != first)
        {
            setNextSizeHead(smaller, to);
        }
    }

    // Adds chunk c as the head of a new size between heads `smaller` and
    // `larger` (either 0 at an end) of its bin, before c is linked in.
    void addSizeHead(int bin, uint32_t c, uint32_t smaller, uint32_t larger)
    {
        const uint32_t first = binFirst(bin);
        setNextSizeHead(c, larger);
        if (first == 0)
        {
            setPrevSizeHead(c, c);
            return;
        }
        if (smaller == 0) // the new first head
        {
            setPrevSizeHead(c, prevSizeHead(larger));
            setPrevSizeHead(larger, c);
            return;
        }
        setPrevSizeHead(c, smaller);
        setNextSizeHead(smaller, c);
        setPrevSizeHead(larger != 0 ? larger : first, c);
    }

    // Takes size head c, the last chunk of its size, out of the heads of its
    // bin, before c is unlinked.
    void removeSizeHead(int bin, uint32_t c)
    {
        const uint32_t larger = nextSizeHead(c);
        const uint32_t smaller = prevSizeHead(c);
        const uint32_t first = binFirst(bin);
        if (c == first)
        {
            if (larger != 0)
            {
                setPrevSizeHead(larger, smaller);
            }
            return;
        }
        setNextSizeHead(smaller, larger);
        setPrevSizeHead(larger != 0 ? larger : first, smaller);
    }

    // Links a free chunk (size word and footer already written) into its bin.
    void insertChunk(uint32_t c, uint32_t size)
    {
        const int bin = binIndex(size);
        // Small bins hold one size and take the newest chunk first, which is the
        // one most likely still in the cache; large bins stay sorted by size.
        uint32_t before = binFirst(bin); // the chunk to insert in front of; 0 appends
        uint32_t after = 0;              // the chunk to insert behind; a small bin's front has none
        if (size >= kSmallBinLimit)
        {
            uint32_t smaller = 0;
            before = sizeHeadFrom(bin, size, smaller);
            if (before != 0 && this->size(before) == size)
            {
                replaceSizeHead(bin, before, c);
            }
            else
            {
                addSizeHead(bin, c, smaller, before);
            }
            after = before != 0 ? prevLink(before) : binLast(bin);
        }
        setNextLink(c, before);
        setPrevLink(c, after);
        if (before != 0)
        {
            setPrevLink(before, c);
        }
        else
        {
            binLast(bin) = c;
        }
        if (after != 0)
        {
            setNextLink(after, c);
        }
        else
        {
            binFirst(bin) = c;
        }
        markBin(bin);
    }

    void unlinkChunk(uint32_t c)
    {
        const uint32_t size = this->size(c);
        const int bin = binIndex(size);
        const uint32_t next = nextLink(c);
        const uint32_t prev = prevLink(c);
        if (size >= kSmallBinLimit && (prev == 0 || this->size(prev) != size))
        {
            // A size head: the next chunk of its size takes its place, or the
            // size leaves the list of heads.
            if (next != 0 && this->size(next) == size)
            {
                replaceSizeHead(bin, c, next);
            }
            else
            {
                removeSizeHead(bin, c);
            }
        }
        if (prev != 0)
        {
            setNextLink(prev, next);
        }
        else
        {
            binFirst(bin) = next;
        }
        if (next != 0)
        {
            setPrevLink(next, prev);
        }
        else
        {
            binLast(bin) = prev;
        }
        if (binFirst(bin) == 0)
        {
            unmarkBin(bin);
        }
    }

    // The smallest binned chunk of at least `size` bytes (newest among equals).
    uint32_t findFit(uint32_t size)
    {
        const int bin = binIndex(size);
        if (size >= kSmallBinLimit)
        {
            uint32_t smaller = 0;
            if (const uint32_t head = sizeHeadFrom(bin, size, smaller))
            {
                return head;
            }
        }
        else if (binFirst(bin) != 0)
        {
            return binFirst(bin); // a small bin holds exactly one size
        }
        const int larger = nonEmptyBinFrom(bin + 1);
        return larger < kBhBinCount ? binFirst(larger) : 0;
    }

    // --- Growth -----------------------------------------------------------------

    // The region's MORECORE: moves the break by `delta` and gives the old break.
    bool moreCore(int64_t delta, uint32_t& oldBreak)
    {
        sBinnedRegionHeader& h = header();
        if (delta > 0 && h.mRemaining < delta)
        {
            return false;
        }
        if (delta == 0 && h.mRemaining < 0)
        {
            return false;
        }
        oldBreak = h.mBreak;
        h.mBreak = static_cast<uint32_t>(h.mBreak + delta);
        h.mRemaining = static_cast<int32_t>(h.mRemaining - delta);
        return true;
    }

    void countGrowth(int64_t delta)
    {
        mState.mSbrkedBytes = static_cast<uint32_t>(mState.mSbrkedBytes + delta);
        if (mState.mSbrkedBytes > mState.mMaxSbrkedBytes)
        {
            mState.mMaxSbrkedBytes = mState.mSbrkedBytes;
        }
        const uint32_t total = mState.mSbrkedBytes + mState.mMappedBytes;
        if (total > mState.mMaxTotalBytes)
        {
            mState.mMaxTotalBytes = total;
        }
    }

    uint64_t roundToPage(uint64_t bytes) const
    {
        const uint64_t page = mState.mPageSize;
        return (bytes + page - 1) & ~(page - 1);
    }

    // Makes the top chunk at least `minTop` bytes by bumping the break.
    bool growTop(uint64_t minTop)
    {
        uint32_t oldBreak = 0;
        if (mState.mTop != 0)
        {
            const uint32_t topSize = size(mState.mTop);
            const uint64_t need = roundToPage(minTop + mState.mTopPad - topSize);
            if (need > INT32_MAX || !moreCore(static_cast<int64_t>(need), oldBreak))
            {
                return false;
            }
            setSizeKeepPrev(mState.mTop, static_cast<uint32_t>(topSize + need));
            countGrowth(static_cast<int64_t>(need));
            return true;
        }
        // First growth: place the top chunk so that data addresses fall on the
        // alignment, whatever the region's own alignment.
        const uintptr_t firstData =
            reinterpret_cast<uintptr_t>(mBase) + header().mBreak + kBhChunkHeaderBytes;
        const uint32_t lead = static_cast<uint32_t>(-firstData & (kBhAlignment - 1));
        const uint64_t body = roundToPage(minTop + mState.mTopPad);
        const uint64_t need = lead + body;
        if (need > INT32_MAX || !moreCore(static_cast<int64_t>(need), oldBreak))
        {
            return false;
        }
        mState.mTop = oldBreak + lead;
        setSizeWord(mState.mTop, static_cast<uint32_t>(body) | kBhPrevInUse);
        countGrowth(static_cast<int64_t>(need));
        return true;
    }

    // Gives top bytes beyond the pad back to the break.
    void trimTop()
    {
        const uint32_t top = mState.mTop;
        if (top == 0)
        {
            return;
        }
        const uint32_t topSize = size(top);
        if (topSize < mState.mTrimThreshold || topSize < mState.mTopPad + kBhMinChunkSize)
        {
            return;
        }
        const uint32_t extra = (topSize - mState.mTopPad - kBhMinChunkSize) & ~(mState.mPageSize - 1);
        if (extra == 0 || top + topSize != header().mBreak)
        {
            return;
        }
        uint32_t oldBreak = 0;
        moreCore(-static_cast<int64_t>(extra), oldBreak);
        setSizeKeepPrev(top, topSize - extra);
        countGrowth(-static_cast<int64_t>(extra));
    }

    // --- Carving ---------------------------------------------------------------

    void* takeFromTop(uint32_t size)
    {
        const uint32_t top = mState.mTop;
        const uint32_t topSize = this->size(top);
        setSizeKeepPrev(top, size);
        mState.mTop = top + size;
        setSizeWord(mState.mTop, (topSize - size) | kBhPrevInUse);
        return data(top);
    }

    // Takes a chunk out of its bin for a request of `size` bytes; the rest of it
    // goes back to the bins when it can stand as a chunk.
    void* takeFromBin(uint32_t c, uint32_t size)
    {
        unlinkChunk(c);
        const uint32_t chunkSize = this->size(c);
        const uint32_t rest = chunkSize - size;
        if (rest >= kBhMinChunkSize)
        {
            setSizeKeepPrev(c, size);
            const uint32_t r = c + size;
            setSizeWord(r, rest | kBhPrevInUse | kBhFree);
            setPrevSize(r + rest, rest);
            insertChunk(r, rest);
        }
        else
        {
            setSizeKeepPrev(c, chunkSize);
            setPrevInUse(c + chunkSize);
        }
        return data(c);
    }

    // --- Releasing ---------------------------------------------------------------

    // Merges a chunk that is no longer used with its free neighbours and puts
    // the result in a bin or into the top chunk. Returns the merged size.
    uint32_t releaseChunk(uint32_t c)
    {
        // Marked first: when c merges into the chunk below, its word stays
        // behind inside the merged chunk and must still read as free.
        setSizeWord(c, sizeWord(c) | kBhFree);
        uint32_t size = this->size(c);
        const uint32_t next = c + size;
        if (!prevInUse(c))
        {
            const uint32_t prevSize = this->prevSize(c);
            c -= prevSize;
            unlinkChunk(c);
            size += prevSize;
        }
        if (next == mState.mTop)
        {
            size += this->size(next);
            setSizeWord(c, size | kBhPrevInUse | kBhFree);
            mState.mTop = c;
            return size;
        }
        // A chunk below the top is free exactly when its own word is marked
        // (the consistency walk checks it), so the word after it is not read.
        const uint32_t nextWord = sizeWord(next);
        const uint32_t nextSize = nextWord & ~kBhFlagMask;
        if ((nextWord & kBhFree) != 0)
        {
            unlinkChunk(next);
            size += nextSize;
        }
        else
        {
            clearPrevInUse(next);
        }
        setSizeWord(c, size | kBhPrevInUse | kBhFree);
        setPrevSize(c + size, size);
        insertChunk(c, size);
        return size;
    }

    // Frees a chunk known to be in use: small ones to their fast bin, others
    // merged; a large result consolidates and may trim the top.
    void freeChunk(uint32_t c)
    {
        const uint32_t size = this->size(c);
        if (size <= mState.mFastLimit)
        {
            const int bin = fastIndex(size);
            setSizeWord(c, sizeWord(c) | kBhInFastBin);
            setNextLink(c, mState.mFastBins[bin]);
            mState.mFastBins[bin] = c;
            mState.mFlags |= kBhHasFastChunks;
            return;
        }
        if (releaseChunk(c) >= kBhConsolidateThreshold)
        {
            if ((mState.mFlags & kBhHasFastChunks) != 0)
            {
                consolidate();
            }
            trimTop();
        }
    }

    // Cuts a chunk in use down to `size` bytes and gives the rest back when it
    // can stand as a chunk. The rest is merged at once rather than fast-binned:
    // it was never a block of its own, and merged it leaves the chunk free to
    // grow into its neighbour again.
    void shrinkTo(uint32_t c, uint32_t size)
    {
        const uint32_t chunkSize = this->size(c);
        if (chunkSize - size >= kBhMinChunkSize)
        {
            setSizeKeepPrev(c, size);
            const uint32_t r = c + size;
            setSizeWord(r, (chunkSize - size) | kBhPrevInUse);
            releaseChunk(r);
        }
    }

    void initialise()
    {
        mState.mFastLimit = requestToChunkSize(kBhDefaultFastRequestLimit);
        mState.mTrimThreshold = kBhDefaultTrimThreshold;
        mState.mTopPad = 0;
        mState.mMapThreshold = kBhDefaultMapThreshold;
        mState.mMapCountLimit = 0;
        mState.mPageSize = kBhPageSize;
        mState.mTop = 0;
    }

    void consolidate()
    {
        if (mState.mFastLimit == 0)
        {
            initialise();
            return;
        }
        mState.mFlags &= ~kBhHasFastChunks;
        for (uint32_t& head : mState.mFastBins)
        {
            uint32_t c = head;
            head = 0;
            while (c != 0)
            {
                const uint32_t next = nextLink(c);
                setSizeWord(c, sizeWord(c) & ~kBhInFastBin);
                releaseChunk(c);
                c = next;
            }
        }
    }

    bool isAllocated(const void* p) const
    {
        uint32_t size = 0;
        return bhCheckInUse(mState, p, size);
    }

    size_t usableSize(const void* p) const
    {
        if (p == nullptr)
        {
            return 0;
        }
        const uint32_t c = chunkOf(p);
        const uint32_t word = sizeWord(c);
        const uint32_t size = word & ~kBhFlagMask;
        if ((word & kBhMapped) != 0)
        {
            return size - kBhChunkHeaderBytes;
        }
        if ((word & kBhInFastBin) == 0 && (sizeWord(c + size) & kBhPrevInUse) != 0)
        {
            return size - kBhSizeWordBytes;
        }
        return 0;
    }

    // The first chunk lies where the first growth put the top chunk.
    uint32_t firstChunk() const
    {
        const uintptr_t firstData =
            reinterpret_cast<uintptr_t>(mBase) + kBhRegionHeaderBytes + kBhChunkHeaderBytes;
        return kBhRegionHeaderBytes + static_cast<uint32_t>(-firstData & (kBhAlignment - 1));
    }

    bool isConsistent()
    {
        const uint32_t top = mState.mTop;
        if (mState.mFastLimit == 0 || top == 0)
        {
            return true;
        }
        uint32_t freeChunks = 0;
        bool previousFree = false;
        uint32_t c = firstChunk();
        while (c < top)
        {
            const uint32_t size = this->size(c);
            if (size < kBhMinChunkSize || (size & (kBhAlignment - 1)) != 0 || size > top - c)
            {
                return false;
            }
            const uint32_t next = c + size;
            const bool used = (sizeWord(next) & kBhPrevInUse) != 0;
            if ((sizeWord(c) & kBhInFastBin) != 0 && !used)
            {
                return false;
            }
            if (((sizeWord(c) & kBhFree) != 0) == used)
            {
                return false;
            }
            if (!used)
            {
                if (previousFree || prevSize(next) != size)
                {
                    return false;
                }
                ++freeChunks;
            }
            previousFree = !used;
            c = next;
        }
        if (c != top || top + size(top) != header().mBreak || previousFree)
        {
            return false;
        }
        for (int bin = 0; bin < kBhBinCount; ++bin)
        {
            uint32_t previous = 0;
            uint32_t head = 0; // the last size head met in a large bin
            for (uint32_t x = binFirst(bin); x != 0; x = nextLink(x))
            {
                if (binIndex(size(x)) != bin || prevLink(x) != previous ||
                    (sizeWord(x + size(x)) & kBhPrevInUse) != 0 ||
                    (previous != 0 && bin >= 64 && size(previous) > size(x)))
                {
                    return false;
                }
                if (bin >= 64 && (previous == 0 || size(previous) != size(x)))
                {
                    if ((head != 0 && (prevSizeHead(x) != head || nextSizeHead(head) != x)))
                    {
                        return false;
                    }
                    head = x;
                }
                if (freeChunks-- == 0)
                {
                    return false;
                }
                previous = x;
            }
            if (head != 0 && (nextSizeHead(head) != 0 || prevSizeHead(binFirst(bin)) != head))
            {
                return false;
            }
            const bool marked = (mState.mBinMap[bin >> 5] & (1u << (bin & 31))) != 0;
            if (binLast(bin) != previous || marked != (previous != 0))
            {
                return false;
            }
        }
        if (freeChunks != 0)
        {
            return false;
        }
        for (int bin = 0; bin < kBhFastBinCount; ++bin)
        {
            for (uint32_t x = mState.mFastBins[bin]; x != 0; x = nextLink(x))
            {
                if ((sizeWord(x) & kBhInFastBin) == 0 || fastIndex(size(x)) != bin)
                {
                    return false;
                }
            }
        }
        return true;
    }

    sBinnedState& mState;
    unsigned char* mBase;
};

} // namespace

namespace BinnedCore
{

void consolidate(sBinnedState& state)
{
    cArena(state).consolidate();
}

void* malloc(sBinnedState& state, size_t request)
{
    if (request >= kBhMaxRequest)
    {
        errno = ENOMEM;
        return nullptr;
    }
    cArena arena(state);
    if (state.mFastLimit == 0)
    {
        arena.consolidate();
    }
    const uint32_t size = requestToChunkSize(request);
    if (size <= state.mFastLimit)
    {
        uint32_t& head = state.mFastBins[fastIndex(size)];
        if (head != 0)
        {
            const uint32_t c = head;
            head = arena.nextLink(c);
            arena.setSizeWord(c, arena.sizeWord(c) & ~kBhInFastBin);
            return arena.data(c);
        }
    }
    if (size >= kSmallBinLimit && (state.mFlags & kBhHasFastChunks) != 0)
    {
        arena.consolidate();
    }
    for (;;)
    {
        if (const uint32_t c = arena.findFit(size))
        {
            return arena.takeFromBin(c, size);
        }
        if (state.mTop != 0 && arena.size(state.mTop) >= static_cast<uint64_t>(size) + kBhMinChunkSize)
        {
            return arena.takeFromTop(size);
        }
        if ((state.mFlags & kBhHasFastChunks) != 0)
        {
            arena.consolidate();
            continue;
        }
        if (!arena.growTop(static_cast<uint64_t>(size) + kBhMinChunkSize))
        {
            errno = ENOMEM;
            return nullptr;
        }
    }
}

void free(sBinnedState& state, void* p)
{
    cArena arena(state);
    if (arena.isAllocated(p))
    {
        arena.freeChunk(arena.chunkOf(p));
    }
}

void freeChecked(sBinnedState& state, void* p)
{
    cArena arena(state);
    const uint32_t c = arena.chunkOf(p);
    arena.setSizeWord(c, arena.sizeWord(c) & ~kBhInFastBin);
    arena.freeChunk(c);
}

bool resizeInPlace(sBinnedState& state, void* p, size_t request)
{
    cArena arena(state);
    const uint32_t size = requestToChunkSize(request);
    const uint32_t c = arena.chunkOf(p);
    const uint32_t oldSize = arena.size(c);
    if (oldSize >= size)
    {
        arena.shrinkTo(c, size);
        return true;
    }
    const uint32_t next = c + oldSize;
    if (next == state.mTop)
    {
        const uint64_t minTop = static_cast<uint64_t>(size) - oldSize + kBhMinChunkSize;
        if (arena.size(next) >= minTop || arena.growTop(minTop))
        {
            const uint32_t total = oldSize + arena.size(next);
            arena.setSizeKeepPrev(c, size);
            state.mTop = c + size;
            arena.setSizeWord(state.mTop, (total - size) | kBhPrevInUse);
            return true;
        }
        return false;
    }
    const uint32_t nextWord = arena.sizeWord(next);
    const uint32_t nextSize = nextWord & ~kBhFlagMask;
    const bool nextFree = (nextWord & kBhFree) != 0;
    if (nextFree && oldSize + nextSize >= size)
    {
        arena.unlinkChunk(next);
        const uint32_t after = c + oldSize + nextSize;
        const uint32_t rest = oldSize + nextSize - size;
        if (rest < kBhMinChunkSize)
        {
            arena.setSizeKeepPrev(c, oldSize + nextSize);
            arena.setPrevInUse(after);
            return true;
        }
        // The free neighbour's rest stays free where it lies. The chunk after
        // it is in use (free chunks never border each other or the top) and
        // already marks the chunk below it free, so only its footer changes.
        arena.setSizeKeepPrev(c, size);
        arena.setSizeWord(c + size, rest | kBhPrevInUse | kBhFree);
        arena.setPrevSize(after, rest);
        arena.insertChunk(c + size, rest);
        return true;
    }
    return false;
}

void* realloc(sBinnedState& state, void* p, size_t request)
{
    if (p == nullptr)
    {
        return malloc(state, request);
    }
    if (request >= kBhMaxRequest)
    {
        errno = ENOMEM;
        return nullptr;
    }
    cArena arena(state);
    if (!arena.isAllocated(p))
    {
        errno = EINVAL;
        return nullptr;
    }
    if (resizeInPlace(state, p, request))
    {
        return p;
    }
    return move(state, p, request);
}

void* move(sBinnedState& state, void* p, size_t request)
{
    cArena arena(state);
    const uint32_t c = arena.chunkOf(p);
    const uint32_t oldSize = arena.size(c);
    void* moved = malloc(state, request);
    if (moved == nullptr)
    {
        return nullptr;
    }
    std::memcpy(moved, p, oldSize - kBhSizeWordBytes);
    arena.freeChunk(c);
    return moved;
}

void* memalign(sBinnedState& state, size_t alignment, size_t request)
{
    if (alignment <= kBhAlignment)
    {
        return malloc(state, request);
    }
    if ((alignment & (alignment - 1)) != 0)
    {
        size_t power = kBhAlignment;
        while (power < alignment && power < (size_t(1) << 31))
        {
            power <<= 1;
        }
        alignment = power;
    }
    if (alignment >= (size_t(1) << 31) || request >= kBhMaxRequest - alignment - 2 * kBhMinChunkSize)
    {
        errno = ENOMEM;
        return nullptr;
    }
    const uint32_t size = requestToChunkSize(request);
    void* p = malloc(state, size + alignment + kBhMinChunkSize);
    if (p == nullptr)
    {
        return nullptr;
    }
    cArena arena(state);
    uint32_t c = arena.chunkOf(p);
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if ((address & (alignment - 1)) != 0)
    {
        uintptr_t aligned = (address + alignment - 1) & ~uintptr_t(alignment - 1);
        if (aligned - address < kBhMinChunkSize)
        {
            aligned += alignment;
        }
        const uint32_t lead = static_cast<uint32_t>(aligned - address);
        const uint32_t total = arena.size(c);
        const uint32_t moved = c + lead;
        arena.setSizeWord(moved, (total - lead) | kBhPrevInUse);
        arena.setSizeKeepPrev(c, lead);
        arena.releaseChunk(c);
        c = moved;
    }
    arena.shrinkTo(c, size);
    return arena.data(c);
}

size_t usableSize(const sBinnedState& state, const void* p)
{
    return cArena(const_cast<sBinnedState&>(state)).usableSize(p);
}

bool isAllocated(const sBinnedState& state, const void* p)
{
    return cArena(const_cast<sBinnedState&>(state)).isAllocated(p);
}

bool isConsistent(const sBinnedState& state)
{
    return cArena(const_cast<sBinnedState&>(state)).isConsistent();
}

} // namespace BinnedCore

sBinnedState* bhSet(sBinnedState* state)
{
    sBinnedState* previous = pMallocState;
    pMallocState = state;
    return previous;
}

void bhInitialise(void* region, int size)
{
    auto* header = static_cast<sBinnedRegionHeader*>(region);
    std::memset(header, 0, sizeof *header);
    header->mBreak = sizeof *header;
    header->mRemaining = size - kBhRegionHeaderBytes;
    pMallocState = &header->mState;
}

void* bhMalloc(size_t size)
{
    return BinnedCore::malloc(*pMallocState, size);
}
void bhFree(void* p)
{
    if (p != nullptr)
    {
        BinnedCore::free(*pMallocState, p);
    }
}
void* bhRealloc(void* p, size_t size)
{
    return BinnedCore::realloc(*pMallocState, p, size);
}
void* bhMemalign(size_t alignment, size_t size)
{
    return BinnedCore::memalign(*pMallocState, alignment, size);
}
size_t bhUsableSize(void* p)
{
    return BinnedCore::usableSize(*pMallocState, p);
}
bool bhIsAllocated(const void* p)
{
    return BinnedCore::isAllocated(*pMallocState, p);
}

uint32_t bhGetChunkSizeFromPointer(const void* p)
{
    if (p == nullptr)
    {
        return 0;
    }
    uint32_t word;
    std::memcpy(&word, static_cast<const unsigned char*>(p) - kBhSizeWordBytes, sizeof word);
    return word & ~kBhFlagMask;
}
