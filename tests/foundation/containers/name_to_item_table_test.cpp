/*
 * Tests a table that maps interned names to items, both with its own node heap and with nodes
 * taken from an outside heap. The fixture runs every shared test in both modes and checks in
 * TearDown that the test heap got back every block and saw no bad free. Several entries under the
 * same name stack, with the latest found first. Name records are counted through the compacting
 * memory's free array units, which shows the table holds and releases them. Separate tests cover
 * the entry cap of the own heap, how shutdown treats an outside heap, and bucket 0 for the empty
 * name and for a hash of INT_MIN.
 */
#include "foundation/containers/name_to_item_table.h"

#include "tests/foundation/container_test_support.h"
#include "foundation/memory/compacting/compacting_memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

namespace
{

using container_test::cTestHeap;
using tIntTable = tFxNameToItemTable<int, cFxName<char>>;
using tNameTable = tFxNameToItemTable<cFxName<char>, cFxName<char16_t>>;

unsigned long freeArrayUnits()
{
    // Name records live in the compacting memory's arrays heap, so a drop in free units means a
    // record is held and a return to the old value means it was released.
    return tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getArraysHeap().getFreeUnits();
}

// Both ways of taking nodes behave the same for adding, finding and removing.
class NameToItemTable : public ::testing::TestWithParam<bool>
{
protected:
    // The parameter picks nodes from the outside heap. The 16 caps the entries when the table uses
    // its own heap, as HoldsAtMostMaxItemsEntries shows with a cap of 3.
    void SetUp() override { ASSERT_TRUE(mTable.init(mHeap, GetParam(), 16)); }
    void TearDown() override
    {
        mTable.shutdown();
        // This holds in both modes, so shutdown must give back every block the table took from the
        // test heap.
        EXPECT_EQ(mHeap.getBlockCount(), 0);
        EXPECT_EQ(mHeap.getBadFrees(), 0);
    }

    cTestHeap mHeap;
    tIntTable mTable;
};

TEST_P(NameToItemTable, AddingANameTwiceShowsTheLaterUntilItIsRemoved)
{
    const cFxName<char> name("texture");
    mTable.add(1, name);
    // A second add under the same name does not replace the first: the count becomes 2, find sees
    // the latest, and each remove drops only the latest.
    mTable.add(2, name);
    EXPECT_EQ(mTable.getCount(), 2);
    int item = 0;
    ASSERT_TRUE(mTable.find(name, item));
    EXPECT_EQ(item, 2);

    mTable.remove(name);
    ASSERT_TRUE(mTable.find(name, item));
    EXPECT_EQ(item, 1);

    mTable.remove(name);
    item = 77;
    EXPECT_FALSE(mTable.find(name, item));
    EXPECT_EQ(item, 77); // untouched
    EXPECT_EQ(mTable.getCount(), 0);
}

TEST_P(NameToItemTable, LookupIsCaseSensitive)
{
    mTable.add(5, cFxName<char>("Shader"));
    int item = 0;
    EXPECT_TRUE(mTable.find(cFxName<char>("Shader"), item)); // interned: the same record
    EXPECT_EQ(item, 5);
    EXPECT_FALSE(mTable.find(cFxName<char>("shader"), item));
}

TEST_P(NameToItemTable, RemovingAnAbsentNameChangesNothing)
{
    mTable.add(1, cFxName<char>("a"));
    mTable.remove(cFxName<char>("b"));
    // A default-constructed name is absent too, so removing it also changes nothing.
    mTable.remove(cFxName<char>());
    EXPECT_EQ(mTable.getCount(), 1);
    int item = 0;
    EXPECT_TRUE(mTable.find(cFxName<char>("a"), item));
}

TEST_P(NameToItemTable, WalkAndRemoveAllCoverEveryEntry)
{
    // "a" appears twice, so the walk must reach both entries under one name as well as the
    // distinct ones.
    const char* names[] = {"a", "b", "c", "d", "e", "a"};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(mTable.add(i, cFxName<char>(names[i])));
    std::multiset<int> seen;
    for (int* item = mTable.getFirst(); item != nullptr; item = mTable.getNext(*item))
        seen.insert(*item);
    EXPECT_EQ(seen, (std::multiset<int>{0, 1, 2, 3, 4, 5}));
    mTable.removeAll();
    EXPECT_EQ(mTable.getCount(), 0);
    EXPECT_EQ(mTable.getFirst(), nullptr);
}

TEST_P(NameToItemTable, RemovalReleasesTheEntrysName)
{
    const unsigned long before = freeArrayUnits();
    mTable.add(1, cFxName<char>("a name only the table holds"));
    EXPECT_LT(freeArrayUnits(), before); // the table keeps the record alive
    mTable.remove(cFxName<char>("a name only the table holds"));
    // The units return exactly to the starting value, so remove dropped the table's hold on the
    // record and nothing else stayed allocated.
    EXPECT_EQ(freeArrayUnits(), before);
}

TEST_P(NameToItemTable, EmptyNameLivesInBucketZero)
{
    mTable.add(3, cFxName<char>(""));
    // The outer getTable reaches the hash table and the inner one its bucket array, so the test
    // can look into a bucket directly.
    auto& buckets = mTable.getTable().getTable();
    ASSERT_NE(buckets.getBucket(0).getFirst(), nullptr);
    EXPECT_EQ(buckets.getBucket(0).getFirst()->mItem, 3);
    int item = 0;
    // A default-constructed name finds the entry added under "", so the two count as the same
    // name.
    EXPECT_TRUE(mTable.find(cFxName<char>(), item));
    EXPECT_EQ(item, 3);
}

// The generator names each run after its heap mode, so a failure shows which mode broke.
INSTANTIATE_TEST_SUITE_P(NodeHeaps, NameToItemTable, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "NodesFromOutsideHeap" : "OwnHeap"); });

TEST(NameToItemTableOwnHeap, HoldsAtMostMaxItemsEntries)
{
    cTestHeap heap;
    tIntTable table;
    ASSERT_TRUE(table.init(heap, false, 3));
    EXPECT_FALSE(table.areNodesFromOutsideHeap());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(table.add(i, cFxName<char>("n")));
    // The fourth add fails at the cap of 3. The count stays 3 and find still sees item 2, the
    // latest accepted.
    EXPECT_FALSE(table.add(3, cFxName<char>("n")));
    EXPECT_EQ(table.getCount(), 3);
    int item = -1;
    ASSERT_TRUE(table.find(cFxName<char>("n"), item));
    EXPECT_EQ(item, 2);
    table.shutdown();
    // The own heap's region and records went back to the parent.
    EXPECT_EQ(heap.getBlockCount(), 0);
    EXPECT_FALSE(table.add(9, cFxName<char>("n"))); // no node heap after shutdown
}

TEST(NameToItemTableOutsideHeap, ShutdownLeavesTheOutsideHeapAlone)
{
    cTestHeap heap;
    tIntTable table;
    ASSERT_TRUE(table.init(heap, true, 0));
    EXPECT_TRUE(table.areNodesFromOutsideHeap());
    table.add(1, cFxName<char>("x"));
    // With outside nodes, a single add puts exactly one block in the test heap.
    EXPECT_EQ(heap.getBlockCount(), 1);
    table.shutdown();
    // Shutdown frees the table's nodes but never calls shutdown on a heap it does not own.
    EXPECT_EQ(heap.getShutdownCalls(), 0);
    EXPECT_EQ(heap.getBlockCount(), 0);
}

TEST(NameToItemTableKeys, MostNegativeHashLandsInBucketZero)
{
    // 0xA59B * 37^3 + 0x24 * 37^2 + 0x0B * 37 + 0x16 = 2^31.
    const cFxName<char16_t> name(u"\xA59B\x0024\x000B\x0016");
    // INT_MIN is the one int with no positive counterpart. The test pins that such a hash still
    // maps to bucket 0 and can be found.
    ASSERT_EQ(fxNameHashFunction(name), INT_MIN);
    cTestHeap heap;
    tFxNameToItemTable<int, cFxName<char16_t>> table;
    ASSERT_TRUE(table.init(heap, true, 0));
    table.add(42, name);
    EXPECT_EQ(table.getTable().getTable().getBucket(0).getFirst()->mItem, 42);
    int item = 0;
    EXPECT_TRUE(table.find(name, item));
    EXPECT_EQ(item, 42);
    table.shutdown();
}

TEST(NameToItemTableKeys, NameItemsAreReleasedWithTheirEntries)
{
    cTestHeap heap;
    tNameTable table;
    ASSERT_TRUE(table.init(heap, false, 4));
    const unsigned long before = freeArrayUnits();
    // Both the key and the item are names, so each entry holds two records.
    table.add(cFxName<char>("cHcSceneGraphNodeType"), cFxName<char16_t>(u"SceneGraphNodeType"));
    cFxName<char> item;
    ASSERT_TRUE(table.find(cFxName<char16_t>(u"SceneGraphNodeType"), item));
    EXPECT_TRUE(item == cFxName<char>("cHcSceneGraphNodeType"));
    // The local copy is cleared first. Otherwise it would keep the item's record alive and the
    // free units could not return to `before`.
    item = cFxName<char>();
    table.remove(cFxName<char16_t>(u"SceneGraphNodeType"));
    EXPECT_EQ(freeArrayUnits(), before); // both records are gone
    table.shutdown();
}

} // namespace
