// The binned heap and the allocator under it: chunk accounting, the installed
// state, failures, reallocation, consolidation, trimming, the cache of freed
// chunks and randomised runs checked against a model of the live blocks and
// against a heap without the cache.

#include "foundation/memory/heaps/binned_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/memory/heaps/binned_heap_internal.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "tests/foundation/heap_kinds_test_support.h"

namespace
{
using Binned = cFxMemoryHeapBinned;

bool alignedTo(const void* p, uintptr_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// Usable size of a block of `heap`, read with the heap's state installed.
int usableSize(Binned& heap, void* p)
{
    // bhSet installs the heap's state and returns the state it replaced. bhUsableSize then reads
    // the block with this heap's state current, and the restore two lines down leaves the caller's
    // installed state as it was.
    sBinnedState* previous = bhSet(heap.getState());
    const int usable = static_cast<int>(bhUsableSize(p));
    bhSet(previous);
    return usable;
}

class BinnedHeapTest : public HeapKindTest
{
protected:
    // A 16-byte-aligned region of 4096 bytes, held by the fixture so that it outlives the heaps
    // each test builds on it. It is smaller than the 5000 bytes one test asks for, so that request
    // cannot fit.
    alignas(16) unsigned char mRegion[4096];
};

TEST_F(BinnedHeapTest, OneByteTakesASixteenByteChunk)
{
    tScopedHeap<Binned> heap;
    ASSERT_TRUE(heap.init("Binned", mRegion, sizeof(mRegion)));
    EXPECT_EQ(pMallocState, heap.getState()); // init installs the new state
    EXPECT_EQ(heap.getUsedBytes(), 0);        // the state is not counted
    // All 4096 bytes count as free even though the allocator's state sits at the region's start;
    // blocks are placed past kStateBytes.
    EXPECT_EQ(heap.getFreeBytes(), 4096);

    // A 1-byte request takes the smallest chunk of 16 bytes: 12 usable and 4 of housekeeping. Used
    // goes from 0 to 12 + 4 = 16 and free from 4096 to 4080, so both figures move by the whole
    // chunk.
    void* p = heap.alloc(1);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(alignedTo(p, kBhAlignment));
    EXPECT_GE(static_cast<unsigned char*>(p), mRegion + Binned::kStateBytes);
    EXPECT_EQ(bhGetChunkSizeFromPointer(p), 16u);
    EXPECT_EQ(usableSize(heap, p), 12);     // used +12
    EXPECT_EQ(heap.getUsedBytes(), 12 + 4); // housekeeping +4
    EXPECT_EQ(heap.getFreeBytes(), 4096 - 16);
    heap.free(p, 1);
    EXPECT_EQ(heap.getUsedBytes(), 0);
}

TEST_F(BinnedHeapTest, EmptyAndOversizedRequests)
{
    tScopedHeap<Binned> heap;
    ASSERT_TRUE(heap.init("Binned", mRegion, sizeof(mRegion)));
    sOutOfMemoryRecord oom;
    heap.setOutOfMemoryExtendedCallback(&recordOutOfMemory, &oom);

    // Zero-size requests, plain or aligned, return null without reaching the out-of-memory
    // callback.
    EXPECT_EQ(heap.alloc(0), nullptr);
    EXPECT_EQ(heap.allocAligned(0, 64), nullptr);
    EXPECT_EQ(oom.calls, 0);

    // errno is cleared first so that the 12 read afterwards must come from this request.
    errno = 0;
    // 5000 bytes exceed the whole region. The callback is called once with this heap and the size,
    // the allocation-failed error names the heap in both places, and used stays 0.
    EXPECT_EQ(heap.alloc(5000), nullptr);
    EXPECT_EQ(errno, 12);
    EXPECT_EQ(oom.calls, 1);
    EXPECT_EQ(oom.heap, &heap);
    EXPECT_EQ(oom.size, 5000);
    EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryAllocationFailed);
    EXPECT_STREQ(cFxError::mLastErrorString,
                 "Failed to allocate 5000 bytes from heap 'Binned' whilst creating sub-heap 'Binned'");
    EXPECT_EQ(heap.getUsedBytes(), 0);

    // Requests the allocator refuses outright.
    sBinnedState* previous = bhSet(heap.getState());
    // bhMalloc works on whichever state is installed, so the heap's state is put in place around
    // the direct call. The allocator itself refuses kBhMaxRequest with errno 12.
    errno = 0;
    EXPECT_EQ(bhMalloc(kBhMaxRequest), nullptr);
    EXPECT_EQ(errno, 12);
    bhSet(previous);
}

TEST_F(BinnedHeapTest, TwoHeapsUsedInTurnKeepToTheirOwnRegions)
{
    alignas(16) unsigned char other[4096];
    tScopedHeap<Binned> first;
    tScopedHeap<Binned> second;
    ASSERT_TRUE(first.init("First", mRegion, sizeof(mRegion)));
    ASSERT_TRUE(second.init("Second", other, sizeof(other)));

    // An unrelated state is installed to show that each heap call leaves the current state as it
    // found it. pMallocState reads back as &installed after every alloc, realloc and free.
    sBinnedState installed{};
    sBinnedState* const previous = bhSet(&installed);
    std::vector<void*> firstBlocks;
    std::vector<void*> secondBlocks;
    for (int i = 0; i < 8; ++i)
    {
        firstBlocks.push_back(first.alloc(24 + i * 8));
        EXPECT_EQ(pMallocState, &installed);
        secondBlocks.push_back(second.allocAligned(40, 64));
        EXPECT_EQ(pMallocState, &installed);
    }
    // Block 3 was asked for as 24 + 3 * 8 = 48 bytes, which is the old size passed here.
    firstBlocks[3] = first.realloc(firstBlocks[3], 48, 400);
    EXPECT_EQ(pMallocState, &installed);
    second.free(secondBlocks[5], 40);
    secondBlocks.erase(secondBlocks.begin() + 5);
    EXPECT_EQ(pMallocState, &installed);

    // Each block lies in its own heap's region and not in the other's, checked over 24 bytes for
    // the first heap and 40 for the second.
    for (void* p : firstBlocks)
    {
        EXPECT_TRUE(first.isInAllocatedRange(p, 24)) << p;
        EXPECT_FALSE(second.isInAllocatedRange(p, 24)) << p;
    }
    for (void* p : secondBlocks)
    {
        EXPECT_TRUE(alignedTo(p, 64));
        EXPECT_TRUE(second.isInAllocatedRange(p, 40)) << p;
        EXPECT_FALSE(first.isInAllocatedRange(p, 40)) << p;
    }
    // The frees pass 0 as the old size, and used still returns to 0 on both heaps.
    for (void* p : firstBlocks)
        first.free(p, 0);
    for (void* p : secondBlocks)
        second.freeAligned(p, 0);
    EXPECT_EQ(pMallocState, &installed);
    EXPECT_EQ(first.getUsedBytes(), 0);
    EXPECT_EQ(second.getUsedBytes(), 0);
    bhSet(previous);
}

// A block that cannot grow where it lies moves into a cached chunk of its
// new size, and its old chunk is cached like a freed one; the counts change
// by the difference of the two chunks only.
TEST_F(BinnedHeapTest, AGrowingReallocThatMustMoveTakesACachedChunkAndCachesItsOwn)
{
    // Large enough for a cache of a few chunks of each size.
    alignas(16) static unsigned char region[1 << 20];
    tScopedHeap<Binned> heap;
    ASSERT_TRUE(heap.init("Binned", region, sizeof(region)));
    // The block allocated first is freed later so that a chunk of its size waits in the cache when
    // p needs to move.
    void* spare = heap.alloc(100);
    char* p = static_cast<char*>(heap.alloc(20));
    void* fence = heap.alloc(20); // p has no free neighbour to grow into
    std::strcpy(p, "moved");
    // Freeing spare caches its chunk rather than merging it. The realloc below relies on that to
    // land at spare's address.
    heap.free(spare, 100);
    const int used = heap.getUsedBytes();
    const int oldChunk = static_cast<int>(bhGetChunkSizeFromPointer(p));

    // Growing from 20 to 100 bytes cannot happen in place, so the contents move into spare's
    // cached chunk. Used changes by the new chunk size minus the old one, not by 100 - 20.
    char* q = static_cast<char*>(heap.realloc(p, 20, 100));
    EXPECT_EQ(q, spare);
    EXPECT_STREQ(q, "moved");
    EXPECT_EQ(heap.getUsedBytes() - used, static_cast<int>(bhGetChunkSizeFromPointer(q)) - oldChunk);
    EXPECT_EQ(heap.realloc(q, 100, 98), q) << "a size within the same chunk keeps the block";
    EXPECT_EQ(heap.alloc(20), p) << "the old chunk waits in the cache";

    // The block handed back at the alloc above is p's old chunk, so it is freed with the 20-byte
    // size.
    heap.free(p, 20);
    heap.free(q, 98);
    heap.free(fence, 20);
    EXPECT_EQ(heap.getUsedBytes(), 0);
}

TEST_F(BinnedHeapTest, ReallocationKeepsDataAndCountsOnlyTheDifference)
{
    tScopedHeap<Binned> heap;
    ASSERT_TRUE(heap.init("Binned", mRegion, sizeof(mRegion)));
    char* p = static_cast<char*>(heap.allocAligned(40, 32));
    std::strcpy(p, "binned");
    // Reallocating an aligned block to the same size and alignment keeps it where it is.
    EXPECT_EQ(heap.reallocAligned(p, 40, 40, 32), p);

    // Moving to 300 bytes at 64-byte alignment changes used by the difference of the usable sizes.
    // Both sizes are read through usableSize with the heap's state installed.
    const int used = heap.getUsedBytes();
    const int oldUsable = usableSize(heap, p);
    char* q = static_cast<char*>(heap.reallocAligned(p, 40, 300, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(alignedTo(q, 64));
    EXPECT_STREQ(q, "binned");
    EXPECT_EQ(heap.getUsedBytes() - used, usableSize(heap, q) - oldUsable);

    // Plain realloc grows into the top chunk in place and shrinks in place.
    char* r = static_cast<char*>(heap.realloc(q, 300, 1000));
    // Growth stays at the same address. After the shrink to 20, used equals exactly r's chunk size
    // because r is the only live block.
    EXPECT_EQ(r, q);
    EXPECT_STREQ(r, "binned");
    EXPECT_EQ(heap.realloc(r, 1000, 20), r);
    EXPECT_EQ(heap.getUsedBytes(), static_cast<int>(bhGetChunkSizeFromPointer(r)));

    // 8000 bytes cannot fit the 4096-byte region. realloc returns null, sets errno 12, calls the
    // callback once and leaves r live with its data, so r is still freed with its old size of 20.
    sOutOfMemoryRecord oom;
    heap.setOutOfMemoryExtendedCallback(&recordOutOfMemory, &oom);
    errno = 0;
    EXPECT_EQ(heap.realloc(r, 20, 8000), nullptr);
    EXPECT_EQ(errno, 12);
    EXPECT_EQ(oom.calls, 1);
    EXPECT_STREQ(r, "binned");
    heap.free(r, 20);
    EXPECT_EQ(heap.getUsedBytes(), 0);
}

TEST_F(BinnedHeapTest, ParentMustSupplyTheRegion)
{
    tScopedHeap<cFxMemoryHeapPassThru> parent;
    ASSERT_TRUE(parent.init("Parent", 16384));

    tScopedHeap<Binned> orphan;
    // nullptr is cast to pick the overload that takes a parent heap; a bare nullptr would match
    // the region-pointer overload too.
    EXPECT_FALSE(orphan.init("Orphan", static_cast<cFxMemoryHeap*>(nullptr), 4096));
    EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryInvalidUse);
    EXPECT_STREQ(cFxError::mLastErrorString, "Stack heap 'Orphan' requires non-null parent heap");

    tScopedHeap<Binned> greedy;
    sOutOfMemoryRecord oom;
    // The callback set on the child is the one called, with the parent given as the heap that
    // failed. The parent keeps nothing, and the child is not left on the manager's list.
    greedy.setOutOfMemoryExtendedCallback(&recordOutOfMemory, &oom);
    EXPECT_FALSE(greedy.init("Greedy", &parent, 65536));
    EXPECT_STREQ(cFxError::mLastErrorString,
                 "Failed to allocate 65536 bytes from heap 'Parent' whilst creating sub-heap 'Greedy'");
    EXPECT_EQ(oom.calls, 1);
    EXPECT_EQ(oom.heap, &parent);
    EXPECT_EQ(parent.getUsedBytes(), 0);
    EXPECT_FALSE(gFxMemManager.removeHeapFromList(&greedy));

    // A region that cannot even hold the allocator's state is refused.
    tScopedHeap<Binned> tiny;
    // Exactly kStateBytes leaves no room past the state. Both the parent form and the region form
    // refuse it, and the parent's used count stays 0.
    EXPECT_FALSE(tiny.init("Tiny", &parent, Binned::kStateBytes));
    EXPECT_FALSE(tiny.init("Tiny", mRegion, Binned::kStateBytes));
    EXPECT_EQ(parent.getUsedBytes(), 0);

    tScopedHeap<Binned> heap;
    // The child takes its whole 8192 bytes from the parent at init and records the parent and the
    // region flag in its info. Shutdown hands the region back even with the 100-byte block still
    // live; a second shutdown returns false.
    ASSERT_TRUE(heap.init("Child", &parent, 8192));
    cFxMemoryHeapInfo info;
    heap.getInfo(info);
    EXPECT_EQ(info.mHeapKind, Binned::kHeapKind);
    EXPECT_EQ(info.mParentHeap, &parent);
    EXPECT_TRUE(info.mRegionFlag);
    EXPECT_EQ(parent.getUsedBytes(), 8192);
    EXPECT_NE(heap.alloc(100), nullptr);
    EXPECT_TRUE(heap.shutdown());
    EXPECT_EQ(parent.getUsedBytes(), 0);
    EXPECT_FALSE(heap.shutdown());
}

TEST_F(BinnedHeapTest, FreeingAForeignOrFreedBlockIsReportedAndIgnored)
{
    tScopedHeap<Binned> heap;
    ASSERT_TRUE(heap.init("Binned", mRegion, sizeof(mRegion)));
    heap.alloc(8); // something below, so that freed blocks do not all merge away
    // An 8-byte block after each test block gives it taken neighbours on both sides. Freeing it a
    // second time is reported as invalid use naming the pointer, and used does not change.
    for (int size : {24, 200})
    {
        void* p = heap.alloc(size);
        heap.alloc(8);
        heap.free(p, size);
        const int used = heap.getUsedBytes();
        cFxError::setError(0);
        heap.free(p, size);
        EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryInvalidUse) << size;
        EXPECT_EQ(std::string(cFxError::mLastErrorString),
                  formatted("Binned heap '%s' detected invalid pointer 0x%p passed to free()", "Binned", p));
        EXPECT_EQ(heap.getUsedBytes(), used);
    }
    // A stack address never came from the heap. free reports it, and realloc reports it and
    // returns null.
    int local = 0;
    heap.free(&local, 4);
    EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryInvalidUse);
    EXPECT_EQ(heap.realloc(&local, 4, 8), nullptr);
    EXPECT_EQ(
        std::string(cFxError::mLastErrorString),
        formatted("Binned heap '%s' detected invalid pointer 0x%p passed to realloc()", "Binned", &local));
}

TEST_F(BinnedHeapTest, SmallFreedBlocksAreConsolidatedForALargeRequest)
{
    tScopedHeap<Binned> heap;
    ASSERT_TRUE(heap.init("Binned", mRegion, sizeof(mRegion)));
    std::vector<void*> blocks;
    // Blocks at the fast-request limit are taken until the region runs out. More than 30 must fit
    // for the later merge to matter.
    while (void* p = heap.alloc(kBhDefaultFastRequestLimit))
        blocks.push_back(p);
    ASSERT_GT(blocks.size(), 30u);
    // Once all are freed, used is 0, but the free space lies in separate chunks, each no larger
    // than the fast-request limit.
    for (void* p : blocks)
        heap.free(p, 0);
    EXPECT_EQ(heap.getUsedBytes(), 0);
    // Only merged fast-bin chunks can serve this.
    void* large = heap.alloc(2000);
    EXPECT_NE(large, nullptr);
    heap.free(large, 0);
}

TEST_F(BinnedHeapTest, LargeFreeGivesTopBytesBackToTheRegion)
{
    const int size = 1 << 20;
    // The 1 MiB region is held in a vector so it is not on the stack. The sBinnedRegionHeader at
    // its start is read directly to watch mRemaining.
    std::vector<unsigned char> region(size);
    tScopedHeap<Binned> heap;
    ASSERT_TRUE(heap.init("Binned", region.data(), size));
    const auto* header = reinterpret_cast<const sBinnedRegionHeader*>(region.data());

    // small stays live below big, so big's free trims from the top while another block remains.
    void* small = heap.alloc(100);
    void* big = heap.alloc(600000);
    ASSERT_NE(big, nullptr);
    EXPECT_LT(header->mRemaining, size - 600000);
    heap.free(big, 0);
    // Only the top pad and a minimal top chunk stay taken.
    EXPECT_GT(header->mRemaining, size - Binned::kStateBytes - 256);
    EXPECT_LT(header->mState.mSbrkedBytes, 256u);
    heap.free(small, 0);
    EXPECT_EQ(heap.getUsedBytes(), 0);
}

// Random traffic of every kind, with each live block filled with its own
// byte: an overlap or a lost byte shows as a changed fill.
TEST_F(BinnedHeapTest, RandomTrafficKeepsBlocksIntactAndCountsExact)
{
    const int size = 1 << 20;
    std::vector<unsigned char> region(size);
    tScopedHeap<Binned> heap;
    ASSERT_TRUE(heap.init("Binned", region.data(), size));

    struct sBlock
    {
        unsigned char* p;
        int size;
        unsigned char fill;
    };
    std::vector<sBlock> live;
    // A fixed seed makes the 20000 steps repeatable, so a failing step number reproduces.
    std::mt19937 random(1234);
    auto intact = [](const sBlock& block)
    {
        for (int i = 0; i < block.size; ++i)
            if (block.p[i] != block.fill)
                return false;
        return true;
    };
    // Used must equal this sum of live chunk sizes, since used counts whole chunks: in the
    // one-byte test, 12 usable + 4 housekeeping = 16.
    auto chunkTotal = [&live]
    {
        int total = 0;
        for (const sBlock& block : live)
            total += static_cast<int>(bhGetChunkSizeFromPointer(block.p));
        return total;
    };
    const int alignments[] = {16, 32, 64, 128, 256};
    for (int step = 0; step < 20000; ++step)
    {
        // Actions 0-4 allocate while fewer than 400 blocks are live, or always when none are.
        // Otherwise actions 0-7 free a random live block and 8-9 reallocate it.
        const int action = static_cast<int>(random() % 10);
        if ((action < 5 && live.size() < 400) || live.empty())
        {
            // One request in 16 is large, 2000 to 31999 bytes; the rest are 1 to 600 bytes. One in
            // four is aligned to 16, 32, 64, 128 or 256.
            const int request = random() % 16 == 0 ? 2000 + static_cast<int>(random() % 30000)
                                                   : 1 + static_cast<int>(random() % 600);
            const bool aligned = random() % 4 == 0;
            void* p = aligned ? heap.allocAligned(request, alignments[random() % 5]) : heap.alloc(request);
            // Null is an accepted answer when the region is too full, so the step is skipped.
            if (p == nullptr)
                continue;
            ASSERT_TRUE(alignedTo(p, kBhAlignment));
            // The fill is the step number cut to 8 bits, so blocks made at nearby steps differ in
            // fill.
            const sBlock block{static_cast<unsigned char*>(p), request, static_cast<unsigned char>(step)};
            std::memset(block.p, block.fill, static_cast<size_t>(request));
            live.push_back(block);
        }
        else
        {
            const size_t index = random() % live.size();
            sBlock& block = live[index];
            // Each block is checked before it is freed or resized, so corruption shows at the
            // first step that touches it.
            ASSERT_TRUE(intact(block)) << "step " << step;
            if (action < 8)
            {
                heap.free(block.p, block.size);
                live[index] = live.back();
                live.pop_back();
            }
            else
            {
                const int request = 1 + static_cast<int>(random() % 3000);
                void* p = heap.realloc(block.p, block.size, request);
                if (p == nullptr)
                    continue;
                block.p = static_cast<unsigned char*>(p);
                // Only the first min(old, new) bytes must survive. A block of 600 shrunk to 100
                // keeps 100, and 100 grown to 600 keeps 100; the whole new size is then refilled.
                const int kept = request < block.size ? request : block.size;
                for (int i = 0; i < kept; ++i)
                    ASSERT_EQ(block.p[i], block.fill) << "step " << step;
                block.size = request;
                std::memset(block.p, block.fill, static_cast<size_t>(request));
            }
        }
        // Every 250 steps, used is compared with the chunk total and the allocator's state is
        // checked with BinnedCore::isConsistent.
        if (step % 250 == 0)
        {
            ASSERT_EQ(heap.getUsedBytes(), chunkTotal()) << "step " << step;
            ASSERT_TRUE(BinnedCore::isConsistent(*heap.getState())) << "step " << step;
        }
    }
    for (const sBlock& block : live)
    {
        ASSERT_TRUE(intact(block));
        heap.free(block.p, block.size);
    }
    EXPECT_EQ(heap.getUsedBytes(), 0);
    EXPECT_TRUE(BinnedCore::isConsistent(*heap.getState()));
    // Everything merged back: one block takes nearly the whole region again.
    void* whole = heap.alloc(size - Binned::kStateBytes - 64);
    EXPECT_NE(whole, nullptr);
    heap.free(whole, 0);
}

// A binned heap whose cache can be switched off, and whose cache contents the
// tests can see.
class cCacheControlledHeap : public Binned
{
public:
    // A zero cache budget sends freed chunks straight back to the allocator; the plain heap of the
    // trace test ends with no chunk cached.
    void switchCacheOff() { setCacheBudget(0); }
    // Sums mCount over every cached size to give the number of chunks held.
    int cachedChunks() const
    {
        int total = 0;
        for (const sCachedSize& size : mCache.mSizes)
            total += size.mCount;
        return total;
    }
};

class BinnedHeapCacheTest : public HeapKindTest
{
protected:
    // The two regions are equal in size, so the trace test's two heaps start alike.
    static constexpr int kRegionSize = 4 << 20;

    // Heaps whose destructors run before the regions'.
    std::vector<unsigned char> mRegion = std::vector<unsigned char>(kRegionSize);
    std::vector<unsigned char> mOtherRegion = std::vector<unsigned char>(kRegionSize);
};

TEST_F(BinnedHeapCacheTest, CachedChunksCountAsFreeAndAreHandedOutAgain)
{
    tScopedHeap<cCacheControlledHeap> heap;
    ASSERT_TRUE(heap.init("Cached", mRegion.data(), kRegionSize));
    void* below = heap.alloc(8);
    void* p = heap.alloc(200);
    void* above = heap.alloc(8);
    const int used = heap.getUsedBytes();
    // The 200-byte block's chunk is 208 bytes (200 + 4 rounded up to 16). Caching it drops used by
    // 208, and free is the region size minus used, so cached chunks count as free.
    heap.free(p, 200);
    EXPECT_EQ(heap.cachedChunks(), 1);
    EXPECT_EQ(heap.getUsedBytes(), used - 208);
    EXPECT_EQ(heap.getFreeBytes(), kRegionSize - heap.getUsedBytes());
    EXPECT_TRUE(BinnedCore::isConsistent(*heap.getState()));
    // A request of the same chunk size takes it back, a different one does not.
    void* other = heap.alloc(300);
    EXPECT_NE(other, p);
    // 195 + 4 = 199 also rounds up to 208, so this request gets p back from the cache. The
    // 300-byte block added 304 (300 + 4), which gives the used + 304 checked next.
    EXPECT_EQ(heap.alloc(195), p);
    EXPECT_EQ(heap.cachedChunks(), 0);
    EXPECT_EQ(heap.getUsedBytes(), used + 304);
    for (void* block : {below, p, above, other})
        heap.free(block, 0);
    EXPECT_EQ(heap.getUsedBytes(), 0);
}

TEST_F(BinnedHeapCacheTest, FreeingOrResizingACachedChunkIsReportedAndIgnored)
{
    tScopedHeap<cCacheControlledHeap> heap;
    ASSERT_TRUE(heap.init("Cached", mRegion.data(), kRegionSize));
    heap.alloc(8);
    void* p = heap.alloc(200);
    heap.alloc(8);
    heap.free(p, 200);
    ASSERT_EQ(heap.cachedChunks(), 1);
    const int used = heap.getUsedBytes();

    // A cached chunk is already freed. Freeing or resizing it again is reported as an invalid
    // pointer, and the cache count, used and the state are unchanged.
    cFxError::setError(0);
    heap.free(p, 200);
    EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryInvalidUse);
    EXPECT_EQ(std::string(cFxError::mLastErrorString),
              formatted("Binned heap '%s' detected invalid pointer 0x%p passed to free()", "Cached", p));
    cFxError::setError(0);
    EXPECT_EQ(heap.realloc(p, 200, 400), nullptr);
    EXPECT_EQ(std::string(cFxError::mLastErrorString),
              formatted("Binned heap '%s' detected invalid pointer 0x%p passed to realloc()", "Cached", p));
    EXPECT_EQ(heap.cachedChunks(), 1);
    EXPECT_EQ(heap.getUsedBytes(), used);
    EXPECT_TRUE(BinnedCore::isConsistent(*heap.getState()));
}

// Freed blocks of every cached size fill the region; a request that only the
// merged region can serve still succeeds, with errno untouched.
TEST_F(BinnedHeapCacheTest, TheCacheIsEmptiedIntoTheAllocatorBeforeARequestFails)
{
    tScopedHeap<cCacheControlledHeap> heap;
    ASSERT_TRUE(heap.init("Cached", mRegion.data(), kRegionSize));
    std::vector<void*> blocks;
    // Requests cycle through 100 to 900 bytes, spreading freed chunks over many cached sizes,
    // until the region is full.
    for (int i = 0;; ++i)
    {
        void* p = heap.alloc(100 + (i % 9) * 100);
        if (p == nullptr)
            break;
        blocks.push_back(p);
    }
    for (void* p : blocks)
        heap.free(p, 0);
    EXPECT_GT(heap.cachedChunks(), 0);
    EXPECT_EQ(heap.getUsedBytes(), 0);

    // The near-whole-region request can only succeed once every cached chunk is handed back and
    // merged. It succeeds with errno still 0 and the cache empty.
    errno = 0;
    void* whole = heap.alloc(kRegionSize - Binned::kStateBytes - 64);
    EXPECT_NE(whole, nullptr);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(heap.cachedChunks(), 0);
    EXPECT_TRUE(BinnedCore::isConsistent(*heap.getState()));
    heap.free(whole, 0);
}

// The cache changes where blocks go, never what is counted: after every step
// of a long random run the chunk size of the block concerned and the heap's
// used and free bytes are the same as on a heap without the cache.
TEST_F(BinnedHeapCacheTest, AccountingTraceIsTheSameWithAndWithoutTheCache)
{
    tScopedHeap<cCacheControlledHeap> cached;
    tScopedHeap<cCacheControlledHeap> plain;
    ASSERT_TRUE(cached.init("Cached", mRegion.data(), kRegionSize));
    ASSERT_TRUE(plain.init("Plain", mOtherRegion.data(), kRegionSize));
    // Only the plain heap has its cache off; both start from equal regions.
    plain.switchCacheOff();

    struct sTraceStep
    {
        uint32_t chunkSize;
        int used;
        int free;
        // The defaulted == compares chunk size, used and free together.
        bool operator==(const sTraceStep&) const = default;
    };
    struct sSide
    {
        cCacheControlledHeap& heap;
        std::vector<void*> live;
        std::vector<int> sizes;
    };
    sSide sides[2] = {{cached, {}, {}}, {plain, {}, {}}};
    constexpr int kSteps = 70000;
    int mostCached = 0;
    std::mt19937 random(20261212);
    for (int step = 0; step < kSteps; ++step)
    {
        // Every random value is drawn once per step, outside the per-side loop, so both heaps see
        // the same requests. Drawing inside the loop would give them different ones.
        const int action = static_cast<int>(random() % 16);
        const uint32_t pick = random();
        const int request = random() % 32 == 0 ? 1100 + static_cast<int>(random() % 6000)
                                               : 1 + static_cast<int>(random() % 1100);
        // 32 shifted by 0 to 2 places gives an alignment of 32, 64 or 128.
        const int alignment = 32 << (random() % 3);
        sTraceStep trace[2];
        for (int side = 0; side < 2; ++side)
        {
            sSide& s = sides[side];
            uint32_t chunkSize = 0;
            // While the heap may grow (below 300 live, or below 900 on actions 0-6), actions 0-8
            // allocate plain and 9-10 aligned. Otherwise actions below 14 free and 14-15
            // reallocate.
            const bool grow = s.live.size() < 300 || (s.live.size() < 900 && action < 7);
            if (s.live.empty() || (grow && action < 11))
            {
                void* p = action < 9 ? s.heap.alloc(request) : s.heap.allocAligned(request, alignment);
                ASSERT_NE(p, nullptr) << "step " << step;
                chunkSize = bhGetChunkSizeFromPointer(p);
                s.live.push_back(p);
                s.sizes.push_back(request);
            }
            else
            {
                // Both sides choose the same index because their live lists have changed in the
                // same order.
                const size_t index = pick % s.live.size();
                if (action < 14)
                {
                    chunkSize = bhGetChunkSizeFromPointer(s.live[index]);
                    s.heap.free(s.live[index], s.sizes[index]);
                    s.live[index] = s.live.back();
                    s.sizes[index] = s.sizes.back();
                    s.live.pop_back();
                    s.sizes.pop_back();
                }
                else
                {
                    void* p = s.heap.realloc(s.live[index], s.sizes[index], request);
                    ASSERT_NE(p, nullptr) << "step " << step;
                    chunkSize = bhGetChunkSizeFromPointer(p);
                    s.live[index] = p;
                    s.sizes[index] = request;
                }
            }
            // A trace step holds the chunk size of the block concerned and the heap's used and
            // free bytes, and it must be equal on both heaps.
            trace[side] = {chunkSize, s.heap.getUsedBytes(), s.heap.getFreeBytes()};
        }
        ASSERT_EQ(trace[0], trace[1]) << "step " << step;
        mostCached = std::max(mostCached, cached.cachedChunks());
        if (step % 5000 == 0)
        {
            ASSERT_TRUE(BinnedCore::isConsistent(*cached.getState())) << "step " << step;
            ASSERT_TRUE(BinnedCore::isConsistent(*plain.getState())) << "step " << step;
        }
    }
    EXPECT_EQ(plain.cachedChunks(), 0);
    // At some step the cache must have held more than 100 chunks, or the comparison would not have
    // tested it.
    EXPECT_GT(mostCached, 100); // the cache was in play
    for (sSide& s : sides)
        for (void* p : s.live)
            s.heap.free(p, 0);
    EXPECT_EQ(cached.getUsedBytes(), 0);
    EXPECT_EQ(plain.getUsedBytes(), 0);
}

} // namespace
