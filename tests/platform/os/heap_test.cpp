/*
 * Tests the heap allocator. Each run of the fixture hands OSInitAlloc a fresh malloc'd megabyte,
 * builds one heap over what is left, and destroys it afterwards. The tests check alignment and
 * disjoint blocks, and that freed neighbours merge back into one span. They also check that bad
 * frees are reported on stderr without harming live blocks, that the current heap and the two heap
 * slots behave, and that several threads can allocate at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Each test gives the allocator a fresh range of its own memory.
class OSHeapTest : public ::testing::Test
{
protected:
    static constexpr size_t kRangeSize = 1 << 20;

    void SetUp() override
    {
        mRange = static_cast<uint8_t*>(std::malloc(kRangeSize));
        ASSERT_NE(mRange, nullptr);
        // Starting 3 bytes into the malloc'd range makes the start misaligned, so the returned low
        // bound has to be rounded up. The 2 matches the two heap slots the slot test fills.
        mArenaLo = OSInitAlloc(mRange + 3, mRange + kRangeSize, 2);
        ASSERT_NE(mArenaLo, nullptr);
        mHeap = OSCreateHeap(mArenaLo, mRange + kRangeSize);
        ASSERT_NE(mHeap, OS_INVALID_HEAP);
    }
    void TearDown() override
    {
        OSDestroyHeap(mHeap);
        std::free(mRange);
    }

    uint8_t* mRange = nullptr;
    void* mArenaLo = nullptr;
    OSHeapHandle mHeap = OS_INVALID_HEAP;
};

TEST_F(OSHeapTest, InitAllocReturnsAnAlignedLowBoundAboveItsBookkeeping)
{
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mArenaLo) % 32, 0u);
    EXPECT_GT(static_cast<uint8_t*>(mArenaLo), mRange + 3);
    // The expected top is the range end rounded down to 32. For example, an end at 0x1010 gives
    // 0x1000, so the total is that minus the aligned low bound.
    const uintptr_t end = reinterpret_cast<uintptr_t>(mRange + kRangeSize) & ~uintptr_t(31);
    EXPECT_EQ(OSHostGetHeapTotalSize(mHeap), end - reinterpret_cast<uintptr_t>(mArenaLo));
    EXPECT_EQ(OSHostGetHeapTotalSize(OS_INVALID_HEAP), 0u);
    // Eight bytes cannot hold the allocator's bookkeeping, so this call is expected to fail with
    // null.
    EXPECT_EQ(OSInitAlloc(mRange, mRange + 8, 2), nullptr);
}

TEST_F(OSHeapTest, BlocksAreAlignedDisjointAndWritable)
{
    // The sizes cover zero, sizes just below, at and above one 32-byte unit, and a size just past
    // 64 KiB.
    const uint32_t sizes[] = {0, 1, 31, 32, 33, 100, 4096, 65537};
    std::vector<std::pair<uint8_t*, uint32_t>> blocks;
    for (uint32_t size : sizes)
    {
        uint8_t* p = static_cast<uint8_t*>(OSAllocFromHeap(mHeap, size));
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % OS_HEAP_ALIGNMENT, 0u) << size;
        // The fill byte is the low byte of the size. For example, 4096 fills with 0 and 65537 with
        // 1, so each block can later be recognised.
        std::memset(p, static_cast<int>(size & 0xFF), size);
        blocks.emplace_back(p, size);
    }
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        for (uint32_t j = 0; j < blocks[i].second; ++j)
        {
            ASSERT_EQ(blocks[i].first[j], static_cast<uint8_t>(blocks[i].second & 0xFF));
        }
        for (size_t k = i + 1; k < blocks.size(); ++k)
        {
            const bool apart = blocks[i].first + blocks[i].second <= blocks[k].first ||
                               blocks[k].first + blocks[k].second <= blocks[i].first;
            EXPECT_TRUE(apart);
        }
    }
    for (auto& block : blocks)
    {
        OSFreeToHeap(mHeap, block.first);
    }
}

TEST_F(OSHeapTest, FreedNeighboursMergeSoTheWholeHeapCanBeTakenAgain)
{
    // Asking for the full total fails, because the blocks need room beyond their payload. The
    // final checks allow 64 bytes for this.
    EXPECT_EQ(OSAllocFromHeap(mHeap, OSHostGetHeapTotalSize(mHeap)), nullptr);
    std::vector<void*> blocks;
    while (void* p = OSAllocFromHeap(mHeap, 1000))
    {
        blocks.push_back(p);
    }
    ASSERT_GT(blocks.size(), 100u);
    // Free in an order that leaves holes before they join up.
    for (size_t i = 0; i < blocks.size(); i += 2)
        OSFreeToHeap(mHeap, blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2)
        OSFreeToHeap(mHeap, blocks[i]);
    // This near-whole-heap request succeeds only if every freed neighbour was merged back.
    const uint32_t nearlyAll = OSHostGetHeapTotalSize(mHeap) - 64;
    void* big = OSAllocFromHeap(mHeap, nearlyAll);
    EXPECT_NE(big, nullptr);
    OSFreeToHeap(mHeap, big);
}

TEST_F(OSHeapTest, ForeignAndRepeatedFreesAreReportedAndIgnored)
{
    void* kept = OSAllocFromHeap(mHeap, 64);
    void* p = OSAllocFromHeap(mHeap, 64);
    int onStack = 0;
    // All the bad frees are captured together. The report must name a pointer the heap did not
    // hand out and the invalid heap as -1.
    testing::internal::CaptureStderr();
    OSFreeToHeap(mHeap, p);
    OSFreeToHeap(mHeap, p);
    OSFreeToHeap(mHeap, &onStack);
    // A pointer 32 bytes into a live block is not a block start, so it must be rejected like a
    // foreign pointer.
    OSFreeToHeap(mHeap, static_cast<uint8_t*>(kept) + 32);
    OSFreeToHeap(OS_INVALID_HEAP, kept);
    OSFreeToHeap(mHeap, nullptr);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("was not allocated from heap"), std::string::npos);
    EXPECT_NE(report.find("invalid heap -1"), std::string::npos);
    // The heap is intact: the kept block is still live and freeing it works.
    std::memset(kept, 7, 64);
    void* again = OSAllocFromHeap(mHeap, 64);
    EXPECT_NE(again, kept);
    // The next 64-byte request reuses p's slot. This shows that the double free and the foreign
    // frees left the free list unchanged.
    EXPECT_EQ(again, p);
    OSFreeToHeap(mHeap, again);
    OSFreeToHeap(mHeap, kept);
}

TEST_F(OSHeapTest, CurrentHeapAndHeapSlots)
{
    EXPECT_EQ(OSGetCurrentHeap(), OS_INVALID_HEAP);
    // OSSetCurrentHeap returns the previous current heap, which is still the invalid handle here.
    EXPECT_EQ(OSSetCurrentHeap(mHeap), OS_INVALID_HEAP);
    EXPECT_EQ(OSGetCurrentHeap(), mHeap);
    alignas(32) static uint8_t second[4096];
    EXPECT_EQ(OSCreateHeap(second, second + 16), OS_INVALID_HEAP); // too small
    const OSHeapHandle other = OSCreateHeap(second, second + sizeof(second));
    EXPECT_NE(other, OS_INVALID_HEAP);
    EXPECT_EQ(OSCreateHeap(second, second + sizeof(second)), OS_INVALID_HEAP); // both slots taken
    // Handle 7 names no slot, so allocation must refuse it.
    EXPECT_EQ(OSAllocFromHeap(7, 16), nullptr);
    OSDestroyHeap(other);
    OSDestroyHeap(mHeap);
    // Destroying the heap that is current also clears the current heap.
    EXPECT_EQ(OSGetCurrentHeap(), OS_INVALID_HEAP);
    EXPECT_EQ(OSAllocFromHeap(mHeap, 16), nullptr);
}

ENGINE_TEST_STARTS_THREADS(OSHeapTest, ThreadsAllocatingAtOnceNeverShareABlock);
TEST_F(OSHeapTest, ThreadsAllocatingAtOnceNeverShareABlock)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    std::atomic<int> corrupted{0};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    // The request sizes cycle from 48 to 144 in steps of 16 (i = 3 gives 96). Only
                    // the first 48 bytes are written, which fits the smallest size.
                    uint8_t* p = static_cast<uint8_t*>(OSAllocFromHeap(mHeap, 48 + (i % 7) * 16));
                    if (!p)
                        continue;
                    std::memset(p, t + 1, 48);
                    // Yielding between the write and the check gives other threads time to
                    // allocate overlapping memory if the heap were not locked.
                    std::this_thread::yield();
                    for (int j = 0; j < 48; ++j)
                    {
                        if (p[j] != t + 1)
                        {
                            corrupted.fetch_add(1);
                            break;
                        }
                    }
                    OSFreeToHeap(mHeap, p);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupted.load(), 0);
    // Once every thread is done, a near-whole-heap request proves all blocks came back and merged.
    EXPECT_NE(OSAllocFromHeap(mHeap, OSHostGetHeapTotalSize(mHeap) - 64), nullptr);
}

} // namespace
