// The global operator new and delete over the global-new heap, and the C-style
// allocation by memory type.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/debug/error.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"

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
// them, so a run may allocate far more in total than the heap's budget.
TEST(GlobalNewTest, FourGigabytesAllocatedAndFreedInTotalPassThrough)
{
    constexpr std::size_t kTotal = std::size_t(4) << 30;
    constexpr std::size_t kLarge = std::size_t(256) << 20;
    // Aligned blocks come from the OS heap, whose arena is far smaller.
    constexpr std::size_t kAligned = std::size_t(1) << 20;
    struct sForm
    {
        const char* name;
        std::size_t size;
        void* (*allocate)(std::size_t);
        void (*release)(void*, std::size_t);
    };
    const sForm forms[] = {
        {"new", kLarge, [](std::size_t n) { return ::operator new(n); },
         [](void* p, std::size_t) { ::operator delete(p); }},
        {"new[] and sized delete[]", kLarge, [](std::size_t n) { return ::operator new[](n); },
         [](void* p, std::size_t n) { ::operator delete[](p, n); }},
        {"nothrow new", kLarge, [](std::size_t n) { return ::operator new(n, std::nothrow); },
         [](void* p, std::size_t) { ::operator delete(p, std::nothrow); }},
        {"aligned new", kAligned, [](std::size_t n) { return ::operator new(n, std::align_val_t(32)); },
         [](void* p, std::size_t) { ::operator delete(p, std::align_val_t(32)); }},
    };
    for (const sForm& form : forms)
    {
        SCOPED_TRACE(form.name);
        const int before = gHcGlobalNewMemory->getUsedBytes();
        for (std::size_t total = 0; total < kTotal; total += form.size)
        {
            void* volatile p = form.allocate(form.size);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(gHcGlobalNewMemory->getUsedBytes() - before, int(form.size));
            form.release(p, form.size);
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
