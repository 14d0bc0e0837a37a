// The game's heap configuration: the placement of a table over two roots, and
// the heaps this test program runs on (the game library's configuration
// replaces the foundation's default here as in the game).

#include "game/memory_configuration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/memory_manager.h"
#include "game/heap_table.h"
#include "game/memory_configuration_internal.h"
#include "platform/os/os.h"

namespace
{
// Walks every registry index, skipping empty entries, and returns the first heap whose name
// matches exactly, or null when none does; this lets a test tell a heap that is registered from
// one that merely exists.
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

// Two small roots like the real ones: a pass-through heap with a budget, and
// a stack over a region of its own.
class HeapPlacementTest : public ::testing::Test
{
protected:
    // Enough slots for the four rows of the largest table below plus the two remainder heaps that
    // placement adds after the rows.
    static constexpr int kSlots = 6;

    // The stack root needs a region that lives at least as long as the root; it is allocated
    // before each test body and freed in TearDown only after both roots are shut down.
    void SetUp() override
    {
        mRegion = std::malloc(kMem2Size);
        ASSERT_NE(mRegion, nullptr);
    }

    // Each test chooses the first root's budget and how much of the region the second root
    // manages, so a row can be made to fit one root, the other, or neither.
    void makeRoots(int mem1Budget, int mem2Size)
    {
        ASSERT_TRUE(mMem1.init("Test (1)", mem1Budget));
        ASSERT_TRUE(mMem2.init("Test (2)", mRegion, mem2Size, cFxMemoryHeapStack::eFreePolicyReleaseBlocks,
                               cFxMemoryHeapStack::eShutdownPolicyDefault));
    }

    // The roots go in with the pass-through root first; that order is the search order the
    // placement tests expect. The result is the number of slots filled: placed rows plus the two
    // remainders.
    int place(Mem::sMemTableEntry* table, int rows)
    {
        cFxMemoryHeap* const roots[Mem::kRootCount] = {&mMem1, &mMem2};
        return Mem::placeHeapTable(roots, table, rows, mSlots, kSlots);
    }

    // Teardown runs in reverse of construction: the child heaps from the last slot to the first,
    // then the roots they were carved from, and only then the region under the stack root.
    void TearDown() override
    {
        for (int slot = kSlots - 1; slot >= 0; --slot)
            mSlots[slot].shutdown();
        mMem2.shutdown();
        mMem1.shutdown();
        std::free(mRegion);
    }

    // 128 KiB, more than the 100000 bytes each test hands to the stack root.
    static constexpr int kMem2Size = 128 * 1024;
    Mem::cQelPassThroughHeap mMem1;
    Mem::cQelStackHeap mMem2;
    Mem::cQelBinnedHeap mSlots[kSlots];
    void* mRegion = nullptr;
};

// Row A is too big for the first root; B, C and D each try it first, and
// the remainder heaps take what is left of each root.
TEST_F(HeapPlacementTest, EachRowTakesTheFirstRootWithRoomForIt)
{
    // Traced: RowA 25000 exceeds the 20000 budget and goes to the stack root (about 75000 left
    // there). RowB 6000 fits the first root (14000 left). RowC 30000 exceeds 14000 and goes to the
    // stack root. RowD 8000 fits the first root (6000 left).
    makeRoots(20000, 100000);
    Mem::sMemTableEntry table[] = {
        {"RowA", 25000, nullptr}, {"RowB", 6000, nullptr}, {"RowC", 30000, nullptr}, {"RowD", 8000, nullptr}};
    // Four rows plus two remainder heaps make six slots.
    ASSERT_EQ(place(table, 4), 6);

    cFxMemoryHeap* const mem1 = &mMem1;
    cFxMemoryHeap* const mem2 = &mMem2;
    const struct
    {
        int slot;
        const char* name;
        cFxMemoryHeap* parent;
    } expected[] = {{0, "RowA", mem2}, {1, "RowB", mem1},          {2, "RowC", mem2},
                    {3, "RowD", mem1}, {4, "Remainder (1)", mem1}, {5, "Remainder (2)", mem2}};
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(mSlots[e.slot].getName(), e.name);
        EXPECT_EQ(mSlots[e.slot].getParent(), e.parent);
        // Only the first four slots come from table rows; the remainder heaps have no row whose
        // mHeap could record them.
        if (e.slot < 4)
        {
            EXPECT_EQ(table[e.slot].mHeap, static_cast<cFxMemoryHeap*>(&mSlots[e.slot]));
        }
    }
    // The remainder leaves 128 bytes of each root (the stack root's share
    // pays for the block's own housekeeping).
    EXPECT_EQ(mMem1.getFreeBytes(), 128);
    EXPECT_LT(mMem2.getFreeBytes(), 128);
}

// Once a row fits neither root, placement stops: Small (2000) would fit the first root's remaining
// 15000, yet stays unplaced. The remainders follow the last placed row.
TEST_F(HeapPlacementTest, RowThatFitsNowhereEndsThePlacement)
{
    makeRoots(20000, 100000);
    Mem::sMemTableEntry table[] = {
        {"Fits", 5000, nullptr}, {"TooBig", 500000, nullptr}, {"Small", 2000, nullptr}};
    // One placed row plus the two remainders.
    ASSERT_EQ(place(table, 3), 3);

    EXPECT_EQ(table[0].mHeap, static_cast<cFxMemoryHeap*>(&mSlots[0]));
    EXPECT_EQ(table[1].mHeap, nullptr);
    EXPECT_EQ(table[2].mHeap, nullptr);
    EXPECT_STREQ(mSlots[1].getName(), "Remainder (1)");
    EXPECT_STREQ(mSlots[2].getName(), "Remainder (2)");
    // Nothing is placed after the remainders, so slot 3 stays uninitialised.
    EXPECT_FALSE(mSlots[3].isInitialized());
}

// The stack root reports its whole region free, but a block of exactly that
// size no longer fits beside its housekeeping. The row must not keep a heap
// that was never set up.
TEST_F(HeapPlacementTest, RowWhoseRootCannotSupplyTheBlockIsNotPlaced)
{
    makeRoots(4000, 100000);
    // The size asked for is more than the first root's 4000 budget, so only the stack root can
    // take it, and there the block allocation fails.
    Mem::sMemTableEntry table[] = {{"Exact", mMem2.getFreeBytes(), nullptr}, {"Later", 2000, nullptr}};
    ASSERT_EQ(place(table, 2), 2);

    // A row whose heap could not be set up keeps a null mHeap. Because placement ends there, the
    // next row is left unplaced as well.
    EXPECT_EQ(table[0].mHeap, nullptr);
    EXPECT_EQ(table[1].mHeap, nullptr);
    EXPECT_STREQ(mSlots[0].getName(), "Remainder (1)");
    EXPECT_STREQ(mSlots[1].getName(), "Remainder (2)");
}

// ---------------------------------------------------------------------------
// The heaps of this program
// ---------------------------------------------------------------------------

TEST(ConfiguredHeapsTest, EveryTableRowHasAHeapOfItsSize)
{
    // Runs on the heaps this program was configured with before any test, not on fixture roots.
    ASSERT_NE(Mem::gMem, nullptr);
    // Each row must hold a registered binned heap under its own name. That heap must have exactly
    // the row's capacity and be carved from one of the two roots.
    for (const Mem::sMemTableEntry& row : Mem::pMemTable)
    {
        SCOPED_TRACE(row.mName);
        ASSERT_NE(row.mHeap, nullptr);
        EXPECT_STREQ(row.mHeap->getName(), row.mName);
        EXPECT_EQ(findRegisteredHeap(row.mName), row.mHeap);
        cFxMemoryHeapInfo info;
        row.mHeap->getInfo(info);
        EXPECT_EQ(info.mHeapKind, cFxMemoryHeapBinned::kHeapKind);
        EXPECT_EQ(row.mHeap->getUsedBytes() + row.mHeap->getFreeBytes(), row.mSize);
        const auto* binned = dynamic_cast<const Mem::cQelBinnedHeap*>(row.mHeap);
        ASSERT_NE(binned, nullptr);
        const cFxMemoryHeap* const parent = binned->getParent();
        EXPECT_TRUE(parent == &Mem::gMem->mMem1 || parent == &Mem::gMem->mMem2);
    }
    // The two remainder heaps sit in mHeaps directly after the table rows.
    EXPECT_STREQ(Mem::gMem->mHeaps[Mem::kMemTableRows].getName(), "Remainder (1)");
    EXPECT_STREQ(Mem::gMem->mHeaps[Mem::kMemTableRows + 1].getName(), "Remainder (2)");
}

TEST(ConfiguredHeapsTest, NamedPointersDesignateTheTableHeaps)
{
    const struct
    {
        cFxMemoryHeap* pointer;
        const char* row;
    } named[] = {
        {gHcMainMemory, "HcMainMemory"},
        {gHcMem2Memory, "HcMem2Memory"},
        {gHcGlobalNewMemory, "GlobalNew"},
        {gHcDynamicMemory, "HcDynamicMemory"},
        {Mem::luaSmallAllocs, "LuaSmallAllocs"},
        {Mem::luaLargeAllocs, "LuaLargeAllocs"},
        {Mem::fonts, "Fonts"},
        {Mem::luaEntities, "LuaEntities"},
        {Mem::animations, "Animations"},
        {Mem::luaBasicModel, "LuaBasicModel"},
        {Mem::luaAnimModel, "LuaAnimModel"},
        {Mem::luaTxtResource, "LuaTxtResource"},
        {Mem::quembra, "Quembra"},
        {Mem::alwaysOn, "AlwaysOn"},
        {Mem::fmod, "Fmod"},
        {Mem::undecided, "Undecided"},
        {Mem::save, "Save"},
        {Mem::homeButtonMenu, "HomeButtonMenu"},
    };
    for (const auto& n : named)
    {
        SCOPED_TRACE(n.row);
        ASSERT_NE(n.pointer, nullptr);
        EXPECT_EQ(n.pointer, Mem::getTableEntry(n.row)->mHeap);
    }
    // These pointers have no row in this configuration and stay null.
    EXPECT_EQ(Mem::entities2, nullptr);
    EXPECT_EQ(Mem::textures, nullptr);
    EXPECT_EQ(Mem::saveGames, nullptr);
    EXPECT_EQ(gHcSystemMemory, nullptr);
    EXPECT_EQ(gHcLoadBufferMemory, nullptr);
    EXPECT_EQ(gHcStackMemory, nullptr);
}

// One new adds one to the GlobalNew count and the delete takes it back off. The count therefore
// tracks live blocks, not allocations made so far.
TEST(ConfiguredHeapsTest, GlobalNewServesOperatorNew)
{
    // The cast reaches getAllocCount, which cFxMemoryHeap does not offer.
    const auto* globalNew = dynamic_cast<const Mem::cQelHeapHelper*>(gHcGlobalNewMemory);
    ASSERT_NE(globalNew, nullptr);
    const int before = globalNew->getAllocCount();
    int* p = new int(42);
    EXPECT_EQ(globalNew->getAllocCount(), before + 1);
    EXPECT_TRUE(gHcGlobalNewMemory->isInAllocatedRange(p, sizeof(int)));
    delete p;
    EXPECT_EQ(globalNew->getAllocCount(), before);
}

TEST(ConfiguredHeapsTest, RootsCoverBothArenas)
{
    EXPECT_STREQ(Mem::gMem->mMem1.getName(), "Mem (1)");
    EXPECT_STREQ(Mem::gMem->mMem2.getName(), "Mem (2)");
    const int osHeapSize = static_cast<int>(OSHostGetHeapTotalSize(OSGetCurrentHeap()));
    // The first root spans the OS heap's total size less 0x20400 bytes.
    EXPECT_EQ(Mem::gMem->mMem1.getUsedBytes() + Mem::gMem->mMem1.getFreeBytes(), osHeapSize - 0x20400);
    // The MEM1 arena is left with equal low and high bounds, so it has no size left.
    EXPECT_EQ(OSGetMEM1ArenaLo(), OSGetMEM1ArenaHi());
}

// The shutdown runs in a death-test child process, so the heaps of the other tests stay up. The
// child prints its findings to stderr, where the pattern matches them. _Exit then ends it at once,
// without running static destructors or atexit handlers. GlobalNew and HcDynamicMemory must be
// shut down with their pointers cleared, while the main and MEM2 heaps stay initialised.
TEST(ConfiguredHeapsTest, ShutdownReleasesTheGlobalHeapsAndClearsTheirPointers)
{
    EXPECT_EXIT(
        {
            hcShutdownMemory();
            const bool cleared = gHcGlobalNewMemory == nullptr && gHcDynamicMemory == nullptr;
            const cFxMemoryHeap* globalNew = Mem::getTableEntry("GlobalNew")->mHeap;
            const cFxMemoryHeap* dynamic = Mem::getTableEntry("HcDynamicMemory")->mHeap;
            const bool main = gHcMainMemory->isInitialized() && gHcMem2Memory->isInitialized();
            std::fprintf(stderr, "cleared=%d globalNew=%d dynamic=%d main=%d\n", cleared,
                         globalNew->isInitialized(), dynamic->isInitialized(), main);
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "cleared=1 globalNew=0 dynamic=0 main=1");
}
} // namespace
