// The wrappers' bookkeeping around the heap kinds.

#include "game/heap_wrappers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/heaps/stack_heap.h"
#include "foundation/memory/memory_manager.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{
constexpr int kBudget = 64 * 1024;

// A trace line: the heap and operation, the block's first and end addresses,
// then the figures.
::testing::AssertionResult isTraceLine(const std::string& line, const std::string& head,
                                       const std::string& tail)
{
    const std::size_t arrow = line.find("] -> [0x");
    const std::size_t length = line.find("] length, ");
    if (line.rfind(head, 0) == 0 && arrow != std::string::npos && length != std::string::npos &&
        arrow < length && line.size() >= tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "unexpected trace line: " << line;
}

// A pass-through heap counts exactly the sizes it is handed, which shows what
// the wrapper passes on.
class HeapWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mHeap.init("Wrapped", kBudget)); }
    void TearDown() override { mHeap.shutdown(); }

    Mem::cQelPassThroughHeap mHeap;
};

TEST_F(HeapWrapperTest, ZeroSizedRequestsReturnNullWithoutCounting)
{
    EXPECT_EQ(mHeap.alloc(0), nullptr);
    EXPECT_EQ(mHeap.allocAligned(0, 32), nullptr);
    EXPECT_EQ(mHeap.getAllocCount(), 0);
    EXPECT_EQ(mHeap.getUsedBytes(), 0);
}

TEST_F(HeapWrapperTest, CountsAllocationsLessReleasesAndKeepsThePeak)
{
    void* a = mHeap.alloc(100);
    void* b = mHeap.allocAligned(200, 32);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(mHeap.getAllocCount(), 2);
    EXPECT_EQ(mHeap.getPeakBytes(), 300);

    mHeap.free(a, 100);
    mHeap.freeAligned(b, 200);
    EXPECT_EQ(mHeap.getAllocCount(), 0);
    EXPECT_EQ(mHeap.getUsedBytes(), 0);
    EXPECT_EQ(mHeap.getPeakBytes(), 300);
}

TEST_F(HeapWrapperTest, FreeOfNullDoesNothing)
{
    void* a = mHeap.alloc(64);
    mHeap.free(nullptr, 64);
    mHeap.freeAligned(nullptr, 64);
    EXPECT_EQ(mHeap.getAllocCount(), 1);
    EXPECT_EQ(mHeap.getUsedBytes(), 64);
    mHeap.free(a, 64);
}

TEST_F(HeapWrapperTest, FreeWithSizeZeroReleasesWithSizeFour)
{
    void* a = mHeap.alloc(64);
    ASSERT_NE(a, nullptr);
    mHeap.free(a, 0);
    EXPECT_EQ(mHeap.getAllocCount(), 0);
    EXPECT_EQ(mHeap.getUsedBytes(), 60);
}

// A request the heap cannot meet counts while the heap is asked, so that the
// out-of-memory report shows it, and not after: it made no block.
TEST_F(HeapWrapperTest, AFailedRequestCountsOnlyWhileTheHeapIsAsked)
{
    static int countInReport;
    countInReport = -1;
    mHeap.setOutOfMemoryExtendedCallback(
        [](cFxMemoryHeap* heap, int, void*)
        { countInReport = static_cast<Mem::cQelPassThroughHeap*>(heap)->getAllocCount(); },
        nullptr);
    void* held = mHeap.alloc(16);
    EXPECT_EQ(mHeap.alloc(kBudget), nullptr);
    EXPECT_EQ(countInReport, 2);
    EXPECT_EQ(mHeap.getAllocCount(), 1);
    EXPECT_EQ(mHeap.realloc(nullptr, 0, kBudget), nullptr) << "the pass-through heap reallocates no block";
    EXPECT_EQ(mHeap.getAllocCount(), 1);
    mHeap.free(held, 16);
    EXPECT_EQ(mHeap.getAllocCount(), 0);
}

TEST_F(HeapWrapperTest, TraceLogsEveryAllocationAndRelease)
{
    cDebugCapture capture;
    void* a = mHeap.alloc(48);
    EXPECT_TRUE(capture.untouched());

    mHeap.setTrace(true);
    void* b = mHeap.alloc(16);
    EXPECT_TRUE(isTraceLine(capture.last(), "Wrapped::alloc     [0x",
                            "       16 bytes,       64 bytes used,        2 allocs after\n"));
    mHeap.free(b, 16);
    EXPECT_TRUE(isTraceLine(capture.last(), "Wrapped::free      [0x",
                            "       16 bytes,       48 bytes used,        1 allocs after\n"));
    void* c = mHeap.allocAligned(32, 32);
    EXPECT_TRUE(
        isTraceLine(capture.last(), "Wrapped::allocAligned   [0x",
                    "       32 bytes, 00000032 alignment,       80 bytes used,        2 allocs after\n"));
    mHeap.freeAligned(c, 32);
    EXPECT_TRUE(isTraceLine(capture.last(), "Wrapped::freeAligned   [0x",
                            "       32 bytes,       48 bytes used,        1 allocs after\n"));
    mHeap.setTrace(false);
    mHeap.free(a, 48);
}

// A negative size is refused for every kind: null, and the block stays,
// counted (the pass-through and stack kinds themselves free it, and return
// the null a failed request returns with its block kept).
TEST(HeapWrapperKindsTest, ANegativeReallocationSizeKeepsTheBlock)
{
    cFxMemoryHeapPassThru root;
    ASSERT_TRUE(root.init("Root", 1 << 22));
    Mem::cQelPassThroughHeap passThrough;
    ASSERT_TRUE(passThrough.init("PassThrough", kBudget));
    Mem::cQelBinnedHeap binned;
    ASSERT_TRUE(binned.init("Binned", &root, 1 << 20));
    Mem::cQelStackHeap stack;
    ASSERT_TRUE(stack.init("Stack", &root, 1 << 20, cFxMemoryHeapStack::eFreePolicyReleaseBlocks,
                           cFxMemoryHeapStack::eShutdownPolicyDefault));
    cFxMemoryHeap* const heaps[] = {&passThrough, &binned, &stack};
    const Mem::cQelHeapHelper* const helpers[] = {&passThrough, &binned, &stack};
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(heaps[k]->getName());
        void* p = heaps[k]->alloc(64);
        ASSERT_NE(p, nullptr);
        const int used = heaps[k]->getUsedBytes();
        EXPECT_EQ(heaps[k]->realloc(p, 64, -1), nullptr);
        EXPECT_EQ(heaps[k]->reallocAligned(p, 64, -1, 32), nullptr);
        EXPECT_EQ(helpers[k]->getAllocCount(), 1);
        EXPECT_EQ(heaps[k]->getUsedBytes(), used);
        heaps[k]->free(p, 64);
        EXPECT_EQ(helpers[k]->getAllocCount(), 0);
    }
    stack.shutdown();
    binned.shutdown();
    passThrough.shutdown();
    root.shutdown();
}

// The stack heap's two ends are counted alike; its plain free, which is its
// bottom free, once.
TEST(HeapWrapperKindsTest, TheStackHeapsTopBlocksAreCounted)
{
    cFxMemoryHeapPassThru root;
    ASSERT_TRUE(root.init("Root", 1 << 22));
    Mem::cQelStackHeap stack;
    ASSERT_TRUE(stack.init("Stack", &root, 1 << 20, cFxMemoryHeapStack::eFreePolicyReleaseBlocks,
                           cFxMemoryHeapStack::eShutdownPolicyDefault));
    void* top = stack.alloc(64, true);
    void* bottom = stack.alloc(64);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(stack.getAllocCount(), 2);
    stack.free(bottom, 64);
    EXPECT_EQ(stack.getAllocCount(), 1);
    stack.free(top, 64, true);
    EXPECT_EQ(stack.getAllocCount(), 0);
    EXPECT_EQ(stack.getUsedBytes(), 0);
    stack.shutdown();
    root.shutdown();
}

// Destroying a heap reports the blocks still allocated; an empty heap says
// nothing.
TEST(HeapWrapperDestructionTest, ReportsLiveAllocations)
{
    const char* const names[] = {"Empty", "Live"};
    const int blocks[] = {0, 2};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(names[i]);
        alignas(Mem::cQelPassThroughHeap) unsigned char storage[sizeof(Mem::cQelPassThroughHeap)];
        auto* heap = ::new (static_cast<void*>(storage)) Mem::cQelPassThroughHeap;
        ASSERT_TRUE(heap->init(names[i], kBudget));
        void* held[2] = {};
        for (int b = 0; b < blocks[i]; ++b)
            held[b] = heap->alloc(8);

        cFxMemoryHeap* const registered = heap;
        {
            cDebugCapture capture;
            heap->~cQelPassThroughHeap();
            if (blocks[i] == 0)
                EXPECT_TRUE(capture.untouched());
            else
                EXPECT_STREQ(capture.last(), "Live::~Live            2 allocs after\n");
        }
        // No heap shuts itself down when destroyed; keep the registry clean.
        gFxMemManager.removeHeapFromList(registered);
        for (void* p : held)
            std::free(p);
    }
}

// The binned wrapper takes the shared lock once around the heap's operation
// and its own figures, so threads allocating together leave the count and the
// peak exact, while another thread reads them without a lock.
ENGINE_TEST_SUITE_STARTS_THREADS(BinnedHeapWrapperTest);
TEST(BinnedHeapWrapperTest, ThreadsAllocatingTogetherKeepCountAndPeakExact)
{
    cFxMemoryHeapPassThru root;
    ASSERT_TRUE(root.init("Root", 1 << 22));
    Mem::cQelBinnedHeap heap;
    ASSERT_TRUE(heap.init("Shared", &root, 1 << 21));
    EXPECT_EQ(heap.getParent(), &root);

    constexpr int kThreads = 4;
    constexpr int kBlocks = 300;
    constexpr int kChunkBytes = 112; // a 100-byte request with its size word, rounded to 16
    std::vector<std::vector<void*>> blocks(kThreads);
    std::atomic<bool> running{true};
    std::atomic<int> impossible{0};
    std::thread watcher(
        [&]
        {
            while (running.load())
                if (heap.getAllocCount() < 0 || heap.getPeakBytes() > kThreads * kBlocks * kChunkBytes)
                    ++impossible;
        });
    auto inParallel = [&](auto work)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(work, t);
        for (std::thread& thread : threads)
            thread.join();
    };
    inParallel(
        [&](int t)
        {
            for (int i = 0; i < kBlocks; ++i)
                blocks[t].push_back(heap.alloc(100));
        });
    EXPECT_EQ(heap.getAllocCount(), kThreads * kBlocks);
    EXPECT_EQ(heap.getUsedBytes(), kThreads * kBlocks * kChunkBytes);
    EXPECT_EQ(heap.getPeakBytes(), heap.getUsedBytes());
    inParallel(
        [&](int t)
        {
            for (void* p : blocks[t])
                heap.free(p, 100);
        });
    running = false;
    watcher.join();
    EXPECT_EQ(impossible.load(), 0);
    EXPECT_EQ(heap.getAllocCount(), 0);
    EXPECT_EQ(heap.getUsedBytes(), 0);
    EXPECT_EQ(heap.getPeakBytes(), kThreads * kBlocks * kChunkBytes);
    heap.shutdown();
    root.shutdown();
}
} // namespace
