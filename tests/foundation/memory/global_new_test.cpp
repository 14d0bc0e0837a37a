// The global operator new and delete over the global-new heap, and the C-style
// allocation by memory type.

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "foundation/debug/debug_stream.h"
#include "foundation/debug/error.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "tests/support/threaded_tests.h"

// A death test's child that shuts the memory down gives the heaps' blocks
// back with it (the test records among them): the leak check at its exit would
// report those, not a leak, so the child turns the check off.
static bool sMemoryShutDownOnPurpose = false;
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __lsan_is_turned_off()
{
    return sMemoryShutDownOnPurpose ? 1 : 0;
}
#endif

namespace
{
void showStopText()
{
    std::fprintf(stderr, "%s\n%s\n", cDebugStream::mStopBuf, cFxError::mLastErrorString);
}

bool isAligned(const void* p, std::uintptr_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

// The default global-new heap is a pass-through heap: its used count grows by
// exactly the size each request asks of it.
TEST(GlobalNewTest, ZeroByteRequestsAskTheGlobalNewHeapForFourBytes)
{
    struct sForm
    {
        const char* name;
        void* (*allocate)();
        void (*release)(void*);
    };
    const sForm forms[] = {
        {"new", [] { return ::operator new(0); }, [](void* p) { ::operator delete(p); }},
        {"new[]", [] { return ::operator new[](0); }, [](void* p) { ::operator delete[](p); }},
        {"nothrow new", [] { return ::operator new(0, std::nothrow); },
         [](void* p) { ::operator delete(p, std::nothrow); }},
        {"nothrow new[]", [] { return ::operator new[](0, std::nothrow); },
         [](void* p) { ::operator delete[](p, std::nothrow); }},
    };
    for (const sForm& form : forms)
    {
        SCOPED_TRACE(form.name);
        const int before = gHcGlobalNewMemory->getUsedBytes();
        const int freeBefore = gHcGlobalNewMemory->getFreeBytes();
        void* volatile p = form.allocate();
        const int asked = gHcGlobalNewMemory->getUsedBytes() - before;
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(asked, 4);
        // The block's size prefix is in neither figure.
        EXPECT_EQ(freeBefore - gHcGlobalNewMemory->getFreeBytes(), 4);
        form.release(p);
        EXPECT_EQ(gHcGlobalNewMemory->getUsedBytes(), before);
        EXPECT_EQ(gHcGlobalNewMemory->getFreeBytes(), freeBefore);
    }
}

// The heap's reallocation and aligned blocks count what the caller asked
// for, as its plain blocks do, and its description agrees with its figures.
TEST(GlobalNewTest, ReallocationAndAlignedBlocksCountTheSizesAsked)
{
    // The figures are taken first and checked after: a failed check or a
    // trace allocates through the same heap.
    struct sStep
    {
        int mNewSize; // 0 frees the block
        int mUsed;    // above the figure before the first request
    };
    static constexpr sStep kSteps[] = {{300, 300}, {40, 40}, {4096, 4096}, {0, 0}};
    constexpr int kCount = int(sizeof(kSteps) / sizeof(kSteps[0]));
    struct sSeen
    {
        bool mNull;
        bool mKept;
        int mUsed;
        int mTaken;
        cFxMemoryHeapInfo mInfo;
        int mUsedFigure;
        int mFreeFigure;
    };
    sSeen seen[kCount] = {};

    cFxMemoryHeap* heap = gHcGlobalNewMemory;
    const int before = heap->getUsedBytes();
    const int freeBefore = heap->getFreeBytes();
    void* p = heap->alloc(100);
    const int usedAfterAlloc = heap->getUsedBytes() - before;
    if (p != nullptr)
        std::memset(p, 0x5A, 100);
    for (int i = 0; p != nullptr && i < kCount; ++i)
    {
        p = heap->realloc(p, 0, kSteps[i].mNewSize);
        seen[i].mNull = p == nullptr;
        seen[i].mKept = p != nullptr && static_cast<unsigned char*>(p)[0] == 0x5A;
        seen[i].mUsed = heap->getUsedBytes() - before;
        seen[i].mTaken = freeBefore - heap->getFreeBytes();
        heap->getInfo(seen[i].mInfo);
        seen[i].mUsedFigure = heap->getUsedBytes();
        seen[i].mFreeFigure = heap->getFreeBytes();
    }
    void* aligned = heap->allocAligned(200, 32);
    const int usedAligned = heap->getUsedBytes() - before;
    heap->freeAligned(aligned, 0);
    const int usedAtEnd = heap->getUsedBytes();
    const int freeAtEnd = heap->getFreeBytes();

    EXPECT_EQ(usedAfterAlloc, 100);
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(seen[i].mNull, kSteps[i].mNewSize == 0) << "step " << i;
        EXPECT_EQ(seen[i].mKept, kSteps[i].mNewSize != 0) << "step " << i;
        EXPECT_EQ(seen[i].mUsed, kSteps[i].mUsed) << "step " << i;
        EXPECT_EQ(seen[i].mTaken, kSteps[i].mUsed) << "step " << i;
        EXPECT_EQ(seen[i].mInfo.mUsedBytes, seen[i].mUsedFigure) << "step " << i;
        EXPECT_EQ(seen[i].mInfo.mFreeBytes, seen[i].mFreeFigure) << "step " << i;
    }
    ASSERT_NE(aligned, nullptr);
    EXPECT_TRUE(isAligned(aligned, 32));
    EXPECT_EQ(usedAligned, 200);
    EXPECT_EQ(usedAtEnd, before);
    EXPECT_EQ(freeAtEnd, freeBefore);
}

// Every thread's operator new and delete come to the heap without a lock;
// the count must not lose an update.
ENGINE_TEST_STARTS_THREADS(GlobalNewTest, CountsStayExactUnderConcurrentNewAndDelete);
TEST(GlobalNewTest, CountsStayExactUnderConcurrentNewAndDelete)
{
    const int before = gHcGlobalNewMemory->getUsedBytes();
    std::atomic<bool> go{false};
    std::thread threads[4];
    for (int t = 0; t < 4; ++t)
    {
        threads[t] = std::thread(
            [&go, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                void* held[8] = {};
                for (int i = 0; i < 20000; ++i)
                {
                    void*& slot = held[i % 8];
                    ::operator delete(slot);
                    slot = ::operator new(std::size_t(16 + 8 * t + i % 24));
                }
                for (void* p : held)
                    ::operator delete(p);
            });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(gHcGlobalNewMemory->getUsedBytes(), before);
}

TEST(GlobalNewTest, DeleteOfNullDoesNothing)
{
    const int before = gHcGlobalNewMemory->getUsedBytes();
    ::operator delete(nullptr);
    ::operator delete[](nullptr);
    ::operator delete(nullptr, std::align_val_t(32));
    EXPECT_EQ(gHcGlobalNewMemory->getUsedBytes(), before);
}

TEST(GlobalNewTest, BlocksAreSixteenByteAligned)
{
    for (std::size_t size : {1u, 3u, 8u, 13u, 24u, 100u, 4096u})
    {
        void* volatile p = ::operator new(size);
        EXPECT_TRUE(isAligned(p, 16)) << size;
        ::operator delete(p);
    }
}

TEST(GlobalNewTest, AlignedFormsMeetTheirAlignment)
{
    struct alignas(32) sWide
    {
        char bytes[48];
    };
    sWide* volatile one = new sWide;
    sWide* volatile many = new sWide[3];
    EXPECT_TRUE(isAligned(one, 32));
    EXPECT_TRUE(isAligned(many, 32));
    delete one;
    delete[] many;
}

// Blocks are counted back at their real size whatever form of delete frees
// them, so a run may allocate far more in total than the heap's budget. Each
// form's first block is large (its size must come back whole); the rest of
// the total comes in blocks small enough for the C library's allocator to
// reuse. A large block is mapped and unmapped on its own, which a checking
// allocator (the address sanitizer's) pays for in proportion to its size.
TEST(GlobalNewTest, FourGigabytesAllocatedAndFreedInTotalPassThrough)
{
    constexpr std::size_t kTotal = std::size_t(4) << 30;
    constexpr std::size_t kLarge = std::size_t(256) << 20;
    constexpr std::size_t kPooled = std::size_t(64) << 10;
    // Aligned blocks come from the OS heap, whose arena is far smaller.
    constexpr std::size_t kAligned = std::size_t(1) << 20;
    struct sForm
    {
        const char* name;
        std::size_t first;
        std::size_t rest;
        void* (*allocate)(std::size_t);
        void (*release)(void*, std::size_t);
    };
    const sForm forms[] = {
        {"new", kLarge, kPooled, [](std::size_t n) { return ::operator new(n); },
         [](void* p, std::size_t) { ::operator delete(p); }},
        {"new[] and sized delete[]", kLarge, kPooled, [](std::size_t n) { return ::operator new[](n); },
         [](void* p, std::size_t n) { ::operator delete[](p, n); }},
        {"nothrow new", kLarge, kPooled, [](std::size_t n) { return ::operator new(n, std::nothrow); },
         [](void* p, std::size_t) { ::operator delete(p, std::nothrow); }},
        {"aligned new", kAligned, kAligned, [](std::size_t n) { return ::operator new(n, std::align_val_t(32)); },
         [](void* p, std::size_t) { ::operator delete(p, std::align_val_t(32)); }},
    };
    for (const sForm& form : forms)
    {
        SCOPED_TRACE(form.name);
        const int before = gHcGlobalNewMemory->getUsedBytes();
        for (std::size_t total = 0, size = form.first; total < kTotal; total += size, size = form.rest)
        {
            void* volatile p = form.allocate(size);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(gHcGlobalNewMemory->getUsedBytes() - before, int(size));
            form.release(p, size);
        }
        EXPECT_EQ(gHcGlobalNewMemory->getUsedBytes(), before);
    }
}

TEST(GlobalNewTest, NothrowFormsReturnNullThroughTheOutOfMemoryPath)
{
    struct sCase
    {
        std::size_t size;
        const char* message;
    };
    const sCase cases[] = {
        {std::size_t(INT_MAX), "Failed to allocate 2147483647 bytes from heap 'GlobalNew' whilst creating "
                               "sub-heap 'GlobalNew'"},
        // Beyond what the heap interface can express: reported with the largest size.
        {std::size_t(1) << 40, "Failed to allocate 2147483647 bytes from heap 'GlobalNew' whilst creating "
                               "sub-heap 'GlobalNew'"},
    };
    for (const sCase& c : cases)
    {
        cFxError::setError(0);
        void* volatile p = ::operator new(c.size, std::nothrow);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryAllocationFailed);
        EXPECT_STREQ(cFxError::mLastErrorString, c.message);
    }
}

TEST(GlobalNewDeathTest, FailedRequestEndsInTheFatalStop)
{
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = &showStopText;
            void* volatile p = ::operator new(std::size_t(INT_MAX));
            std::fprintf(stderr, "returned %p\n", p);
            std::exit(0);
        },
        testing::ExitedWithCode(255),
        "ERROR: operator new cannot allocate 2147483647 bytes from heap 'GlobalNew'\nFILE: "
        "global_new.cpp\nLINE:[0-9]+\nFailed to allocate 2147483647 bytes from heap 'GlobalNew'");
}

TEST(GlobalNewDeathTest, AllocationAfterTheMemoryShutdownEndsInTheFatalStop)
{
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = &showStopText;
            sMemoryShutDownOnPurpose = true;
            hcShutdownMemory();
            void* volatile p = ::operator new(8);
            std::fprintf(stderr, "returned %p\n", p);
            std::exit(0);
        },
        testing::ExitedWithCode(255), "ERROR: operator new has no global-new heap for 8 bytes");
}

TEST(MemoryAllocTest, TypesSelectTheirHeap)
{
    struct sCase
    {
        int type;
        bool fromMainHeap;
    };
    // The default configuration has no dynamic and no load-buffer heap.
    const sCase cases[] = {{-1, true}, {1, true},  {2, true},  {3, true},
                           {0, false}, {4, false}, {7, false}, {-2, false}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.type);
        const eMemoryType type = static_cast<eMemoryType>(c.type);
        const int before = gHcMainMemory->getUsedBytes();
        void* p = memory_alloc(64, type);
        if (!c.fromMainHeap)
        {
            EXPECT_EQ(p, nullptr);
            memory_free(p, 64, type);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(isAligned(p, 16));
        EXPECT_EQ(gHcMainMemory->getUsedBytes() - before, 64);
        memory_free(p, 64, type);
        EXPECT_EQ(gHcMainMemory->getUsedBytes(), before);
    }
}

TEST(MemoryAllocDeathTest, LoadBufferAllocationWhileDisabledStops)
{
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = &showStopText;
            memory_disable_non_dynamic_allocations = true;
            memory_alloc(64, eMemoryTypeLoadBuffer);
            std::exit(0);
        },
        testing::ExitedWithCode(255), "ERROR: Memory allocation going on when it shouldn't!\nFILE: ");
}

} // namespace
