// The double-ended stack heap: block framing, both ends, holes, marks,
// reallocation, policies and the reported errors.

#include "foundation/memory/heaps/stack_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "tests/foundation/heap_kinds_test_support.h"

namespace
{
using Stack = cFxMemoryHeapStack;

// Size of one framing word: the size word, a fill word, or the footer.
constexpr int kWord = Stack::kWordBytes;
constexpr int kStackHeapHousekeeping = Stack::kBlockHousekeeping;

// On this host every block's data sits on Stack::kDataAlignment (8): sizes
// round up to it, and a region that starts (or ends) on it needs one fill word
// before the first bottom block (after the first top block). The console,
// with 4-byte data alignment, needed neither: alloc(10) used 12 + 8 bytes.
int dataBytes(int size)
{
    // Rounds up with a mask, which holds because the data alignment is a power of two. For
    // example, 10 becomes 16 with alignment 8.
    return (size + Stack::kDataAlignment - 1) & ~(Stack::kDataAlignment - 1);
}

bool alignedToInStackHeap(const void* p, int alignment)
{
    return reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(alignment) == 0;
}

// Exposes the heap's two moving ends and starts the heap over a caller-supplied region, releasing
// blocks on free by default.
class cStackProbe : public tScopedHeap<Stack>
{
public:
    signed char* bottom() const { return mBottom; }
    signed char* top() const { return mTop; }
    bool start(void* region, int size, eFreePolicy policy = eFreePolicyReleaseBlocks)
    {
        return init("Stack", region, size, policy, eShutdownPolicyDefault);
    }
};

class StackHeapTest : public HeapKindTest
{
};

TEST_F(StackHeapTest, SixtyFourByteRegionFillsFromBothEnds)
{
    alignas(16) signed char region[64];
    cStackProbe heap;
    ASSERT_TRUE(heap.start(region, sizeof(region)));
    sOutOfMemoryRecord oom;
    heap.setOutOfMemoryExtendedCallback(&recordOutOfMemory, &oom);

    void* first = heap.alloc(10);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(alignedToInStackHeap(first, Stack::kDataAlignment));
    // One fill word, 16 data bytes for the 10 requested, and the block's framing words.
    const int used = kWord + dataBytes(10) + kStackHeapHousekeeping;
    EXPECT_EQ(heap.getUsedBytes(), used);
    EXPECT_EQ(heap.getFreeBytes(), 64 - used);

    // Captures the error lines printed during the failed request so the test can search them for
    // the message.
    const std::string lines = errorLines([&] { EXPECT_EQ(heap.alloc(40), nullptr); });
    EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryAllocationFailed);
    EXPECT_NE(lines.find("Stack heap 'Stack' out of memory : cannot allocate 40 bytes"), std::string::npos)
        << lines;
    EXPECT_EQ(oom.calls, 1);
    EXPECT_EQ(oom.heap, &heap);
    EXPECT_EQ(oom.size, 40);
    EXPECT_EQ(heap.getUsedBytes(), used); // a failed request writes nothing

    // Exactly what is left, less the top block's words and its fill word.
    const int exact = heap.getFreeBytes() - kWord - kStackHeapHousekeeping;
    void* top = heap.alloc(exact, true);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(alignedToInStackHeap(top, Stack::kDataAlignment));
    // After the exact fit, the two ends meet and nothing is free.
    EXPECT_EQ(heap.bottom(), heap.top());
    EXPECT_EQ(heap.getFreeBytes(), 0);
    EXPECT_TRUE(heap.validate());

    heap.free(top, exact, true);
    heap.free(first, 10);
    EXPECT_EQ(heap.getUsedBytes(), 0);
    // Freeing both blocks puts each end back at its edge of the region.
    EXPECT_EQ(heap.bottom(), region);
    EXPECT_EQ(heap.top(), region + sizeof(region));
}

TEST_F(StackHeapTest, FreedHolesAreReclaimedWhenTheBlocksBeyondThemGo)
{
    alignas(16) signed char region[256];
    cStackProbe heap;
    ASSERT_TRUE(heap.start(region, sizeof(region)));

    void* a = heap.alloc(8);
    void* b = heap.alloc(8);
    void* c = heap.alloc(8);
    signed char* const bottom = heap.bottom();
    const int used = heap.getUsedBytes();
    // Freeing a middle block leaves the bottom end in place. Only the 8 data bytes leave the
    // count, so the hole's words stay used.
    heap.free(b, 8);
    EXPECT_EQ(heap.bottom(), bottom);
    EXPECT_EQ(heap.getUsedBytes(), used - 8);
    // Freeing the last block also reclaims the hole behind it. The bottom falls back to just past
    // a's data and one word.
    heap.free(c, 8);
    EXPECT_EQ(heap.bottom(), static_cast<signed char*>(a) + 8 + kWord);
    // The reclaimed space is handed out again at b's old address.
    EXPECT_EQ(heap.alloc(8), b);

    void* t1 = heap.alloc(16, true);
    void* t2 = heap.alloc(16, true);
    signed char* const top = heap.top();
    // t1 is the older top block, with t2 beyond it, so freeing t1 leaves the top end in place.
    heap.free(t1, 16, true);
    EXPECT_EQ(heap.top(), top);
    // a is a bottom block, so a free with the top flag is ignored.
    heap.free(a, 8, true); // not a top block: ignored
    // Freeing t2 reclaims t1's hole too, and the top end returns to the region's end.
    heap.free(t2, 16, true);
    EXPECT_EQ(heap.top(), region + sizeof(region));
    EXPECT_TRUE(heap.validate());
}

TEST_F(StackHeapTest, RestoreToMarkGivesBackEverythingAboveIt)
{
    alignas(16) signed char region[512];
    cStackProbe heap;
    ASSERT_TRUE(heap.start(region, sizeof(region)));
    heap.alloc(12);
    heap.alloc(20, true);

    // A mark is an offset of the bottom end, so restoring it never touches the top block taken
    // before it.
    const int mark = heap.mark();
    const int used = heap.getUsedBytes();
    const int free = heap.getFreeBytes();
    void* second = heap.alloc(24);
    ASSERT_NE(heap.allocAligned(8, 64), nullptr);
    // Marks beyond the current bottom end, and negative marks, are refused.
    EXPECT_FALSE(heap.restoreToMark(heap.mark() + kWord)); // above the bottom end
    EXPECT_FALSE(heap.restoreToMark(-1));
    // Inside a block: the walk from the region's start does not end there.
    EXPECT_FALSE(heap.restoreToMark(static_cast<int>(static_cast<signed char*>(second) - region)));

    // Restoring gives back the 24-byte block and the aligned block with its fill words. The counts
    // and the mark match their values when marked.
    EXPECT_TRUE(heap.restoreToMark(mark));
    EXPECT_EQ(heap.getUsedBytes(), used);
    EXPECT_EQ(heap.getFreeBytes(), free);
    EXPECT_EQ(heap.mark(), mark);
    EXPECT_TRUE(heap.validate());
    // The space above the mark is reused from the same address.
    EXPECT_EQ(heap.alloc(24), second);
}

TEST_F(StackHeapTest, AlignedAllocationWritesFillWordsFirst)
{
    alignas(32) signed char region[128];
    cStackProbe heap;
    ASSERT_TRUE(heap.start(region, sizeof(region)));
    void* p = heap.allocAligned(8, 32);
    // Seven fill words and the size word put the data on the next multiple of 32.
    EXPECT_EQ(p, region + 32);
    // Usage counts the seven fill words with the data and framing.
    EXPECT_EQ(heap.getUsedBytes(), 7 * kWord + 8 + kStackHeapHousekeeping);
    uint32_t word;
    std::memcpy(&word, region, sizeof(word));
    // The region's first word holds the fill marker.
    EXPECT_EQ(word, Stack::kFillWord);
    heap.free(p, 8);
    EXPECT_EQ(heap.getUsedBytes(), 0);
    // Freeing the block also releases its fill words, so the bottom returns to the region start.
    EXPECT_EQ(heap.bottom(), region);
}

TEST_F(StackHeapTest, DamagedOrForeignBlocksAreReportedAndLeftAlone)
{
    struct sCase
    {
        const char* operation;
        bool useRealloc;
    };
    const sCase cases[] = {{"free()", false}, {"realloc()", true}};
    for (const sCase& c : cases)
    {
        alignas(16) signed char region[128];
        cStackProbe heap;
        ASSERT_TRUE(heap.start(region, sizeof(region)));
        signed char* p = static_cast<signed char*>(heap.alloc(16));
        // Overwrites the footer word that follows the 16 data bytes.
        std::memset(p + 16, 0x55, kWord); // the footer follows the data
        const int used = heap.getUsedBytes();

        cFxError::setError(0);
        if (c.useRealloc)
            EXPECT_EQ(heap.realloc(p, 16, 64), nullptr);
        else
            heap.free(p, 16);
        EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryInvalidUse) << c.operation;
        const std::string format =
            std::string("Stack heap '%s' detected invalid pointer 0x%p passed to ") + c.operation;
        // The message names the operation that was handed the damaged block.
        EXPECT_EQ(std::string(cFxError::mLastErrorString), formatted(format.c_str(), "Stack", p));
        EXPECT_EQ(heap.getUsedBytes(), used);
        // The block stays counted, and the damage still makes validate fail.
        EXPECT_FALSE(heap.validate());
    }
}

TEST_F(StackHeapTest, OnlyReleasingPoliciesFreeBlocks)
{
    const Stack::eFreePolicy policies[] = {Stack::eFreePolicy(0), Stack::eFreePolicy(1),
                                           Stack::eFreePolicy(2), Stack::eFreePolicyReleaseBlocks};
    for (Stack::eFreePolicy policy : policies)
    {
        alignas(16) signed char region[64];
        cStackProbe heap;
        ASSERT_TRUE(heap.start(region, sizeof(region), policy));
        void* p = heap.alloc(8);
        const int used = heap.getUsedBytes();
        heap.free(p, 8);
        // Under any policy other than ReleaseBlocks, a freed block stays counted.
        EXPECT_EQ(heap.getUsedBytes(), policy == Stack::eFreePolicyReleaseBlocks ? 0 : used) << policy;
    }
}

TEST_F(StackHeapTest, ReallocResizesInPlaceWhereItCanAndMovesOtherwise)
{
    alignas(16) signed char region[256];
    cStackProbe heap;
    ASSERT_TRUE(heap.start(region, sizeof(region)));
    sOutOfMemoryRecord oom;
    heap.setOutOfMemoryExtendedCallback(&recordOutOfMemory, &oom);

    // The last bottom block grows in place.
    signed char* a = static_cast<signed char*>(heap.alloc(16));
    std::memcpy(a, "0123456789abcdef", 16);
    int used = heap.getUsedBytes();
    EXPECT_EQ(heap.realloc(a, 16, 40), a);
    // In place, only the rounded growth is added: dataBytes(40) - 16 = 24.
    EXPECT_EQ(heap.getUsedBytes(), used + dataBytes(40) - 16);

    // Below another block it moves, with its data, and without any
    // out-of-memory report: the move itself succeeds.
    void* b = heap.alloc(32);
    signed char* moved = static_cast<signed char*>(heap.realloc(a, 40, 64));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    EXPECT_EQ(std::memcmp(moved, "0123456789abcdef", 16), 0);
    EXPECT_EQ(oom.calls, 0);

    // Shrinking a block that is not the last keeps its tail as fill words.
    used = heap.getUsedBytes();
    EXPECT_EQ(heap.realloc(b, 32, 8), b);
    // Usage is unchanged because the cut tail stays as fill words.
    EXPECT_EQ(heap.getUsedBytes(), used);
    EXPECT_TRUE(heap.validate());

    // A request nothing can meet runs the out-of-memory path once.
    EXPECT_EQ(heap.realloc(b, 8, 4096), nullptr);
    EXPECT_EQ(oom.calls, 1);

    heap.free(moved, 64);
    heap.free(b, 8);
    EXPECT_EQ(heap.getUsedBytes(), 0);
    // The bottom end is back at the region start, so the space a moved away from was released as
    // well.
    EXPECT_EQ(heap.bottom(), region);
}

TEST_F(StackHeapTest, AlignedReallocInPlaceMovesTheDataUpToTheAlignment)
{
    alignas(16) signed char region[128];
    cStackProbe heap;
    ASSERT_TRUE(heap.start(region, sizeof(region)));
    signed char* p = static_cast<signed char*>(heap.alloc(8));
    // The test relies on the first block's data falling between multiples of 16.
    ASSERT_FALSE(alignedToInStackHeap(p, 16));
    std::memcpy(p, "payload", 8);
    const int used = heap.getUsedBytes();

    signed char* q = static_cast<signed char*>(heap.reallocAligned(p, 8, 8, 16));
    // Same size, stricter alignment: the data moves up 8 bytes within the block.
    EXPECT_EQ(q, p + 8);
    EXPECT_STREQ(reinterpret_cast<char*>(q), "payload");
    EXPECT_EQ(heap.getUsedBytes(), used + 8); // the block's old start became fill words
    EXPECT_TRUE(heap.validate());
    heap.free(q, 8);
    EXPECT_EQ(heap.getUsedBytes(), 0);
}

TEST_F(StackHeapTest, ParentSuppliesAndTakesBackTheRegion)
{
    tScopedHeap<cFxMemoryHeapPassThru> parent;
    ASSERT_TRUE(parent.init("Parent", 1024));

    cStackProbe orphan;
    // The cast picks the overload that takes a parent heap rather than a region.
    EXPECT_FALSE(orphan.init("Orphan", static_cast<cFxMemoryHeap*>(nullptr), 64,
                             Stack::eFreePolicyReleaseBlocks, Stack::eShutdownPolicyDefault));
    EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryInvalidUse);
    EXPECT_STREQ(cFxError::mLastErrorString, "Stack heap 'Orphan' requires non-null parent heap");

    cStackProbe greedy;
    EXPECT_FALSE(
        greedy.init("Greedy", &parent, 4096, Stack::eFreePolicyReleaseBlocks, Stack::eShutdownPolicyDefault));
    EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryAllocationFailed);
    EXPECT_STREQ(cFxError::mLastErrorString,
                 "Failed to allocate 4096 bytes from heap 'Parent' whilst creating sub-heap 'Greedy'");
    // It stays registered and uninitialised, so it cannot be initialised again.
    EXPECT_FALSE(
        greedy.init("Greedy", &parent, 64, Stack::eFreePolicyReleaseBlocks, Stack::eShutdownPolicyDefault));

    cStackProbe child;
    ASSERT_TRUE(
        child.init("Child", &parent, 256, Stack::eFreePolicyReleaseBlocks, Stack::eShutdownPolicyDefault));
    EXPECT_EQ(parent.getUsedBytes(), 256);
    cFxMemoryHeapInfo info;
    child.getInfo(info);
    EXPECT_EQ(info.mHeapKind, Stack::kHeapKind);
    EXPECT_EQ(info.mParentHeap, &parent);
    // The flag is set for a region supplied by a parent.
    EXPECT_TRUE(info.mRegionFlag);
    EXPECT_TRUE(child.isStackHeap());
    // Shutdown returns the 256 bytes to the parent and clears the heap's name.
    EXPECT_TRUE(child.shutdown());
    EXPECT_EQ(parent.getUsedBytes(), 0);
    EXPECT_FALSE(child.isInitialized());
    EXPECT_STREQ(child.getName(), "");
}

TEST_F(StackHeapTest, ListingVisitsBottomBlocksInUse)
{
    alignas(16) signed char region[256];
    cStackProbe heap;
    ASSERT_TRUE(heap.start(region, sizeof(region)));
    void* a = heap.alloc(8);
    void* b = heap.alloc(16);
    void* c = heap.alloc(24);
    heap.alloc(8, true);
    heap.free(b, 16);

    struct sSeen
    {
        std::vector<void*> blocks;
        std::vector<int> sizes;
    } seen;
    heap.forAllAllocated(
        [](void* block, int size, void* context)
        {
            static_cast<sSeen*>(context)->blocks.push_back(block);
            static_cast<sSeen*>(context)->sizes.push_back(size);
        },
        &seen);
    // The freed b and the top block are not visited. Each size is reported as the requested size,
    // 8 and 24.
    EXPECT_EQ(seen.blocks, (std::vector<void*>{a, c}));
    EXPECT_EQ(seen.sizes, (std::vector<int>{8, 24}));
    EXPECT_TRUE(heap.isInAllocatedRange(c, 24));
    // The range check fails once the span runs past c's 24 bytes.
    EXPECT_FALSE(heap.isInAllocatedRange(c, 64));
}

} // namespace
