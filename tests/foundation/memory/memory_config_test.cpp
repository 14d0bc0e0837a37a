// The heap configuration of this test program, and tests of the configuration,
// the named heap pointers and the memory shutdown.

#include "foundation/memory/memory_config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_manager.h"
#include "platform/os/os.h"
#include "tests/support/threaded_tests.h"

namespace
{
int sConfigureCalls = 0;
} // namespace

// The whole test program runs on the library's default heaps; this hook only
// counts how often the configuration runs.
void hcConfigureMemory()
{
    ++sConfigureCalls;
    hcConfigureDefaultMemory();
}

namespace
{
// An allocation from a static initialiser: the heaps must be configured by the
// time it returns, whichever translation unit allocated first.
struct sStaticAllocation
{
    sStaticAllocation()
    {
        int* volatile p = new int(7);
        heapAfterFirstNew = gHcGlobalNewMemory;
        callsAfterFirstNew = sConfigureCalls;
        delete p;
    }
    cFxMemoryHeap* heapAfterFirstNew;
    int callsAfterFirstNew;
};
sStaticAllocation sFirstAllocation;

cFxMemoryHeap* findRegisteredHeap(const char* name)
{
    for (int i = 0; i < cFxMemoryManager::kMaxHeaps; ++i)
    {
        cFxMemoryHeap* heap = gFxMemManager.getHeap(i);
        if (heap != nullptr && std::strcmp(heap->getName(), name) == 0)
            return heap;
    }
    return nullptr;
}

TEST(MemoryConfigTest, ConfigurationRunsOnceBeforeTheFirstAllocationReturns)
{
    EXPECT_EQ(sFirstAllocation.callsAfterFirstNew, 1);
    EXPECT_EQ(sFirstAllocation.heapAfterFirstNew, gHcGlobalNewMemory);

    hcBaseEnsureMemoryInitialised();
    delete new int(1);
    EXPECT_EQ(sConfigureCalls, 1);
}

TEST(MemoryConfigTest, DefaultConfigurationSetsTheNamedHeaps)
{
    ASSERT_NE(gHcGlobalNewMemory, nullptr);
    ASSERT_NE(static_cast<cFxMemoryHeap*>(gHcMainMemory), nullptr);
    EXPECT_STREQ(gHcGlobalNewMemory->getName(), "GlobalNew");
    // The pointer's own static constructor ran after the configuration that
    // the first allocation triggered, and kept the assigned heap.
    EXPECT_STREQ(gHcMainMemory->getName(), "HcMainMemory");
    EXPECT_EQ(findRegisteredHeap("GlobalNew"), gHcGlobalNewMemory);
    EXPECT_EQ(findRegisteredHeap("HcMainMemory"), static_cast<cFxMemoryHeap*>(gHcMainMemory));
    EXPECT_TRUE(cLockableMemoryHeapPtr::isHeapPtrInit);

    EXPECT_EQ(gHcDynamicMemory, nullptr);
    EXPECT_EQ(gHcMem2Memory, nullptr);
    EXPECT_EQ(gHcLoadBufferMemory, nullptr);
    EXPECT_EQ(gHcSystemMemory, nullptr);
    EXPECT_EQ(gHcStackMemory, nullptr);

    cFxMemoryHeapInfo info;
    gHcGlobalNewMemory->getInfo(info);
    EXPECT_EQ(info.mHeapKind, cFxMemoryHeapPassThru::kHeapKind);
}

TEST(MemoryConfigTest, RootHeapOwnsTheWholeFirstArenaLessTheOSReserve)
{
    cFxMemoryHeap* root = findRegisteredHeap("Mem (1)");
    ASSERT_NE(root, nullptr);
    const int osHeapSize = static_cast<int>(OSHostGetHeapTotalSize(OSGetCurrentHeap()));
    EXPECT_GT(osHeapSize, 0);
    EXPECT_EQ(root->getUsedBytes() + root->getFreeBytes(), osHeapSize - 0x20400);
    EXPECT_EQ(OSGetMEM1ArenaLo(), OSGetMEM1ArenaHi());
}

// The main heap holds the compacting memory's regions and everything the
// tests allocate; an aligned block comes from the OS heap.
TEST(MemoryConfigTest, MainHeapServesLargeAndAlignedBlocks)
{
    const int before = gHcMainMemory->getUsedBytes();
    void* plain = gHcMainMemory->alloc(4 * 1024 * 1024);
    void* aligned = gHcMainMemory->allocAligned(1024 * 1024, 32);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(plain) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 32, 0u);
    EXPECT_EQ(gHcMainMemory->getUsedBytes() - before, 5 * 1024 * 1024);
    gHcMainMemory->free(plain, 4 * 1024 * 1024);
    gHcMainMemory->freeAligned(aligned, 1024 * 1024);
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), before);
}

// The default heaps are used by every thread of the program; their counts
// must not lose updates.
ENGINE_TEST_STARTS_THREADS(MemoryConfigTest, DefaultHeapsKeepExactCountsUnderConcurrentUse);
TEST(MemoryConfigTest, DefaultHeapsKeepExactCountsUnderConcurrentUse)
{
    const int before = gHcMainMemory->getUsedBytes();
    std::atomic<bool> go{false};
    std::thread threads[4];
    for (std::thread& thread : threads)
    {
        thread = std::thread(
            [&go]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 5000; ++i)
                {
                    void* p = gHcMainMemory->alloc(40);
                    gHcMainMemory->free(p, 40);
                }
            });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), before);
}

ENGINE_TEST_SUITE_STARTS_THREADS(LockableMemoryHeapPtrTest);
TEST(LockableMemoryHeapPtrTest, ReadsFromOtherThreadsWaitWhileLocked)
{
    cFxMemoryHeapPassThru first;
    cFxMemoryHeapPassThru second;
    cLockableMemoryHeapPtr pointer;
    pointer = &first;

    pointer.lockPointer();
    pointer = &second;
    std::atomic<bool> readDone{false};
    std::atomic<cFxMemoryHeap*> seen{nullptr};
    std::thread reader(
        [&]
        {
            seen = static_cast<cFxMemoryHeap*>(pointer);
            readDone = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(readDone.load());
    // The locking thread reads freely.
    EXPECT_EQ(static_cast<cFxMemoryHeap*>(pointer), &second);
    EXPECT_EQ(pointer.operator->(), &second);
    pointer.unlockPointer();
    reader.join();
    EXPECT_TRUE(readDone.load());
    EXPECT_EQ(seen.load(), &second);
}

// Records the order in which the memory shutdown reaches its heaps.
class cShutdownRecordingHeap : public cFxMemoryHeapPassThru
{
public:
    bool shutdown() override
    {
        sOrder[sCount++] = this;
        return cFxMemoryHeapPassThru::shutdown();
    }
    static cFxMemoryHeap* sOrder[8];
    static int sCount;
};
cFxMemoryHeap* cShutdownRecordingHeap::sOrder[8];
int cShutdownRecordingHeap::sCount = 0;

TEST(MemoryShutdownTest, ShutsDownTheFiveHeapsInOrderAndClearsTheirPointers)
{
    cShutdownRecordingHeap globalNew, loadBuffer, dynamic, stack, system, mem2;
    ASSERT_TRUE(globalNew.init("GlobalNewCopy", INT_MAX));
    ASSERT_TRUE(loadBuffer.init("LoadBuffer", 1024));
    ASSERT_TRUE(dynamic.init("Dynamic", 1024));
    // The stack heap is never initialised: it is skipped.
    ASSERT_TRUE(system.init("System", 1024));
    ASSERT_TRUE(mem2.init("Mem2", 1024));

    cFxMemoryHeap* const savedGlobalNew = gHcGlobalNewMemory;
    cFxMemoryHeap* const savedMain = gHcMainMemory;
    cShutdownRecordingHeap::sCount = 0;
    // Nothing below allocates until the global-new heap is restored.
    gHcGlobalNewMemory = &globalNew;
    gHcLoadBufferMemory = &loadBuffer;
    gHcDynamicMemory = &dynamic;
    gHcStackMemory = &stack;
    gHcSystemMemory = &system;
    gHcMem2Memory = &mem2;
    hcShutdownMemory();
    cFxMemoryHeap* const afterGlobalNew = gHcGlobalNewMemory;
    cFxMemoryHeap* const afterLoadBuffer = gHcLoadBufferMemory;
    cFxMemoryHeap* const afterDynamic = gHcDynamicMemory;
    cFxMemoryHeap* const afterStack = gHcStackMemory;
    cFxMemoryHeap* const afterSystem = gHcSystemMemory;
    cFxMemoryHeap* const afterMem2 = gHcMem2Memory;
    gHcGlobalNewMemory = savedGlobalNew;
    gHcMem2Memory = nullptr;

    EXPECT_EQ(afterGlobalNew, nullptr);
    EXPECT_EQ(afterLoadBuffer, nullptr);
    EXPECT_EQ(afterDynamic, nullptr);
    EXPECT_EQ(afterStack, nullptr);
    EXPECT_EQ(afterSystem, nullptr);
    EXPECT_EQ(afterMem2, &mem2);
    EXPECT_EQ(static_cast<cFxMemoryHeap*>(gHcMainMemory), savedMain);
    ASSERT_EQ(cShutdownRecordingHeap::sCount, 4);
    EXPECT_EQ(cShutdownRecordingHeap::sOrder[0], &globalNew);
    EXPECT_EQ(cShutdownRecordingHeap::sOrder[1], &loadBuffer);
    EXPECT_EQ(cShutdownRecordingHeap::sOrder[2], &dynamic);
    EXPECT_EQ(cShutdownRecordingHeap::sOrder[3], &system);
    EXPECT_TRUE(mem2.isInitialized());
    EXPECT_TRUE(mem2.shutdown());
}

// Reachable, so that the block left alone after the shutdown is no leak.
int* sKeptBlock = nullptr;

TEST(MemoryShutdownTest, DefaultConfigurationCanBeBuiltAgainAfterAShutdown)
{
    EXPECT_EXIT(
        {
            sKeptBlock = new int(3);
            int* const outlivesTheShutdown = new int(5);
            cFxMemoryHeap* heap = gHcGlobalNewMemory;
            hcShutdownMemory();
            // Freeing after the shutdown leaves the block alone.
            delete sKeptBlock;
            bool ok = gHcGlobalNewMemory == nullptr && !heap->isInitialized();
            hcConfigureDefaultMemory();
            ok = ok && gHcGlobalNewMemory == heap && heap->isInitialized();
            delete new int(4);
            // A block from before the shutdown was never in the new count.
            const int used = heap->getUsedBytes();
            delete outlivesTheShutdown;
            ok = ok && heap->getUsedBytes() == used;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
