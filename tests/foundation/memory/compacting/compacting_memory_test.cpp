/*
 * Tests for the compacting memory manager: its unit-sizing and alignment helpers, handle-based
 * allocation and freeing in the objects, arrays and aligned heaps, compaction that moves live
 * blocks while their handles keep finding them, a recorded allocation trace, the reference
 * scanner, thread-safe mode, and the shared singleton with the types built on it. Most tests build
 * a cPrivateManager over regions whose sizes they choose, so each heap's capacity and layout are
 * fixed by the test. The shared-manager tests use the program's default configuration instead. The
 * kHeapCases table of member pointers lets one test body run over each heap. Blocks are filled
 * with a seeded byte pattern and checked after anything that may move them, and each heap's
 * validate() is expected to hold after the steps that change it.
 */
#include "foundation/memory/compacting/compacting_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "foundation/memory/compacting/compacting_memory_internal.h"
#include "foundation/text/string.h"
#include "tests/support/threaded_tests.h"

namespace
{
using tSingleton = tFxSingleton<cFxCompactingMemoryManager>;

// A manager of its own over malloc'd regions, so that tests control the
// sizes. Constructing a manager makes it the singleton instance; the
// previous instance is put back at once so the rest of the program keeps
// using the shared manager.
class cPrivateManager
{
public:
    cPrivateManager(unsigned long objectsBytes, unsigned long arraysBytes, unsigned long alignedBytes,
                    int handleCount)
    {
        // The four buffers are owned by this wrapper and handed to the manager only as addresses
        // and sizes. A zero size gives a null region, which leaves that heap empty. The handle
        // table is left as malloc returns it, so the manager has to set it up itself.
        cFxCompactingMemoryManager::sRegions regions;
        regions.mObjectsRegion = mObjects = allocateRegion(objectsBytes);
        regions.mObjectsRegionSize = objectsBytes;
        regions.mArraysRegion = mArrays = allocateRegion(arraysBytes);
        regions.mArraysRegionSize = arraysBytes;
        regions.mAlignedRegion = mAligned = allocateRegion(alignedBytes);
        regions.mAlignedRegionSize = alignedBytes;
        regions.mHandles = mHandles =
            static_cast<std::uint32_t*>(std::malloc(handleCount * sizeof(std::uint32_t)));
        regions.mHandleCount = handleCount;

        // The manager is built in place in malloc'd storage, so the destructor below has to run it
        // by hand before that storage is freed.
        mStorage = std::malloc(sizeof(cFxCompactingMemoryManager));
        cFxCompactingMemoryManager* const saved = tSingleton::mIt;
        mManager = ::new (mStorage) cFxCompactingMemoryManager(regions);
        tSingleton::mIt = saved;
    }
    ~cPrivateManager()
    {
        // Destroying the manager may touch the singleton pointer as well, so the saved shared
        // instance is put back afterwards.
        cFxCompactingMemoryManager* const saved = tSingleton::mIt;
        mManager->~cFxCompactingMemoryManager();
        tSingleton::mIt = saved;
        // The regions are freed only after the manager is gone, because it still refers to them
        // while it is destroyed; free(nullptr) covers regions of size zero.
        std::free(mStorage);
        std::free(mObjects);
        std::free(mArrays);
        std::free(mAligned);
        std::free(mHandles);
    }
    cPrivateManager(const cPrivateManager&) = delete;
    cPrivateManager& operator=(const cPrivateManager&) = delete;

    cFxCompactingMemoryManager* operator->() const { return mManager; }
    // Needed for the (*manager).*c.mHeap member-pointer calls, which operator-> cannot express.
    cFxCompactingMemoryManager& operator*() const { return *mManager; }
    // Start of each heap's region, in the order of kHeapCases.
    const void* getRegion(int heap) const
    {
        // The index must follow kHeapCases: 0 objects, 1 arrays, 2 aligned; the trace test passes
        // its heap index here.
        const void* regions[] = {mObjects, mArrays, mAligned};
        return regions[heap];
    }

private:
    // Aligned beyond every unit size, so that a heap's layout does not depend
    // on where the C library places the region.
    static void* allocateRegion(unsigned long bytes)
    {
        // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded
        // up, for example 100 bytes to 128; kSmallRegion (21,376 bytes) is already 334 × 64.
        return bytes ? std::aligned_alloc(64, (bytes + 63) / 64 * 64) : nullptr;
    }

    // Owned buffers, each null when its size was zero and each freed by the destructor.
    void* mObjects = nullptr;
    void* mArrays = nullptr;
    void* mAligned = nullptr;
    std::uint32_t* mHandles = nullptr;
    void* mStorage = nullptr;
    cFxCompactingMemoryManager* mManager = nullptr;
};

// Must equal the objects heap's getReservedUnits(), which ObjectsHeapKeepsItsReserve checks; the
// region sizes below add it so that usable room is left beyond it.
constexpr unsigned long kObjectsReserveUnits = 1032;

std::uintptr_t addressOf(const void* p)
{
    // Addresses as integers, so that tests can take them modulo a unit or subtract a region base.
    return reinterpret_cast<std::uintptr_t>(p);
}

unsigned char patternByte(std::uint32_t seed, unsigned long i)
{
    // The byte depends on both the seed and the offset and wraps modulo 256: seed 0 gives 1, 8,
    // 15, … and seed 1 at offset 2 gives 31 + 14 + 1 = 46. Blocks filled with different seeds
    // therefore differ, so bytes copied to the wrong place are caught.
    return static_cast<unsigned char>(seed * 31u + i * 7u + 1u);
}

void fill(void* p, unsigned long size, std::uint32_t seed)
{
    for (unsigned long i = 0; i < size; ++i)
        static_cast<unsigned char*>(p)[i] = patternByte(seed, i);
}

bool holds(const void* p, unsigned long size, std::uint32_t seed)
{
    // True for size 0, since nothing is compared.
    for (unsigned long i = 0; i < size; ++i)
    {
        if (static_cast<const unsigned char*>(p)[i] != patternByte(seed, i))
            return false;
    }
    return true;
}

// The three heaps of a manager, for tests that run over each of them.
struct sHeapCase
{
    const char* mName;
    // Allocation entry point of this heap, taking the requested byte size.
    void* (cFxCompactingMemoryManager::*mAllocate)(unsigned long);
    // Read-only view of the heap, used only for its figures and validate().
    const cFxCompactingHeap& (cFxCompactingMemoryManager::*mHeap)() const;
};

// Order matters: cPrivateManager::getRegion and sTraceCase::mHeap index into this table.
const sHeapCase kHeapCases[] = {
    {"objects", &cFxCompactingMemoryManager::allocateObject, &cFxCompactingMemoryManager::getObjectsHeap},
    {"arrays", &cFxCompactingMemoryManager::allocateArray, &cFxCompactingMemoryManager::getArraysHeap},
    {"aligned", &cFxCompactingMemoryManager::allocateAligned, &cFxCompactingMemoryManager::getAlignedHeap},
};

// Room for 300 usable units in each heap on top of the objects reserve.
constexpr unsigned long kSmallRegion = (kObjectsReserveUnits + 300) * 16 + 64;

} // namespace

TEST(CompactingMemory, SizeToAlignsCountsDataAndHeader)
{
    // Each case is the unit count expected for size plus an 8-byte header, rounded up to whole
    // units: 24 + 8 = 32 gives 2 units of 16 but 1 unit of 32, 25 + 8 = 33 gives 3 units of 16,
    // and size 0 still takes one unit.
    const struct
    {
        unsigned long mSize;
        unsigned int mUnit;
        unsigned long mUnits;
    } cases[] = {{0, 16, 1},  {8, 16, 1},  {9, 16, 2},  {24, 16, 2}, {25, 16, 3},
                 {24, 32, 1}, {25, 32, 2}, {56, 32, 2}, {57, 32, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(cFxCompactingMemoryManager::sizeToAligns(c.mSize, c.mUnit), c.mUnits)
            << c.mSize << "/" << c.mUnit;
}

TEST(CompactingMemory, AlignUpAndDownKeepTheOffsetOnAUnitBoundary)
{
    // The results lie 8 bytes past a 16-byte boundary: 0x1003 rounds up to 0x1008 and down to
    // 0xFF8, and a value already in that position stays where it is.
    void* p = reinterpret_cast<void*>(0x1003);
    EXPECT_EQ(addressOf(cFxCompactingMemoryManager::alignUp(p, 16, 8)), 0x1008u);
    EXPECT_EQ(addressOf(cFxCompactingMemoryManager::alignDown(p, 16, 8)), 0xFF8u);
    EXPECT_EQ(addressOf(cFxCompactingMemoryManager::alignUp(reinterpret_cast<void*>(0x1008), 16, 8)),
              0x1008u);
    EXPECT_EQ(addressOf(cFxCompactingMemoryManager::alignDown(reinterpret_cast<void*>(0x1008), 16, 8)),
              0x1008u);
}

TEST(CompactingMemory, DataIsUnitAlignedAndReachedThroughItsHandle)
{
    // kSmallRegion leaves 300 usable units per heap, ample for the four sizes tried in each.
    cPrivateManager manager(kSmallRegion, kSmallRegion, kSmallRegion, 64);
    for (const sHeapCase& c : kHeapCases)
    {
        // Objects and arrays use 16-byte units and aligned uses 32, as the checks after the loop
        // confirm.
        const unsigned int unit = ((*manager).*c.mHeap)().getUnitSize();
        for (unsigned long size : {0ul, 1ul, 37ul, 100ul})
        {
            void* p = ((*manager).*c.mAllocate)(size);
            ASSERT_NE(p, nullptr) << c.mName;
            EXPECT_EQ(addressOf(p) % unit, 0u) << c.mName;
            const FxCompactingHandle handle = cFxCompactingMemoryManager::findHandle(p);
            EXPECT_NE(handle, cFxCompactingMemoryManager::getNullHandle());
            EXPECT_EQ(manager->getAddress(handle), p);
            // The recorded size is the requested byte count, even 0 or 37, not the rounded unit
            // count.
            EXPECT_EQ(cFxCompactingMemoryManager::getAllocationSize(p), size) << c.mName;
        }
        EXPECT_TRUE(((*manager).*c.mHeap)().validate()) << c.mName;
    }
    EXPECT_EQ(manager->getObjectsHeap().getUnitSize(), 16u);
    EXPECT_EQ(manager->getArraysHeap().getUnitSize(), 16u);
    EXPECT_EQ(manager->getAlignedHeap().getUnitSize(), 32u);
}

TEST(CompactingMemory, NullHandleReadsNullAndFreeingNullDoesNothing)
{
    cPrivateManager manager(kSmallRegion, kSmallRegion, 0, 16);
    // The static lookups need no manager: a null pointer maps to the null handle and has size 0.
    EXPECT_EQ(cFxCompactingMemoryManager::findHandle(nullptr), cFxCompactingMemoryManager::getNullHandle());
    EXPECT_EQ(manager->getAddress(cFxCompactingMemoryManager::getNullHandle()), nullptr);
    EXPECT_EQ(cFxCompactingMemoryManager::getAllocationSize(nullptr), 0u);
    const unsigned long before = manager->getArraysHeap().getFreeUnits();
    // Freeing null must leave the free units unchanged.
    manager->free(nullptr);
    EXPECT_EQ(manager->getArraysHeap().getFreeUnits(), before);
    // Without an aligned region the aligned heap stays empty.
    EXPECT_EQ(manager->allocateAligned(16), nullptr);
}

TEST(CompactingMemory, FreeReturnsUnitsAndTheHandleSlot)
{
    cPrivateManager manager(kSmallRegion, kSmallRegion, 0, 16);
    const unsigned long before = manager->getArraysHeap().getFreeUnits();
    void* p = manager->allocateArray(40);
    ASSERT_NE(p, nullptr);
    const FxCompactingHandle handle = cFxCompactingMemoryManager::findHandle(p);
    // The table is threaded so that its last slot goes out first.
    EXPECT_EQ(handle, 16u);
    // 40 bytes plus the 8-byte header fill exactly 48 bytes, which is 3 units.
    EXPECT_EQ(manager->getArraysHeap().getFreeUnits(), before - 3);
    manager->free(p);
    EXPECT_EQ(manager->getArraysHeap().getFreeUnits(), before);
    // A freed handle reads as null instead of the block's old address.
    EXPECT_EQ(manager->getAddress(handle), nullptr);
    void* again = manager->allocateArray(8);
    // The slot just freed is the next one given out, whichever size is asked for.
    EXPECT_EQ(cFxCompactingMemoryManager::findHandle(again), handle);
    EXPECT_TRUE(manager->getArraysHeap().validate());
}

TEST(CompactingMemory, ForeignInteriorAndRepeatedFreesAreIgnored)
{
    cPrivateManager manager(kSmallRegion, kSmallRegion, kSmallRegion, 16);
    void* a = manager->allocateArray(64);
    void* b = manager->allocateArray(64);
    ASSERT_NE(b, nullptr);
    const FxCompactingHandle handleB = cFxCompactingMemoryManager::findHandle(b);
    const unsigned long before = manager->getArraysHeap().getFreeUnits();

    // A stack address outside every region.
    int local = 0;
    manager->free(&local);
    manager->free(static_cast<char*>(a) + 16); // inside a, on a unit boundary
    // Not on a unit boundary, so it cannot start a block.
    manager->free(static_cast<char*>(a) + 1);
    EXPECT_EQ(manager->getArraysHeap().getFreeUnits(), before);

    manager->free(a);
    const unsigned long afterFree = manager->getArraysHeap().getFreeUnits();
    // A second free of a has no effect, and b's handle still reaches b.
    manager->free(a);
    EXPECT_EQ(manager->getArraysHeap().getFreeUnits(), afterFree);
    EXPECT_EQ(manager->getAddress(handleB), b);
    EXPECT_TRUE(manager->getArraysHeap().validate());
}

TEST(CompactingMemory, RequestsTooLargeToRecordFail)
{
    cPrivateManager manager(kSmallRegion, kSmallRegion, kSmallRegion, 16);
    // ULONG_MAX − 7 plus the 8-byte header wraps to 0, so it must be refused rather than taken as
    // a tiny block; 0x40000000 bytes exceeds every region here.
    for (unsigned long size : {ULONG_MAX, ULONG_MAX - 7, 0x40000000ul})
    {
        EXPECT_EQ(manager->allocateArray(size), nullptr) << size;
        EXPECT_EQ(manager->allocateObject(size), nullptr) << size;
        EXPECT_EQ(manager->allocateAligned(size), nullptr) << size;
    }
    EXPECT_TRUE(manager->getArraysHeap().validate());
}

TEST(CompactingMemory, AllocationFailsWhenEveryHandleIsInUse)
{
    // 65,536 handles; each zero-byte block takes one 16-byte unit, so the region given to arrays
    // has units to spare once all handles are used.
    constexpr int kHandles = 0x10000;
    // Every block takes at least one unit, so the arrays region holds one
    // more than the table has handles.
    cPrivateManager manager(kSmallRegion, (kHandles + 8) * 16, 0, kHandles);
    void* last = nullptr;
    for (int i = 0; i < kHandles; ++i)
    {
        last = manager->allocateArray(0);
        ASSERT_NE(last, nullptr) << i;
    }
    EXPECT_GT(manager->getArraysHeap().getFreeUnits(), 0u);
    // Free units remain, yet both heaps refuse, because they share one handle table.
    EXPECT_EQ(manager->allocateArray(0), nullptr);
    EXPECT_EQ(manager->allocateObject(0), nullptr);

    const FxCompactingHandle freed = cFxCompactingMemoryManager::findHandle(last);
    manager->free(last);
    // A handle freed from the arrays heap is reused by the objects heap, which confirms that the
    // table is shared.
    void* reused = manager->allocateObject(0);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(cFxCompactingMemoryManager::findHandle(reused), freed);
}

// Fill a heap, free every second block, then ask for a block twice a
// hole's size: no free block fits, so the heap compacts. The objects heap
// keeps its 1,032-unit reserve free at its end, so its blocks are made
// larger than that reserve; the others use two-unit blocks.
class CompactingHeapCompaction : public ::testing::TestWithParam<sHeapCase>
{
};

// Six blocks of 1,100 units fit the objects heap beside its reserve.
constexpr unsigned long kCompactionRegion = (kObjectsReserveUnits + 6 * 1100 + 10) * 16 + 64;

TEST_P(CompactingHeapCompaction, SurvivorsKeepTheirBytesThroughTheirHandles)
{
    const sHeapCase& c = GetParam();
    // kCompactionRegion is (1,032 + 6,610) × 16 + 64 = 122,336 bytes; 8,192 handles are more than
    // the blocks that fit.
    cPrivateManager manager(kCompactionRegion, kCompactionRegion, kCompactionRegion, 8192);
    const cFxCompactingHeap& heap = ((*manager).*c.mHeap)();
    const unsigned int unit = heap.getUnitSize();
    // Only the objects heap has a reserve, so a nonzero reserve picks the 1,100-unit blocks.
    const unsigned long blockUnits = heap.getReservedUnits() ? 1100 : 2;
    // Minus the 8-byte header and 3 more, so the last unit is partly used: arrays use 2 × 16 − 11
    // = 21 bytes, and 21 + 8 = 29 still needs 2 units.
    const unsigned long blockSize = blockUnits * unit - 8 - 3; // not a whole number of units

    std::vector<FxCompactingHandle> handles;
    // Allocates until the heap refuses; each block's pattern seed is its index, the same index
    // used to check it later.
    while (void* p = ((*manager).*c.mAllocate)(blockSize))
    {
        fill(p, blockSize, static_cast<std::uint32_t>(handles.size()));
        handles.push_back(cFxCompactingMemoryManager::findHandle(p));
    }
    ASSERT_GE(handles.size(), 6u);

    std::vector<std::uintptr_t> before(handles.size());
    for (std::size_t i = 0; i < handles.size(); ++i)
        before[i] = addressOf(manager->getAddress(handles[i]));
    // Freeing every even-indexed block leaves holes of blockUnits each, separated by live blocks.
    for (std::size_t i = 0; i < handles.size(); i += 2)
        manager->free(manager->getAddress(handles[i]));
    ASSERT_TRUE(heap.validate());

    // Exactly twice the block's units with its header: arrays need 64 − 8 = 56 bytes, which is 4
    // units, so no single hole of 2 units holds it.
    const unsigned long doubleSize = 2 * blockUnits * unit - 8;
    void* big = ((*manager).*c.mAllocate)(doubleSize);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(cFxCompactingMemoryManager::getAllocationSize(big), doubleSize);
    fill(big, doubleSize, 0xB16u);
    EXPECT_TRUE(heap.validate());

    int moved = 0;
    for (std::size_t i = 1; i < handles.size(); i += 2)
    {
        void* p = manager->getAddress(handles[i]);
        // The raw address may change, but the handle must still lead to the same bytes.
        moved += addressOf(p) != before[i];
        EXPECT_EQ(cFxCompactingMemoryManager::findHandle(p), handles[i]);
        EXPECT_EQ(cFxCompactingMemoryManager::getAllocationSize(p), blockSize);
        EXPECT_TRUE(holds(p, blockSize, static_cast<std::uint32_t>(i))) << "block " << i;
        EXPECT_EQ(addressOf(p) % unit, 0u);
    }
    // At least one survivor must have moved, which shows that compaction ran.
    EXPECT_GT(moved, 0);
    EXPECT_TRUE(holds(big, doubleSize, 0xB16u));
}

TEST_P(CompactingHeapCompaction, RequestAboveFreeUnitsFailsWithoutCompacting)
{
    const sHeapCase& c = GetParam();
    cPrivateManager manager(kCompactionRegion, kCompactionRegion, kCompactionRegion, 8192);
    const cFxCompactingHeap& heap = ((*manager).*c.mHeap)();
    const unsigned int unit = heap.getUnitSize();

    std::vector<FxCompactingHandle> handles;
    // Each block of one unit's bytes plus the header takes 2 units; allocation continues until the
    // heap is full.
    while (void* p = ((*manager).*c.mAllocate)(unit))
        handles.push_back(cFxCompactingMemoryManager::findHandle(p));
    for (std::size_t i = 0; i < handles.size(); i += 2)
        manager->free(manager->getAddress(handles[i]));
    std::vector<void*> before;
    for (std::size_t i = 1; i < handles.size(); i += 2)
        before.push_back(manager->getAddress(handles[i]));

    // One unit more than is free in total: no compaction could make room, so the request must fail
    // without moving any survivor.
    const unsigned long tooMany = heap.getFreeUnits() + 1;
    // tooMany × unit − 8 plus the header is exactly tooMany units.
    EXPECT_EQ(((*manager).*c.mAllocate)(tooMany * unit - 8), nullptr);
    for (std::size_t i = 1, k = 0; i < handles.size(); i += 2, ++k)
        EXPECT_EQ(manager->getAddress(handles[i]), before[k]);
}

// Each instance is named after its heap.
INSTANTIATE_TEST_SUITE_P(AllHeaps, CompactingHeapCompaction, ::testing::ValuesIn(kHeapCases),
                         [](const ::testing::TestParamInfo<sHeapCase>& info)
                         { return std::string(info.param.mName); });

// Many random allocations and releases of mixed sizes in each heap, through
// compaction and failed requests. Every step's figures (where the block went,
// its handle, the free units and the block count of every size class) are
// folded into a digest; the digests at every 1,000 steps are those the heap's
// allocation policy has always produced, so a faster search or merge that
// changes any figure at any step shows here.
struct sTraceCase
{
    int mHeap; // index into kHeapCases
    // The expected digest after steps 1,000, 2,000, … 6,000.
    std::uint64_t mDigests[6];
};

class CompactingHeapTrace : public ::testing::TestWithParam<sTraceCase>
{
};

// Room for 6,000 usable units beyond the objects reserve in each heap.
constexpr unsigned long kTraceRegion = (kObjectsReserveUnits + 6000) * 16 + 64;

TEST_P(CompactingHeapTrace, FiguresFollowTheRecordedTraceAtEveryStep)
{
    const sTraceCase& trace = GetParam();
    const sHeapCase& c = kHeapCases[trace.mHeap];
    cPrivateManager manager(kTraceRegion, kTraceRegion, kTraceRegion, 4096);
    const cFxCompactingHeap& heap = ((*manager).*c.mHeap)();
    // Addresses are folded as offsets from the region start, so the digest depends only on the
    // heap's layout; allocateRegion's 64-byte alignment keeps that layout the same on every run.
    const std::uintptr_t base = addressOf(manager.getRegion(trace.mHeap));

    // An FNV-1a style fold: xor in the value, then multiply by the prime, so that the order of
    // values matters.
    std::uint64_t digest = 14695981039346656037ull;
    auto fold = [&digest](std::uint64_t value)
    {
        digest ^= value;
        digest *= 1099511628211ull;
    };
    // Each heap gets its own seed and so its own sequence of requests.
    std::uint32_t random = 2024u + static_cast<std::uint32_t>(trace.mHeap);
    auto next = [&random]()
    {
        // A linear congruential step; the low bits of such a generator cycle quickly, so only the
        // top 24 bits are returned.
        random = random * 1664525u + 1013904223u;
        return random >> 8;
    };

    std::vector<FxCompactingHandle> live;
    int checkpoint = 0;
    for (int step = 1; step <= 6000; ++step)
    {
        const std::uint32_t pick = next();
        // It allocates 56% of the time, and always when nothing is live, so a free always has a
        // victim.
        if (live.empty() || pick % 100 < 56)
        {
            const std::uint32_t kind = next() % 100;
            // 70% of requests are 1–64 bytes, 25% are 65–600 and 5% are 601–4,000.
            const unsigned long size =
                kind < 70 ? 1 + next() % 64 : (kind < 95 ? 65 + next() % 536 : 601 + next() % 3400);
            void* p = ((*manager).*c.mAllocate)(size);
            // A refused request folds 0xFFFFFFFF, which is larger than any offset in these
            // regions.
            fold(p ? addressOf(p) - base : 0xFFFFFFFFull);
            if (p)
            {
                const FxCompactingHandle handle = cFxCompactingMemoryManager::findHandle(p);
                fold(handle);
                live.push_back(handle);
            }
        }
        else
        {
            const std::size_t victim = next() % live.size();
            // The address is read now, not saved at allocation, because compaction may have moved
            // the block since.
            fold(addressOf(manager->getAddress(live[victim])) - base);
            manager->free(manager->getAddress(live[victim]));
            // Swap-and-pop changes the order of live, and with it which handle later draws pick,
            // so the recorded digests depend on this exact removal.
            live[victim] = live.back();
            live.pop_back();
        }
        fold(heap.getFreeUnits());
        // Class 0 is not folded; classes 1 up to kFreeListCount − 1 are.
        for (int sizeClass = 1; sizeClass < cFxCompactingHeap::kFreeListCount; ++sizeClass)
            fold(static_cast<std::uint64_t>(heap.getFreeCount(sizeClass)));
        ASSERT_TRUE(heap.validate()) << "step " << step;
        // Six checkpoints over 6,000 steps, one for each entry of mDigests.
        if (step % 1000 == 0)
        {
            EXPECT_EQ(digest, trace.mDigests[checkpoint]) << c.mName << " heap, step " << step;
            ++checkpoint;
        }
    }
}

// Recorded digests, indexed by heap; a change in any folded figure at any step alters the digest
// from that checkpoint on.
const sTraceCase kTraceCases[] = {
    {0,
     {5309068100421758427ull, 12950971272027066158ull, 8537799435106563320ull, 7277707534474303283ull,
      5224707443596929601ull, 8307729525805958874ull}},
    {1,
     {1833800456561039026ull, 2026881234247704549ull, 8859067647506564902ull, 5109458388525537243ull,
      17383605481630330424ull, 8648942347507472483ull}},
    {2,
     {13333658972348028174ull, 4153979220118968786ull, 726096796555849692ull, 4270260693108693206ull,
      14991888352310103314ull, 14239397115494074805ull}},
};

INSTANTIATE_TEST_SUITE_P(AllHeaps, CompactingHeapTrace, ::testing::ValuesIn(kTraceCases),
                         [](const ::testing::TestParamInfo<sTraceCase>& info)
                         { return std::string(kHeapCases[info.param.mHeap].mName); });

TEST(CompactingMemory, ObjectsHeapKeepsItsReserve)
{
    // 1,032 reserved units plus ten usable ones (and slack for alignment).
    cPrivateManager manager((kObjectsReserveUnits + 10 + 2) * 16, kSmallRegion, 0, 64);
    // The region is (1,032 + 12) × 16 bytes; the two extra units leave slack for alignment.
    const cFxCompactingHeap& objects = manager->getObjectsHeap();
    EXPECT_EQ(objects.getReservedUnits(), kObjectsReserveUnits);
    EXPECT_EQ(manager->getArraysHeap().getReservedUnits(), 0u);
    const unsigned long usable = objects.getFreeUnits();
    ASSERT_GE(usable, 10u);
    // Free units exclude the reserve: the free units are the total less 1,032.
    ASSERT_EQ(usable, objects.getTotalUnits() - kObjectsReserveUnits);

    // One unit more than is left fails although the reserve would hold it.
    EXPECT_EQ(manager->allocateObject((usable + 1) * 16 - 8), nullptr);
    // Exactly the usable units, header included, succeeds and leaves none free.
    ASSERT_NE(manager->allocateObject(usable * 16 - 8), nullptr);
    EXPECT_EQ(objects.getFreeUnits(), 0u);
    // Even a zero-byte request now fails, although the reserve is untouched.
    EXPECT_EQ(manager->allocateObject(0), nullptr);
    EXPECT_TRUE(objects.validate());
}

TEST(CompactingMemory, SmallClassesStayUnmergedUntilTheyHoldTwoBlocks)
{
    cPrivateManager manager(kSmallRegion, kSmallRegion, 0, 64);
    const cFxCompactingHeap& arrays = manager->getArraysHeap();
    void* blocks[5];
    for (void*& p : blocks)
        p = manager->allocateArray(8); // one unit each
    // No one-unit free block exists before any frees.
    ASSERT_EQ(arrays.getFreeCount(1), 0);

    // Class 1 holds fewer than two blocks: each freed block stays on its own,
    // the second one beside the free first one.
    manager->free(blocks[0]);
    manager->free(blocks[1]);
    EXPECT_EQ(arrays.getFreeCount(1), 2);
    EXPECT_EQ(arrays.getFreeCount(2), 0);
    EXPECT_TRUE(arrays.validate());

    // Now it holds two, so the next one-unit block joins its free neighbour.
    manager->free(blocks[2]);
    // The one class-1 block left is blocks[0]; blocks[1] and blocks[2] became one two-unit block.
    EXPECT_EQ(arrays.getFreeCount(1), 1);
    EXPECT_EQ(arrays.getFreeCount(2), 1);
    EXPECT_TRUE(arrays.validate());
}

TEST(CompactingMemory, ReferenceSearchFindsRecordsWithinInclusiveBounds)
{
    // Records must be sorted; the third argument is the records' capacity.
    const std::uintptr_t references[] = {100, 200, 300};
    const struct
    {
        std::uintptr_t mLo;
        std::uintptr_t mHi;
        bool mFound;
    } cases[] = {{0, 99, false},    {100, 100, true}, {150, 199, false}, {150, 200, true},
                 {201, 299, false}, {300, 400, true}, {301, 400, false}, {0, 1000, true}};
    for (const auto& c : cases)
        EXPECT_EQ(FxCompactingFindReference(references, 3, 128, c.mLo, c.mHi), c.mFound)
            << c.mLo << ".." << c.mHi;
    // No records means no reference in any range.
    EXPECT_FALSE(FxCompactingFindReference(references, 0, 128, 0, 1000));
}

TEST(CompactingMemory, ScanThatOverflowsItsRecordsPinsEveryBlock)
{
    std::uintptr_t words[200];
    // The words run from 5,000 down to 4,801.
    for (int i = 0; i < 200; ++i)
        words[i] = 5000 - i;
    // Capacity 128, fewer than the 200 words scanned last.
    std::uintptr_t records[128];

    // All in range but fewer than the limit: kept and sorted.
    EXPECT_EQ(FxCompactingCollectReferences(words, words + 100, 4901, 5000, records, 128), 100);
    EXPECT_EQ(records[0], 4901u);
    EXPECT_EQ(records[99], 5000u);
    // Only 4,950–4,959 lie in range, so ten words are kept.
    EXPECT_EQ(FxCompactingCollectReferences(words, words + 200, 4950, 4959, records, 128), 10);

    const int found = FxCompactingCollectReferences(words, words + 200, 0, 10000, records, 128);
    // The return value counts every match, 200, even though only 128 fit.
    EXPECT_EQ(found, 200);
    // Any range now counts as referenced, so compaction moves nothing.
    EXPECT_TRUE(FxCompactingFindReference(records, found, 128, 1, 2));
}

ENGINE_TEST_STARTS_THREADS(CompactingMemory, ThreadSafeModeKeepsHeapsAndHandlesConsistent);
TEST(CompactingMemory, ThreadSafeModeKeepsHeapsAndHandlesConsistent)
{
    // The arrays heap has only 256 units: three threads each holding up to 13 blocks of up to 13
    // units (200 + 8 bytes) can ask for more than that, so requests fail or compact, and a failed
    // request is simply skipped.
    cPrivateManager manager(64 * 1024, 4 * 1024, 0, 4096);
    // Enabled before any worker thread starts.
    manager->setThreadSafety(true);

    constexpr int kArrayThreads = 3;
    constexpr int kRounds = 20000;
    std::atomic<bool> failed{false};
    // One handle list per array thread, so the workers write no shared container; the lists are
    // read only after the joins.
    std::vector<std::vector<FxCompactingHandle>> kept(kArrayThreads);

    // These threads share the arrays heap, so each holds the manager's lock
    // from allocation until it has taken the handle and filled the block.
    auto arrayWorker = [&](int id)
    {
        std::vector<FxCompactingHandle>& mine = kept[id];
        std::uint32_t random = 12345u + id;
        for (int round = 0; round < kRounds; ++round)
        {
            random = random * 1103515245u + 12345u;
            // Sizes run from 1 to 200 bytes.
            const unsigned long size = 1 + (random >> 16) % 200;
            cFxCompactingMemoryLock lock(*manager);
            // Frees when more than 12 blocks are held or on a random bit, so each thread keeps at
            // most 13.
            if (!mine.empty() && (mine.size() > 12 || (random & 0x100)))
            {
                const std::size_t victim = (random >> 9) % mine.size();
                void* p = manager->getAddress(mine[victim]);
                // The block may have been moved by another thread's compaction, yet it must still
                // hold the pattern seeded by its handle.
                if (!holds(p, cFxCompactingMemoryManager::getAllocationSize(p), mine[victim]))
                    failed = true;
                manager->free(p);
                mine[victim] = mine.back();
                mine.pop_back();
                continue;
            }
            if (void* p = manager->allocateArray(size))
            {
                const FxCompactingHandle handle = cFxCompactingMemoryManager::findHandle(p);
                // The handle is the seed, so the check needs no stored seed.
                fill(p, size, handle);
                mine.push_back(handle);
            }
        }
    };
    // This thread is alone in the objects heap and takes no lock of its own;
    // only the allocator's lock guards the handle table it shares.
    auto objectWorker = [&]()
    {
        for (int round = 0; round < kRounds * 2; ++round)
        {
            // 24 bytes plus the header is 2 units of the objects heap.
            void* p = manager->allocateObject(24);
            if (!p)
                continue;
            // The handle must map back to the address just returned, even while the arrays threads
            // change the shared table.
            if (manager->getAddress(cFxCompactingMemoryManager::findHandle(p)) != p)
                failed = true;
            manager->free(p);
        }
    };

    std::vector<std::thread> threads;
    for (int id = 0; id < kArrayThreads; ++id)
        threads.emplace_back(arrayWorker, id);
    threads.emplace_back(objectWorker);
    for (std::thread& t : threads)
        t.join();

    EXPECT_FALSE(failed);
    EXPECT_TRUE(manager->getArraysHeap().validate());
    EXPECT_TRUE(manager->getObjectsHeap().validate());
    // Every kept block is checked and then freed.
    for (const auto& mine : kept)
    {
        for (FxCompactingHandle handle : mine)
        {
            void* p = manager->getAddress(handle);
            EXPECT_TRUE(holds(p, cFxCompactingMemoryManager::getAllocationSize(p), handle));
            manager->free(p);
        }
    }
    EXPECT_TRUE(manager->getArraysHeap().validate());
    // The arrays heap has no reserve, so once every block is freed its free units must equal its
    // total.
    EXPECT_EQ(manager->getArraysHeap().getFreeUnits(), manager->getArraysHeap().getTotalUnits());
}

// The shared manager, configured by the default configureMemory over the
// test program's main heap.
TEST(CompactingMemory, SharedManagerTakesItsRegionsFromTheMainHeap)
{
    // Repeated getIt calls must return the same instance.
    cFxCompactingMemoryManager* manager = tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt(), manager);
    // 0x10000 handles and regions of 0x100000 bytes each.
    EXPECT_EQ(manager->getHandleCount(), 0x10000);
    EXPECT_EQ(manager->getObjectsRegionSize(), 0x100000u);
    EXPECT_EQ(manager->getArraysRegionSize(), 0x100000u);
    EXPECT_EQ(manager->getAlignedRegionSize(), 0x100000u);
    EXPECT_EQ(manager->getObjectsHeap().getReservedUnits(), kObjectsReserveUnits);
    // 0x100000 / 16 − 2 = 65,534; the total may fall at most two units short of region ÷ 16.
    EXPECT_GE(manager->getArraysHeap().getTotalUnits(), 0x100000u / 16 - 2);

    void* aligned = manager->allocateAligned(1000);
    ASSERT_NE(aligned, nullptr);
    // The aligned heap's blocks start on its 32-byte units.
    EXPECT_EQ(addressOf(aligned) % 32, 0u);
    manager->free(aligned);
}

namespace
{
// Deriving from cFxCompactedObject sends new and delete to the shared manager's objects heap, as
// the test checks through its free units.
struct sCompactedRecord : cFxCompactedObject
{
    int mValues[5] = {1, 2, 3, 4, 5};
};
} // namespace

TEST(CompactingMemory, CompactedObjectsLiveInTheObjectsHeap)
{
    cFxCompactingMemoryManager* manager = tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();
    const unsigned long before = manager->getObjectsHeap().getFreeUnits();
    sCompactedRecord* record = new sCompactedRecord;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mValues[4], 5);
    // The recorded size is the object's size, with no padding to whole units.
    EXPECT_EQ(cFxCompactingMemoryManager::getAllocationSize(record), sizeof(sCompactedRecord));
    EXPECT_LT(manager->getObjectsHeap().getFreeUnits(), before);
    delete record;
    // delete gives back every unit that new took.
    EXPECT_EQ(manager->getObjectsHeap().getFreeUnits(), before);
}

TEST(CompactingMemory, ArrayPointerCopiesShareOneBlock)
{
    tFxArrayPtr<unsigned char> array;
    // A default-constructed pointer holds the null handle.
    EXPECT_EQ(array.getHandle(), cFxCompactingMemoryManager::getNullHandle());
    array.create(48);
    ASSERT_NE(array.getHandle(), cFxCompactingMemoryManager::getNullHandle());
    for (unsigned long i = 0; i < 48; ++i)
        array[i] = static_cast<unsigned char>(i * 3);

    tFxArrayPtr<unsigned char> copy;
    copy = array;
    // Assignment copies the handle, not the bytes, so both refer to one block.
    EXPECT_EQ(copy.getHandle(), array.getHandle());
    EXPECT_EQ(copy[47], 47 * 3);
    EXPECT_EQ(cFxCompactingMemoryManager::getAllocationSize(copy.get()), 48u);

    array.destroy();
    EXPECT_EQ(array.getHandle(), cFxCompactingMemoryManager::getNullHandle());
    // destroy clears this pointer's handle and address.
    EXPECT_EQ(array.get(), nullptr);

    tFxArrayPtr<unsigned char> tooBig;
    // A request that no heap can record leaves the null handle.
    tooBig.create(0x40000000ul);
    EXPECT_EQ(tooBig.getHandle(), cFxCompactingMemoryManager::getNullHandle());
}

// Two threads whose first strings are made at once build the shared manager
// once: built twice, the second build would wipe the first thread's string
// out of the heap. Run in a fresh process, where nothing has made a string.
ENGINE_TEST_SUITE_STARTS_THREADS(CompactingMemoryDeathTest);
TEST(CompactingMemoryDeathTest, FirstStringsOfTwoThreadsAtOnceBuildTheManagerOnce)
{
    // The threadsafe style runs the child in a newly started process, so no string has been made
    // there yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only when both strings read back intact, two strings took exactly twice
    // the arrays units of one, and the arrays heap validates; the "intact 1" pattern is matched
    // against the child's stderr.
    EXPECT_EXIT(
        {
            if (tSingleton::mIt != nullptr)
            {
                // Exit code 2 marks a child where the manager was already built, so the race
                // cannot be tested.
                std::fprintf(stderr, "the shared manager exists before the test\n");
                std::exit(2);
            }
            std::atomic<int> waiting{2};
            cFxString<char>* made[2] = {};
            auto firstString = [&](int i)
            {
                // Both threads decrement, then spin until both have arrived, so their first
                // strings begin at nearly the same moment.
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                {
                }
                // Constructing the string is each thread's first request to the shared manager.
                made[i] = new cFxString<char>(i == 0 ? "made by thread one" : "made by thread two");
            };
            std::thread one(firstString, 0);
            std::thread two(firstString, 1);
            one.join();
            two.join();

            const cFxCompactingHeap& arrays =
                tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getArraysHeap();
            const unsigned long usedByTwo = arrays.getTotalUnits() - arrays.getFreeUnits();
            cFxString<char> third("made by the third");
            const unsigned long usedByOne = arrays.getTotalUnits() - arrays.getFreeUnits() - usedByTwo;
            const bool intact = std::strcmp(made[0]->getCStr(), "made by thread one") == 0 &&
                                std::strcmp(made[1]->getCStr(), "made by thread two") == 0;
            std::fprintf(stderr, "intact %d, two strings %lu units, one %lu, valid %d\n", intact, usedByTwo,
                         usedByOne, arrays.validate());
            std::exit(intact && usedByTwo == 2 * usedByOne && arrays.validate() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "intact 1");
}
