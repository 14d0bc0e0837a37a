// The untracked stack heap: a bump allocator its owner sets up and shuts down
// outside the heap registry.

#include "foundation/memory/heaps/untracked_stack_heap.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/memory/memory_manager.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "tests/foundation/heap_kinds_test_support.h"

namespace
{
using Untracked = cFxMemoryHeapUntrackedStack;

// The heap takes its 64-byte region from the parent; alloc(5) is padded so the next block starts 8
// bytes later, making used 8 + 8 = 16, and free leaves that count unchanged.
TEST(UntrackedStackHeapTest, BumpsThroughItsRegionAndFreesNothing)
{
    tScopedHeap<cFxMemoryHeapPassThru> parent;
    ASSERT_TRUE(parent.init("Parent", 1024));
    Untracked heap;
    ASSERT_TRUE(heap.init(&parent, 64));
    EXPECT_EQ(parent.getUsedBytes(), 64);
    EXPECT_FALSE(gFxMemManager.removeHeapFromList(&heap)); // never registered

    signed char* five = static_cast<signed char*>(heap.alloc(5));
    EXPECT_EQ(heap.alloc(8), five + 8);
    EXPECT_EQ(heap.getUsedBytes(), 16);
    heap.free(five, 5);
    EXPECT_EQ(heap.getUsedBytes(), 16);
    EXPECT_EQ(heap.alloc(0), nullptr);

    // With 16 bytes used, the aligned block still fits, but 64 more bytes do not.
    void* aligned = heap.allocAligned(4, 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 32, 0u);
    EXPECT_EQ(heap.alloc(64), nullptr);
    EXPECT_EQ(heap.realloc(five, 8, 16), nullptr);
    EXPECT_TRUE(heap.validate());

    // The default shutdown fails, while shutdown(false) returns the region and uninitialises the
    // heap.
    EXPECT_FALSE(heap.shutdown()); // it would have to leave a registry it never joined
    EXPECT_TRUE(heap.shutdown(false));
    EXPECT_EQ(parent.getUsedBytes(), 0);
    EXPECT_FALSE(heap.isInitialized());
}

// A null parent and a parent of only 16 bytes both fail to supply 64 bytes, leaving a heap whose
// alloc returns null.
TEST(UntrackedStackHeapTest, SetUpFailsWithoutARegion)
{
    tScopedHeap<cFxMemoryHeapPassThru> parent;
    ASSERT_TRUE(parent.init("Parent", 16));
    Untracked heap;
    EXPECT_FALSE(heap.init(nullptr, 64));
    EXPECT_FALSE(heap.init(&parent, 64));
    EXPECT_FALSE(heap.isInitialized());
    EXPECT_EQ(heap.alloc(8), nullptr);
}

} // namespace
