// The thread-safe binned and stack heaps: concurrent traffic, the one lock
// shared by all binned heaps, and callbacks that query heaps under the lock.
// Run in the Tsan build as well.

#include "foundation/memory/heaps/thread_safe_heaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "foundation/memory/heaps/binned_heap_internal.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "tests/foundation/heap_kinds_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{
using BinnedSafe = cFxMemoryHeapBinnedThreadSafe;
using StackSafe = cFxMemoryHeapStackThreadSafe;

class ThreadSafeHeapsTest : public HeapKindTest
{
protected:
    void SetUp() override
    {
        HeapKindTest::SetUp();
        // The parent is set up before the children because each child's init draws its region from
        // &mParent; the children take 1 MiB + 1 MiB + 4 MiB = 6 MiB of the parent's 16 MiB.
        ASSERT_TRUE(mParent.init("Parent", 1 << 24));
        ASSERT_TRUE(mFirst.init("First", &mParent, 1 << 20));
        ASSERT_TRUE(mSecond.init("Second", &mParent, 1 << 20));
        ASSERT_TRUE(mStack.init("Stack", &mParent, 1 << 22, StackSafe::eFreePolicyReleaseBlocks,
                                StackSafe::eShutdownPolicyDefault));
    }

    tScopedHeap<cFxMemoryHeapPassThru> mParent;
    tScopedHeap<BinnedSafe> mFirst;
    tScopedHeap<BinnedSafe> mSecond;
    tScopedHeap<StackSafe> mStack;
};

ENGINE_TEST_STARTS_THREADS(ThreadSafeHeapsTest, ConcurrentTrafficLeavesEveryHeapAsItStarted);
TEST_F(ThreadSafeHeapsTest, ConcurrentTrafficLeavesEveryHeapAsItStarted)
{
    // Used bytes are recorded before the traffic so the final check compares against each heap's
    // starting figure rather than assuming zero.
    cFxMemoryHeap* const heaps[] = {&mFirst, &mSecond, &mStack};
    int startUsed[3];
    for (int i = 0; i < 3; ++i)
        startUsed[i] = heaps[i]->getUsedBytes();

    constexpr int kThreads = 4;
    constexpr int kSteps = 3000;
    std::atomic<int> damaged{0};
    std::atomic<int> failed{0};
    // Each thread runs this with its own seed and its own live list, so only the three heaps are
    // shared between threads; a byte that no longer matches its block's fill means some other
    // allocation wrote into the block.
    auto traffic = [&](unsigned seed)
    {
        struct sBlock
        {
            cFxMemoryHeap* heap;
            unsigned char* p;
            int size;
            unsigned char fill;
        };
        std::vector<sBlock> live;
        std::mt19937 random(seed);
        // Counts at most one damage per block, frees with the same size the block was allocated
        // with, and erases by index so the remaining blocks keep their order.
        auto release = [&](size_t index)
        {
            const sBlock& block = live[index];
            for (int i = 0; i < block.size; ++i)
                if (block.p[i] != block.fill)
                {
                    ++damaged;
                    break;
                }
            block.heap->free(block.p, block.size);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
        };
        for (int step = 0; step < kSteps; ++step)
        {
            // A thread holds at most 32 live blocks; below that, a coin flip picks between
            // allocating and freeing, so the live count drifts up and down.
            if (live.size() < 32 && random() % 2 == 0)
            {
                cFxMemoryHeap* heap = heaps[random() % 3];
                // Sizes run from 1 to 512: a random value of 511 gives 1 + 511 = 512.
                const int size = 1 + static_cast<int>(random() % 512);
                // One allocation in four asks for 64-byte alignment, so aligned and plain blocks
                // are mixed in every heap.
                void* p = random() % 4 == 0 ? heap->allocAligned(size, 64) : heap->alloc(size);
                if (p == nullptr)
                {
                    ++failed;
                    continue;
                }
                const sBlock block{heap, static_cast<unsigned char*>(p), size,
                                   static_cast<unsigned char>(seed + step)};
                std::memset(block.p, block.fill, static_cast<size_t>(size));
                live.push_back(block);
            }
            else if (!live.empty())
            {
                release(random() % live.size());
            }
            // Every 64th step validates a random heap while other threads may be allocating from
            // it.
            if (step % 64 == 0)
                heaps[random() % 3]->validate();
        }
        // Draining from the back makes each erase cheap and leaves no block behind when the thread
        // ends.
        while (!live.empty())
            release(live.size() - 1);
    };
    std::vector<std::thread> threads;
    // Seeds 1000 to 1003 give each thread a distinct sequence.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(traffic, 1000u + static_cast<unsigned>(t));
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(damaged.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(heaps[i]->validate()) << heaps[i]->getName();
        EXPECT_EQ(heaps[i]->getUsedBytes(), startUsed[i]) << heaps[i]->getName();
    }
}

// FNV-1a 32-bit hash, using its standard offset basis and prime.
uint32_t checksum(const unsigned char* p, int size)
{
    uint32_t hash = 2166136261u;
    for (int i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 16777619u;
    return hash;
}

// Four threads replace blocks of one heap as fast as they can while a fifth
// reads its figures. Afterwards every live block still holds what its owner
// wrote, no two blocks overlap, and the used bytes are the live chunks'.
ENGINE_TEST_STARTS_THREADS(ThreadSafeHeapsTest, FourThreadsChurningOneBinnedHeapLoseAndDoubleNoBlock);
TEST_F(ThreadSafeHeapsTest, FourThreadsChurningOneBinnedHeapLoseAndDoubleNoBlock)
{
    tScopedHeap<BinnedSafe> heap;
    ASSERT_TRUE(heap.init("Churn", &mParent, 4 << 20));

    struct sBlock
    {
        unsigned char* p = nullptr;
        int size = 0;
        uint32_t sum = 0;
    };
    constexpr int kThreads = 4;
    constexpr int kSlots = 256;
    constexpr int kSteps = 20000;
    // Each thread touches only slots[thread], so the heap is the only shared state the churners
    // write.
    std::vector<std::vector<sBlock>> slots(kThreads, std::vector<sBlock>(kSlots));
    std::atomic<int> damaged{0};
    std::atomic<int> failed{0};
    std::atomic<bool> churning{true};
    auto churn = [&](int thread)
    {
        std::mt19937 random(77u + static_cast<unsigned>(thread));
        for (int step = 0; step < kSteps; ++step)
        {
            // An occupied slot is checked against its stored checksum and freed before it is
            // refilled with a new block.
            sBlock& block = slots[thread][random() % kSlots];
            if (block.p != nullptr)
            {
                if (checksum(block.p, block.size) != block.sum)
                    ++damaged;
                heap.free(block.p, block.size);
            }
            // Sizes run from 16 to 1039.
            block.size = 16 + static_cast<int>(random() % 1024);
            block.p = static_cast<unsigned char*>(heap.alloc(block.size));
            // A failed allocation leaves p null, so a later visit to this slot treats it as empty
            // and skips the free.
            if (block.p == nullptr)
            {
                ++failed;
                continue;
            }
            // Random contents make any overlap between blocks almost certain to change a checksum.
            for (int i = 0; i < block.size; ++i)
                block.p[i] = static_cast<unsigned char>(random());
            block.sum = checksum(block.p, block.size);
        }
    };
    std::thread reader(
        [&]
        {
            while (churning.load())
            {
                cFxMemoryHeapInfo info;
                heap.getInfo(info); // both figures under one read lock
                // Used plus free must always equal 4 << 20 = 4194304 bytes; a negative used count
                // or a read taken between two updates would break that sum.
                if (info.mUsedBytes < 0 || info.mUsedBytes + info.mFreeBytes != (4 << 20))
                    ++damaged;
            }
        });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(churn, t);
    for (std::thread& thread : threads)
        thread.join();
    // The flag is cleared only after every churner has joined, so the reader runs for the whole
    // churn.
    churning = false;
    reader.join();

    EXPECT_EQ(damaged.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    int chunkBytes = 0;
    for (const std::vector<sBlock>& owned : slots)
        for (const sBlock& block : owned)
        {
            if (block.p == nullptr)
                continue;
            EXPECT_EQ(checksum(block.p, block.size), block.sum);
            // The heap counts chunk sizes rather than requested sizes, so both the used-bytes
            // total and each block's range are built from the chunk size; the range end subtracts
            // kBhSizeWordBytes.
            const uint32_t chunkSize = bhGetChunkSizeFromPointer(block.p);
            chunkBytes += static_cast<int>(chunkSize);
            const uintptr_t start = reinterpret_cast<uintptr_t>(block.p);
            ranges.emplace_back(start, start + chunkSize - kBhSizeWordBytes);
        }
    // Once the ranges are sorted by start, checking each end against the next start is enough to
    // rule out overlap anywhere.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LE(ranges[i - 1].second, ranges[i].first) << "blocks overlap";
    EXPECT_EQ(heap.getUsedBytes(), chunkBytes);
    // After every slot is freed, used bytes must return to zero and the binned state must pass its
    // consistency check.
    for (const std::vector<sBlock>& owned : slots)
        for (const sBlock& block : owned)
            heap.free(block.p, block.size);
    EXPECT_EQ(heap.getUsedBytes(), 0);
    EXPECT_TRUE(BinnedCore::isConsistent(*heap.getState()));
}

ENGINE_TEST_STARTS_THREADS(ThreadSafeHeapsTest, AllBinnedHeapsShareOneLockAndStackHeapsHaveTheirOwn);
TEST_F(ThreadSafeHeapsTest, AllBinnedHeapsShareOneLockAndStackHeapsHaveTheirOwn)
{
    std::atomic<bool> binnedDone{false};
    std::atomic<bool> stackDone{false};
    void* binnedBlock = nullptr;
    void* stackBlock = nullptr;

    // The test thread holds the binned heaps' static write lock, so mSecond's allocation must
    // block on it, while the stack heap's allocation must complete.
    BinnedSafe::getReadWriteMutex().lockWrite();
    std::thread binned(
        [&]
        {
            binnedBlock = mSecond.alloc(64);
            binnedDone = true;
        });
    std::thread stack(
        [&]
        {
            stackBlock = mStack.alloc(64);
            stackDone = true;
        });
    stack.join(); // the stack heap's lock is not the binned heaps' lock
    EXPECT_TRUE(stackDone.load());
    // This check depends on timing: it shows blocking only if the binned thread would otherwise
    // have finished within 50 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(binnedDone.load()); // any binned heap waits for the shared lock
    // Releasing the lock lets the blocked allocation finish, and the join then sees its flag set.
    BinnedSafe::getReadWriteMutex().unlockWrite();
    binned.join();
    EXPECT_TRUE(binnedDone.load());

    mSecond.free(binnedBlock, 64);
    mStack.free(stackBlock, 64);
}

// Carries the other heap into the callback and the callback's readings out; a -1 left in a field
// shows that the callback never ran.
struct sQuery
{
    cFxMemoryHeap* other;
    int usedInCallback = -1;
    int otherUsedInCallback = -1;
    bool otherValid = false;
};

// Runs from inside the failing allocation and reads both the failing heap and a second heap, so a
// deadlock or a wrong figure there surfaces in the test.
void queryHeaps(cFxMemoryHeap* heap, int, void* data)
{
    sQuery* query = static_cast<sQuery*>(data);
    query->usedInCallback = heap->getUsedBytes();
    query->otherUsedInCallback = query->other->getUsedBytes();
    query->otherValid = query->other->validate();
}

TEST_F(ThreadSafeHeapsTest, OutOfMemoryCallbacksMayQueryHeapsUnderTheLock)
{
    struct sCase
    {
        cFxMemoryHeap* heap;
        cFxMemoryHeap* other;
    };
    // One case pairs two binned heaps, which share a lock; the other has the stack heap query a
    // binned heap.
    const sCase cases[] = {{&mFirst, &mSecond}, {&mStack, &mFirst}};
    for (const sCase& c : cases)
    {
        // Holding 100 bytes makes the used count nonzero, so the comparison is not a trivial 0
        // against 0.
        void* held = c.heap->alloc(100);
        sQuery query{c.other};
        c.heap->setOutOfMemoryExtendedCallback(&queryHeaps, &query);
        // 1 << 23 is 8 MiB, more than either the 1 MiB binned heap or the 4 MiB stack heap holds,
        // so the allocation fails and the callback runs.
        EXPECT_EQ(c.heap->alloc(1 << 23), nullptr);
        EXPECT_EQ(query.usedInCallback, c.heap->getUsedBytes()) << c.heap->getName();
        EXPECT_EQ(query.otherUsedInCallback, c.other->getUsedBytes());
        EXPECT_TRUE(query.otherValid);
        c.heap->free(held, 100);
    }
}

} // namespace
