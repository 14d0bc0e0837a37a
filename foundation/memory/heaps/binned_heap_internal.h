// The binned allocator under cFxMemoryHeapBinned: a boundary-tag allocator
// with fast bins, size-ordered bins, a bin map and a top chunk, working on a
// region whose first bytes hold its whole state.
//
// Every position inside a region (chunk, list link, top, break) is a 32-bit
// offset from the region's start, so the state and the chunk headers keep the
// sizes of a 32-bit target on any host: a 4-byte size word per chunk, 16-byte
// chunks at least, 1,144 bytes of state plus the two growth words.
//
// The core functions take their state explicitly, and cFxMemoryHeapBinned
// calls them with its own. The bh* entry points work on the installed state
// (pMallocState), which bhInitialise and bhSet set; only one thread may use
// them at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Chunk geometry.
constexpr uint32_t kBhAlignment = 16;       // chunk sizes and data addresses
constexpr uint32_t kBhMinChunkSize = 16;    // also the smallest top chunk kept
constexpr uint32_t kBhSizeWordBytes = 4;    // housekeeping of a chunk in use
constexpr uint32_t kBhChunkHeaderBytes = 8; // previous size word + size word
constexpr size_t kBhMaxRequest = 0xFFFFFFE0u;

// Flag bits of a chunk's size word.
constexpr uint32_t kBhPrevInUse = 1; // the chunk below is in use
constexpr uint32_t kBhMapped = 2;    // never set: regions are not mapped
constexpr uint32_t kBhInFastBin = 4; // freed into a fast bin or a chunk cache (looks in use to neighbours)
constexpr uint32_t kBhFree = 8;      // no longer in use: binned, merged away or part of the top chunk
constexpr uint32_t kBhFlagMask = 15;

constexpr int kBhFastBinCount = 11;
constexpr int kBhBinCount = 128;
constexpr int kBhBinMapWords = 4;

// Defaults a zeroed state takes on its first use.
constexpr uint32_t kBhDefaultFastRequestLimit = 64; // chunks up to 80 bytes
constexpr uint32_t kBhDefaultTrimThreshold = 0x20000;
constexpr uint32_t kBhDefaultMapThreshold = 0x20000;
constexpr uint32_t kBhPageSize = 16;
// A free (after merging) of at least this many bytes consolidates and trims.
constexpr uint32_t kBhConsolidateThreshold = 0x10000;

struct sBinnedState
{
    uint32_t mFastLimit;                 // largest fast-bin chunk; 0 until the state is initialised
    uint32_t mFastBins[kBhFastBinCount]; // singly linked, by chunk size
    uint32_t mTop;                       // the top chunk, 0 before the first growth
    uint32_t mFlags;                     // kBhHasFastChunks
    uint32_t mBins[2 * kBhBinCount];     // first and last chunk of each bin
    uint32_t mBinMap[kBhBinMapWords];    // bit set while a bin is not empty
    uint32_t mTrimThreshold;
    uint32_t mTopPad;
    uint32_t mMapThreshold;
    uint32_t mMapCount;
    uint32_t mMapCountLimit;
    uint32_t mMapCountPeak;
    uint32_t mPageSize;
    uint32_t mSbrkedBytes;
    uint32_t mMappedBytes;
    uint32_t mMaxSbrkedBytes;
    uint32_t mMaxMappedBytes;
    uint32_t mMaxTotalBytes;
};
static_assert(sizeof(sBinnedState) == 1144, "the state keeps its 32-bit size");

constexpr uint32_t kBhHasFastChunks = 1;

// What sits at the start of a region: the state, then the growth words.
struct sBinnedRegionHeader
{
    sBinnedState mState;
    uint32_t mBreak;    // offset of the first byte not yet handed to the allocator
    int32_t mRemaining; // bytes still available after the break
};
static_assert(sizeof(sBinnedRegionHeader) == 1152, "state and growth words make 1,152 bytes");
constexpr int kBhRegionHeaderBytes = static_cast<int>(sizeof(sBinnedRegionHeader));

// The chunk size that serves a request of `request` bytes (below kBhMaxRequest).
inline uint32_t bhRequestToChunkSize(size_t request)
{
    const size_t size = (request + kBhSizeWordBytes + kBhAlignment - 1) & ~size_t(kBhAlignment - 1);
    return size < kBhMinChunkSize ? kBhMinChunkSize : static_cast<uint32_t>(size);
}

// Words of a region, by offset from its start. Read and written with memcpy:
// they share memory with whatever the callers stored in their blocks.
inline uint32_t bhLoadWord(const void* base, uint32_t offset)
{
    uint32_t value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
    return value;
}

inline void bhStoreWord(void* base, uint32_t offset, uint32_t value)
{
    std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof value);
}

// The one check a block passes before it is freed or resized: p is a chunk
// that `state` handed out and that is neither free nor parked unmerged (fast
// bin or chunk cache). Anything else (foreign, freed already, merged into a
// neighbour) is false. Only the chunk's own size word is read: every chunk
// that stops being in use is marked in it, and keeps the mark until it is
// carved out again. On success `chunkSize` is the chunk's size.
inline bool bhCheckInUse(const sBinnedState& state, const void* p, uint32_t& chunkSize)
{
    const uint32_t top = state.mTop;
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t base = reinterpret_cast<uintptr_t>(&state);
    if ((address & (kBhAlignment - 1)) != 0 || address < base + kBhRegionHeaderBytes + kBhChunkHeaderBytes ||
        address - base >= static_cast<uintptr_t>(top) + kBhChunkHeaderBytes)
    {
        return false;
    }
    const uint32_t c = static_cast<uint32_t>(address - base) - kBhChunkHeaderBytes;
    const uint32_t word = bhLoadWord(&state, c + 4);
    const uint32_t size = word & ~kBhFlagMask;
    chunkSize = size;
    return (word & (kBhMapped | kBhInFastBin | kBhFree)) == 0 && size >= kBhMinChunkSize && size <= top - c;
}

// The installed state.
extern sBinnedState* pMallocState;

// Installs a state and returns the one installed before.
sBinnedState* bhSet(sBinnedState* state);

// Zeroes the region's header, hands the rest of the region to the growth words
// and installs the region's state (the previous one is not restored). The
// region must hold at least kBhRegionHeaderBytes.
void bhInitialise(void* region, int size);

// Entry points on the installed state. Failures return null with errno 12.
void* bhMalloc(size_t size);
void bhFree(void* p);
void* bhRealloc(void* p, size_t size);
void* bhMemalign(size_t alignment, size_t size);
size_t bhUsableSize(void* p);

// The chunk size of an allocation (flags stripped), 0 for null.
uint32_t bhGetChunkSizeFromPointer(const void* p);

// True when p is a block that the installed state handed out and that is not
// free; anything else (foreign, interior, already freed) is false.
bool bhIsAllocated(const void* p);

// The same operations on an explicit state.
namespace BinnedCore
{
void* malloc(sBinnedState& state, size_t size);
void free(sBinnedState& state, void* p);
void* realloc(sBinnedState& state, void* p, size_t size);
// Resizes a block in use where it lies (a shrink, or growth into the top
// chunk or a free neighbour); false, with nothing changed, when it must move.
// The request must be below kBhMaxRequest.
bool resizeInPlace(sBinnedState& state, void* p, size_t size);
// Moves a block in use that resizeInPlace refused: a new chunk, the old
// contents copied, the old chunk freed; null, with the block kept, when there
// is no room.
void* move(sBinnedState& state, void* p, size_t size);
void* memalign(sBinnedState& state, size_t alignment, size_t size);
size_t usableSize(const sBinnedState& state, const void* p);
bool isAllocated(const sBinnedState& state, const void* p);
void consolidate(sBinnedState& state);
// Frees a chunk that bhCheckInUse accepted, or one parked unmerged by a chunk
// cache (its kBhInFastBin mark is cleared first).
void freeChecked(sBinnedState& state, void* p);
// Walks every chunk, bin and fast bin and checks the links, boundary tags and
// bin map against each other (for tests: the walk is linear in the region).
bool isConsistent(const sBinnedState& state);
} // namespace BinnedCore
