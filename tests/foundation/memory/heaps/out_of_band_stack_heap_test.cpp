// The out-of-band stack heap: records kept in a housekeeping heap, both ends
// sharing one record array, popping and the alignment failure.

#include "foundation/memory/heaps/out_of_band_stack_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "tests/foundation/heap_kinds_test_support.h"

namespace
{
using OutBand = cFxMemoryHeapOutBandStack;

// Records live in a 4096-byte pass-through housekeeping heap. mRegion is a caller-supplied,
// 16-aligned 256-byte region.
class OutBandStackHeapTest : public HeapKindTest
{
protected:
    void SetUp() override
    {
        HeapKindTest::SetUp();
        ASSERT_TRUE(mHousekeeping.init("Housekeeping", 4096));
    }

    tScopedHeap<cFxMemoryHeapPassThru> mHousekeeping;
    alignas(16) signed char mRegion[256];
};

TEST_F(OutBandStackHeapTest, RecordArrayLimitsTheBlocksOfBothEnds)
{
    struct sCase
    {
        int bottom;
        int top;
    };
    // Each case splits the same four records differently between the bottom and top ends.
    const sCase cases[] = {{4, 0}, {2, 2}, {0, 4}};
    for (const sCase& c : cases)
    {
        tScopedHeap<OutBand> heap;
        ASSERT_TRUE(heap.init("OutBand", mRegion, sizeof(mRegion), &mHousekeeping, 4));
        // The whole record array is taken from the housekeeping heap at init, before any block
        // exists.
        EXPECT_EQ(mHousekeeping.getUsedBytes(), 4 * static_cast<int>(sizeof(OutBand::sRecord)));
        sOutOfMemoryRecord oom;
        heap.setOutOfMemoryExtendedCallback(&recordOutOfMemory, &oom);
        std::set<void*> blocks;
        for (int i = 0; i < c.bottom; ++i)
            blocks.insert(heap.alloc(8, false));
        for (int i = 0; i < c.top; ++i)
            blocks.insert(heap.alloc(8, true));
        // Removing a null entry means a failed allocation would shrink the count below 4.
        blocks.erase(nullptr);
        EXPECT_EQ(blocks.size(), 4u);
        // The region still has room, but all four records are taken. The fifth request fails
        // through the out-of-memory path with this heap and size 8.
        EXPECT_EQ(heap.alloc(8), nullptr);
        EXPECT_EQ(oom.calls, 1);
        EXPECT_EQ(oom.heap, &heap);
        EXPECT_EQ(oom.size, 8);

        std::set<void*> listed;
        heap.forAllAllocated([](void* block, int, void* context)
                             { static_cast<std::set<void*>*>(context)->insert(block); },
                             &listed);
        EXPECT_EQ(listed, blocks) << c.bottom << " bottom, " << c.top << " top";
    }
    // Each scoped heap hands its records back when it goes, so the housekeeping heap ends at 0.
    EXPECT_EQ(mHousekeeping.getUsedBytes(), 0);
}

TEST_F(OutBandStackHeapTest, CountsDataOnlyAndPopsReleasedRecords)
{
    tScopedHeap<OutBand> heap;
    ASSERT_TRUE(heap.init("OutBand", mRegion, sizeof(mRegion), &mHousekeeping, 8));
    void* five = heap.alloc(5);
    // Five bytes count as 8, with no housekeeping added, because the records are kept out of band.
    EXPECT_EQ(heap.getUsedBytes(), 8);
    heap.free(five, 5);
    EXPECT_EQ(heap.getUsedBytes(), 0);

    void* first = heap.alloc(16);
    void* second = heap.alloc(16);
    void* third = heap.alloc(16);
    EXPECT_EQ(first, mRegion);
    heap.free(second, 16);
    // Freeing second, which is not the last block, leaves the bottom end past third, so the new
    // block follows third's 16 bytes.
    EXPECT_EQ(heap.alloc(8), static_cast<signed char*>(third) + 16); // the bottom end stayed
    heap.free(static_cast<signed char*>(third) + 16, 8);
    heap.free(third, 16);
    // Freeing third also pops the record second released earlier, so the next block starts at
    // second's address.
    EXPECT_EQ(heap.alloc(8), second); // third and second were popped together
    heap.free(second, 8);

    void* top1 = heap.alloc(24, true);
    void* top2 = heap.alloc(24, true);
    // The first top block ends at the region's end.
    EXPECT_EQ(top1, mRegion + sizeof(mRegion) - 24);
    heap.free(top1, 24, true);
    heap.free(top2, 24, true);
    // Both top records are popped, so the next top block reuses top1's address.
    EXPECT_EQ(heap.alloc(24, true), top1);
    // Growing the top block to 48 bytes returns null.
    EXPECT_EQ(heap.realloc(top1, 24, 48), nullptr);
}

TEST_F(OutBandStackHeapTest, AlignmentBeyondTheTopEndFails)
{
    // The 64-byte region starts on 128, so a 32-aligned block fits at once. After one more block,
    // no 128-aligned address remains inside the region.
    alignas(128) signed char region[64];
    tScopedHeap<OutBand> heap;
    ASSERT_TRUE(heap.init("OutBand", region, sizeof(region), &mHousekeeping, 8));
    void* p = heap.allocAligned(8, 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    heap.alloc(8);
    EXPECT_EQ(heap.allocAligned(8, 128), nullptr);
    EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryAllocationFailed);
    EXPECT_STREQ(
        cFxError::mLastErrorString,
        "Failed to align to 128 bytes in heap 'OutBand' whilst creating housekeeping for out band stack "
        "'OutBand'");
}

TEST_F(OutBandStackHeapTest, InitWithoutRecordsFailsAndGivesTheRegionBack)
{
    tScopedHeap<cFxMemoryHeapPassThru> parent;
    ASSERT_TRUE(parent.init("Parent", 4096));
    tScopedHeap<OutBand> noRecords;
    // Without a housekeeping heap, init fails and the parent's usage ends at 0. The failed heap
    // then refuses allocations.
    EXPECT_FALSE(noRecords.init("OutBand", &parent, 256, nullptr, 4));
    EXPECT_EQ(parent.getUsedBytes(), 0);
    EXPECT_EQ(noRecords.alloc(8), nullptr);

    tScopedHeap<OutBand> heap;
    ASSERT_TRUE(heap.init("OutBand", &parent, 256, &mHousekeeping, 4));
    cFxMemoryHeapInfo info;
    heap.getInfo(info);
    EXPECT_TRUE(info.mOutOfBandHousekeeping);
    EXPECT_EQ(info.mParentHeap, &parent);
    EXPECT_EQ(info.mHeapKind, OutBand::kHeapKind);
    // The parent supplies exactly the 256 bytes asked for. Shutdown returns both the region and
    // the records.
    EXPECT_EQ(parent.getUsedBytes(), 256);
    EXPECT_TRUE(heap.shutdown());
    EXPECT_EQ(parent.getUsedBytes(), 0);
    EXPECT_EQ(mHousekeeping.getUsedBytes(), 0);
}

} // namespace
