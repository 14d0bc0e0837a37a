// The registry of live heaps.

#include "foundation/memory/memory_manager.h"

#include <gtest/gtest.h>

#include "foundation/memory/heaps/pass_through_heap.h"

namespace
{
// Slot trace: a takes slot 0 and b takes slot 1, and a second add of a is refused. Removing a
// frees slot 0, and a second removal of it fails. So c lands in slot 0 while b stays in slot 1 and
// slot 2 is empty.
TEST(MemoryManagerTest, RegistersEachHeapOnceInTheLowestFreeSlot)
{
    cFxMemoryManager manager;
    cFxMemoryHeapPassThru a, b, c;
    EXPECT_TRUE(manager.addHeapToList(&a));
    EXPECT_TRUE(manager.addHeapToList(&b));
    EXPECT_FALSE(manager.addHeapToList(&a));
    EXPECT_TRUE(manager.removeHeapFromList(&a));
    EXPECT_FALSE(manager.removeHeapFromList(&a));
    EXPECT_TRUE(manager.addHeapToList(&c));
    EXPECT_EQ(manager.getHeap(0), &c);
    EXPECT_EQ(manager.getHeap(1), &b);
    EXPECT_EQ(manager.getHeap(2), nullptr);
    EXPECT_FALSE(manager.removeHeapFromList(nullptr));
}

TEST(MemoryManagerTest, HoldsAtMostOneHundredHeaps)
{
    cFxMemoryManager manager;
    // One more heap than the registry can hold, so the last one is refused until a slot opens.
    static cFxMemoryHeapPassThru heaps[cFxMemoryManager::kMaxHeaps + 1];
    for (int i = 0; i < cFxMemoryManager::kMaxHeaps; ++i)
        ASSERT_TRUE(manager.addHeapToList(&heaps[i])) << i;
    EXPECT_FALSE(manager.addHeapToList(&heaps[cFxMemoryManager::kMaxHeaps]));
    // Freeing slot 42 of a full registry leaves it as the only free slot, so the extra heap must
    // land there.
    ASSERT_TRUE(manager.removeHeapFromList(&heaps[42]));
    EXPECT_TRUE(manager.addHeapToList(&heaps[cFxMemoryManager::kMaxHeaps]));
    EXPECT_EQ(manager.getHeap(42), &heaps[cFxMemoryManager::kMaxHeaps]);
}

// Heaps register themselves through the global registry when they initialise.
TEST(MemoryManagerTest, InitialisingWithAFullRegistryFails)
{
    static cFxMemoryHeapPassThru fillers[cFxMemoryManager::kMaxHeaps];
    int added = 0;
    // The loop stops early if the global registry already holds other heaps, and added counts only
    // the slots this test filled, so the removals below undo exactly those.
    while (added < cFxMemoryManager::kMaxHeaps && gFxMemManager.addHeapToList(&fillers[added]))
        ++added;
    cFxMemoryHeapPassThru extra;
    // With no free slot, init fails and leaves the heap uninitialised.
    EXPECT_FALSE(extra.init("Extra", 100));
    EXPECT_FALSE(extra.isInitialized());
    for (int i = 0; i < added; ++i)
        EXPECT_TRUE(gFxMemManager.removeHeapFromList(&fillers[i]));
    EXPECT_GT(added, 0);

    // Once the fillers are gone the same heap initialises, and shutdown undoes it.
    EXPECT_TRUE(extra.init("Extra", 100));
    EXPECT_TRUE(extra.shutdown());
}

} // namespace
