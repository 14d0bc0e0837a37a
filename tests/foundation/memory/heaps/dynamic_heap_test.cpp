// The dynamic heap: best-fit allocation from one size-ordered free list,
// splitting, merging and the reported errors.

#include "foundation/memory/heaps/dynamic_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "tests/foundation/heap_kinds_test_support.h"

namespace
{
using Dynamic = cFxMemoryHeapDynamic;
// Bytes each block costs beyond its data: a split adds this much to the used count for the new
// free block, and a merge gives it back.
constexpr int kHousekeeping = Dynamic::kBlockHousekeeping;

// Each test's dynamic heap takes its region from a 1 MiB (1 << 20 bytes) pass-through parent that
// the fixture sets up.
class DynamicHeapTest : public HeapKindTest
{
protected:
    void SetUp() override
    {
        HeapKindTest::SetUp();
        // A fatal failure here stops the test body from running, so no test works with an unset
        // parent.
        ASSERT_TRUE(mParent.init("Parent", 1 << 20));
    }

    tScopedHeap<cFxMemoryHeapPassThru> mParent;
};

// Gathers the sizes that forAllAllocated reports, in visiting order. The lambda captures nothing,
// so it converts to the plain callback pointer, and the vector travels through the context
// argument.
std::vector<int> allocatedSizes(cFxMemoryHeap& heap)
{
    std::vector<int> sizes;
    heap.forAllAllocated([](void*, int size, void* context)
                         { static_cast<std::vector<int>*>(context)->push_back(size); },
                         &sizes);
    return sizes;
}

TEST_F(DynamicHeapTest, SplitsOnlyWithAtLeastSeventeenSpareBytes)
{
    // Data sizes are multiples of 8 on this host, so 16 spare bytes is the
    // largest spare that is kept, and 24 the smallest that is split off.
    struct sCase
    {
        int spare;
        bool splits;
    };
    const sCase cases[] = {{16, false}, {24, true}};
    static_assert(16 < Dynamic::kMinSplitSpare && 24 >= Dynamic::kMinSplitSpare);
    for (const sCase& c : cases)
    {
        tScopedHeap<Dynamic> heap;
        ASSERT_TRUE(heap.init("Dynamic", &mParent, 512));
        // On a fresh heap the free bytes are the data of its only free block, so whole - spare
        // leaves exactly spare bytes behind.
        const int whole = heap.getFreeBytes(); // the one free block's data
        const int used = heap.getUsedBytes();

        // With spare 24, which is at least kMinSplitSpare, the remainder becomes a block of its
        // own. With spare 16 the caller gets the whole block.
        void* p = heap.alloc(whole - c.spare);
        ASSERT_NE(p, nullptr);
        if (c.splits)
        {
            // After a split, usage grows by the requested data plus the housekeeping of the new
            // free block, but not by the spare data left in it.
            EXPECT_EQ(heap.getUsedBytes(), used + whole - c.spare + kHousekeeping);
            // The split-off block holds spare - kHousekeeping data bytes and starts right after
            // p's data and the new block's words.
            void* rest = heap.alloc(c.spare - kHousekeeping);
            EXPECT_EQ(rest, static_cast<signed char*>(p) + whole - c.spare + kHousekeeping);
        }
        else
        {
            // With no split, the listing reports the whole block's size rather than the smaller
            // request.
            EXPECT_EQ(heap.getUsedBytes(), used + whole);
            EXPECT_EQ(allocatedSizes(heap), std::vector<int>{whole});
        }
        EXPECT_EQ(heap.getFreeBytes(), 0);
        EXPECT_TRUE(heap.validate());
    }
}

TEST_F(DynamicHeapTest, SmallestFitWinsAndTheOlderOfEqualBlocks)
{
    tScopedHeap<Dynamic> heap;
    ASSERT_TRUE(heap.init("Dynamic", &mParent, 1024));
    void* one = heap.alloc(1);
    // A one-byte request is rounded up to the minimum data size and placed on the data alignment.
    EXPECT_EQ(allocatedSizes(heap), std::vector<int>{Dynamic::kMinDataBytes});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(one) % Dynamic::kDataAlignment, 0u);

    // Blocks of 16, 24 and 24 bytes kept apart by blocks in use.
    void* a = heap.alloc(16);
    heap.alloc(8);
    void* b = heap.alloc(24);
    heap.alloc(8);
    void* c = heap.alloc(24);
    heap.alloc(8);
    // Each freed block stays separate because a live 8-byte block sits after it, so no merge can
    // join them.
    heap.free(a, 16);
    heap.free(c, 24); // c is freed first, so it is the older 24-byte block
    heap.free(b, 24);

    // A request of 20 fits both 24-byte blocks but not the 16-byte one. Of the two equal blocks, c
    // was freed first, so it goes first.
    EXPECT_EQ(heap.alloc(20), c);
    EXPECT_EQ(heap.alloc(20), b);
    EXPECT_EQ(heap.alloc(16), a);
    EXPECT_TRUE(heap.validate());
}

TEST_F(DynamicHeapTest, AdjacentFreedBlocksMerge)
{
    tScopedHeap<Dynamic> heap;
    ASSERT_TRUE(heap.init("Dynamic", &mParent, 1024));
    // The baseline already includes the heap's own words for its initial free block, so the test
    // can expect a full return to it.
    const int start = heap.getUsedBytes();
    void* x = heap.alloc(16);
    void* y = heap.alloc(24);
    // The guard keeps the merged x + y block apart from the heap's remaining free space.
    void* guard = heap.alloc(8);
    const int used = heap.getUsedBytes();

    heap.free(x, 16);
    heap.free(y, 24);
    // One block of both sizes plus the words between them.
    EXPECT_EQ(heap.getUsedBytes(), used - 16 - 24 - kHousekeeping);
    EXPECT_EQ(heap.alloc(16 + 24 + kHousekeeping), x);
    // The size passed is 0, yet usage still returns to start below, so the test expects the heap
    // to take the block size from its own words.
    heap.free(x, 0);
    heap.free(guard, 8);
    EXPECT_EQ(heap.getUsedBytes(), start);
    EXPECT_TRUE(heap.validate());
}

TEST_F(DynamicHeapTest, InteriorPointerIsReportedAndNotFreed)
{
    tScopedHeap<Dynamic> heap;
    ASSERT_TRUE(heap.init("Dynamic", &mParent, 512));
    signed char* p = static_cast<signed char*>(heap.alloc(32));
    std::memset(p, 0xFF, 32);
    const int used = heap.getUsedBytes();

    // p + 8 lies inside a live block. The heap reports it with the invalid-use code and message
    // and leaves the block counted.
    heap.free(p + 8, 24);
    EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryInvalidUse);
    EXPECT_EQ(
        std::string(cFxError::mLastErrorString),
        formatted("Dynamic heap '%s' detected invalid pointer 0x%p passed to free()", "Dynamic", p + 8));
    EXPECT_EQ(heap.getUsedBytes(), used);
    EXPECT_TRUE(heap.validate());

    heap.free(p, 32);
    // Only validate is checked after the second free; the test expects it to leave the heap
    // consistent.
    heap.free(p, 32); // a double free changes nothing
    EXPECT_TRUE(heap.validate());
}

TEST_F(DynamicHeapTest, ReallocKeepsSmallerAndMovesLarger)
{
    tScopedHeap<Dynamic> heap;
    ASSERT_TRUE(heap.init("Dynamic", &mParent, 512));
    signed char* p = static_cast<signed char*>(heap.alloc(32));
    std::memcpy(p, "abcdefgh", 8);
    // Shrinking to 8 bytes keeps the block at its address.
    EXPECT_EQ(heap.realloc(p, 32, 8), p);
    // This block is taken after p so that the growth to 64 below returns a different address, and
    // the test checks that the first 8 bytes travel with it.
    heap.alloc(8);
    signed char* q = static_cast<signed char*>(heap.realloc(p, 32, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_EQ(std::memcmp(q, "abcdefgh", 8), 0);
    // Reallocating to size 0 returns null.
    EXPECT_EQ(heap.realloc(q, 64, 0), nullptr);
    EXPECT_TRUE(heap.validate());
}

TEST_F(DynamicHeapTest, AlignedBlocksLeaveAFreeLeadThatMergesBack)
{
    tScopedHeap<Dynamic> heap;
    ASSERT_TRUE(heap.init("Dynamic", &mParent, 2048));
    // The record proves that a failed aligned request never reaches the out-of-memory callback.
    sOutOfMemoryRecord oom;
    heap.setOutOfMemoryExtendedCallback(&recordOutOfMemory, &oom);
    const int start = heap.getUsedBytes();
    for (int alignment : {16, 32, 64, 128})
    {
        // The 8-byte block keeps each aligned block from sitting directly after the previous one.
        heap.alloc(8); // something between the aligned blocks
        void* p = heap.allocAligned(24, alignment);
        ASSERT_NE(p, nullptr) << alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
        void* moved = heap.reallocAligned(p, 24, 40, alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % alignment, 0u) << alignment;
        EXPECT_TRUE(heap.validate());
    }
    // 4096 bytes exceed the whole 2048-byte region, so the request fails without a callback:
    // oom.calls stays 0.
    EXPECT_EQ(heap.allocAligned(4096, 64), nullptr); // no fitting block: silent
    EXPECT_EQ(oom.calls, 0);

    // Collects every live block: the in-between 8-byte blocks and the reallocated aligned ones.
    // Freeing each with size 0 must bring usage back to the start value, so the free leads before
    // aligned blocks have merged back.
    std::vector<void*> blocks;
    heap.forAllAllocated([](void* block, int, void* context)
                         { static_cast<std::vector<void*>*>(context)->push_back(block); },
                         &blocks);
    for (void* block : blocks)
        heap.free(block, 0);
    EXPECT_EQ(heap.getUsedBytes(), start);
    EXPECT_EQ(allocatedSizes(heap), std::vector<int>{});
}

TEST_F(DynamicHeapTest, InitNeedsAParentThatSuppliesTheRegion)
{
    tScopedHeap<Dynamic> orphan;
    // A null parent is refused with the invalid-use code.
    EXPECT_FALSE(orphan.init("Orphan", nullptr, 512));
    EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryInvalidUse);
    EXPECT_STREQ(cFxError::mLastErrorString, "SDynamic heap 'Orphan' requires non-null parent heap");

    tScopedHeap<cFxMemoryHeapPassThru> small;
    ASSERT_TRUE(small.init("Small", 100));
    tScopedHeap<Dynamic> greedy;
    sOutOfMemoryRecord oom;
    greedy.setOutOfMemoryExtendedCallback(&recordOutOfMemory, &oom);
    // The 100-byte parent cannot supply 4096 bytes. The callback registered on greedy is called
    // once, and it is given the parent heap that failed, not greedy.
    EXPECT_FALSE(greedy.init("Greedy", &small, 4096));
    EXPECT_STREQ(cFxError::mLastErrorString,
                 "Failed to allocate 4096 bytes from heap 'Small' whilst creating sub-heap 'Greedy'");
    EXPECT_EQ(oom.calls, 1);
    EXPECT_EQ(oom.heap, &small);

    // Too small to hold one block: refused before the parent is asked.
    tScopedHeap<Dynamic> tiny;
    // The 4-byte request is refused before the parent is asked, so the parent's usage stays 0.
    EXPECT_FALSE(tiny.init("Tiny", &small, 4));
    EXPECT_EQ(small.getUsedBytes(), 0);

    tScopedHeap<Dynamic> heap;
    ASSERT_TRUE(heap.init("Dynamic", &small, 64));
    // The heap's used and free bytes together account for the full 64-byte region.
    EXPECT_EQ(heap.getUsedBytes() + heap.getFreeBytes(), 64);
    EXPECT_TRUE(heap.shutdown());
    // Shutdown hands the region back, so the parent's usage returns to 0.
    EXPECT_EQ(small.getUsedBytes(), 0);
}

} // namespace
