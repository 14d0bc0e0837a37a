// The pass-through heap: the C library's allocator and the OS heap within a
// byte budget.

#include "foundation/memory/heaps/pass_through_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "foundation/debug/error.h"
#include "foundation/memory/memory_manager.h"

namespace
{
// Last values given to the extended out-of-memory callback; they are reset before each test.
int sOutOfMemorySize = 0;
cFxMemoryHeap* sOutOfMemoryHeap = nullptr;

void recordPassThroughOutOfMemory(cFxMemoryHeap* heap, int size, void*)
{
    sOutOfMemoryHeap = heap;
    sOutOfMemorySize = size;
}

class PassThroughHeapTest : public testing::Test
{
protected:
    static constexpr int kBudget = 1000;

    void SetUp() override
    {
        ASSERT_TRUE(mHeap.init("PassThru", kBudget));
        // The callback gets null data; it records only the heap and the size.
        mHeap.setOutOfMemoryExtendedCallback(&recordPassThroughOutOfMemory, nullptr);
        sOutOfMemorySize = 0;
        sOutOfMemoryHeap = nullptr;
    }
    void TearDown() override
    {
        // Some tests shut the heap down themselves, and a second shutdown returns false.
        if (mHeap.isInitialized())
            mHeap.shutdown();
    }

    // Scans every slot of the memory manager for this fixture's heap.
    bool isRegistered() const
    {
        for (int i = 0; i < cFxMemoryManager::kMaxHeaps; ++i)
        {
            if (gFxMemManager.getHeap(i) == &mHeap)
                return true;
        }
        return false;
    }

    cFxMemoryHeapPassThru mHeap;
};

TEST_F(PassThroughHeapTest, InitRegistersAndDescribesTheHeap)
{
    cFxMemoryHeapInfo info;
    mHeap.getInfo(info);
    EXPECT_STREQ(info.mName, "PassThru");
    EXPECT_EQ(info.mHeapKind, 1);
    EXPECT_EQ(info.mFreeBytes, kBudget);
    EXPECT_EQ(info.mParentHeap, nullptr);
    EXPECT_TRUE(isRegistered());
    EXPECT_TRUE(mHeap.validate());
    // A second init is refused while the heap is initialised.
    EXPECT_FALSE(mHeap.init("Again", 10));
}

TEST_F(PassThroughHeapTest, ShutdownUnregistersAndClearsTheDescription)
{
    EXPECT_TRUE(mHeap.shutdown());
    EXPECT_FALSE(isRegistered());
    EXPECT_FALSE(mHeap.isInitialized());
    // After shutdown the heap no longer validates, and its name and free bytes are cleared.
    EXPECT_FALSE(mHeap.validate());
    EXPECT_STREQ(mHeap.getName(), "");
    EXPECT_EQ(mHeap.getFreeBytes(), 0);
    EXPECT_FALSE(mHeap.shutdown());
}

TEST_F(PassThroughHeapTest, CountsWhatCallersAskAndHandBack)
{
    void* plain = mHeap.alloc(100);
    void* aligned = mHeap.allocAligned(200, 8);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(aligned, nullptr);
    // Only 8-byte alignment was asked for, yet the test expects the block on a multiple of 32.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 32, 0u);
    // Only the requested sizes are counted: 100 + 200 = 300.
    EXPECT_EQ(mHeap.getUsedBytes(), 300);
    EXPECT_EQ(mHeap.getFreeBytes(), kBudget - 300);

    std::memset(plain, 0x5A, 100);
    void* grown = mHeap.realloc(plain, 100, 150);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(grown)[99], 0x5A);
    // Growing 100 to 150 adds the 50-byte difference and keeps the old bytes.
    EXPECT_EQ(mHeap.getUsedBytes(), 350);

    mHeap.free(grown, 150);
    mHeap.freeAligned(aligned, 200);
    // Null frees of either kind leave the counts unchanged.
    mHeap.free(nullptr, 50);
    mHeap.freeAligned(nullptr, 50);
    EXPECT_EQ(mHeap.getUsedBytes(), 0);
    EXPECT_EQ(mHeap.getFreeBytes(), kBudget);
}

TEST_F(PassThroughHeapTest, RequestsBeyondTheBudgetFailThroughTheOutOfMemoryPath)
{
    struct sCase
    {
        const char* name;
        void* (*request)(cFxMemoryHeapPassThru&);
        int reported;
    };
    const sCase cases[] = {
        {"alloc", [](cFxMemoryHeapPassThru& h) { return h.alloc(kBudget + 1); }, kBudget + 1},
        {"allocAligned", [](cFxMemoryHeapPassThru& h) { return h.allocAligned(kBudget + 1, 32); },
         kBudget + 1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cFxError::setError(0);
        EXPECT_EQ(c.request(mHeap), nullptr);
        EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryAllocationFailed);
        EXPECT_EQ(sOutOfMemoryHeap, &mHeap);
        // For a fresh request, the callback receives the full requested size.
        EXPECT_EQ(sOutOfMemorySize, c.reported);
        EXPECT_EQ(mHeap.getUsedBytes(), 0);
    }
}

TEST_F(PassThroughHeapTest, ReallocBeyondTheBudgetReportsTheGrowthAndKeepsTheBlock)
{
    void* p = mHeap.alloc(600);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mHeap.realloc(p, 600, 1100), nullptr);
    // A failed growth reports only the increase, 1100 - 600 = 500, and the block stays counted at
    // 600.
    EXPECT_EQ(sOutOfMemorySize, 500);
    EXPECT_EQ(mHeap.getUsedBytes(), 600);
    // A null block with old size 0 is not treated as a fresh allocation; it returns null.
    EXPECT_EQ(mHeap.realloc(nullptr, 0, 10), nullptr);
    mHeap.free(p, 600);
}

TEST_F(PassThroughHeapTest, ReallocToZeroFreesTheBlock)
{
    void* p = mHeap.alloc(64);
    ASSERT_NE(p, nullptr);
    // Reallocating to 0 returns null and uncounts the block.
    EXPECT_EQ(mHeap.realloc(p, 64, 0), nullptr);
    EXPECT_EQ(mHeap.getUsedBytes(), 0);
}

TEST_F(PassThroughHeapTest, ReallocAlignedIsAlwaysNull)
{
    void* p = mHeap.allocAligned(100, 32);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mHeap.reallocAligned(p, 100, 120, 32), nullptr);
    // Growth within the budget returns null without running the callback.
    EXPECT_EQ(sOutOfMemorySize, 0);
    // Growth beyond the budget first runs the out-of-memory path with the new size.
    EXPECT_EQ(mHeap.reallocAligned(p, 100, kBudget + 200, 32), nullptr);
    // Unlike realloc, the aligned path reports the new size, not the growth. The block stays
    // counted at 100.
    EXPECT_EQ(sOutOfMemorySize, kBudget + 200);
    EXPECT_EQ(mHeap.getUsedBytes(), 100);
    mHeap.freeAligned(p, 100);
}

TEST_F(PassThroughHeapTest, ListsAndVisitsNothing)
{
    void* p = mHeap.alloc(10);
    int visits = 0;
    mHeap.forAllAllocated([](void*, int, void* count) { ++*static_cast<int*>(count); }, &visits);
    EXPECT_EQ(visits, 0);
    // The pass-through heap tracks no blocks, so even a live block is not in its allocated range.
    EXPECT_FALSE(mHeap.isInAllocatedRange(p, 10));
    mHeap.free(p, 10);
}

} // namespace
