/*
 * Tests the hash table family: the bucket and name hash functions, intrusive fixed tables with a
 * walk cursor, sorted buckets, heap-backed tables that re-hash, and unintrusive tables that keep
 * items in nodes from a node heap. Walks go bucket by bucket from bucket 0, newest first within a
 * bucket unless the table is sorted. Fixed tables keep a cursor of bucket index and element that
 * getFirst, getLast, getNext and remove move, and several tests check where it ends. Heap tables
 * need reserve before insert; cTestHeap counts blocks, bytes and bad frees so tests can check
 * storage is returned.
 */
#include "foundation/containers/hash_table.h"

#include "tests/foundation/container_test_support.h"
#include "foundation/text/name.h"
#include "foundation/text/string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <set>
#include <vector>

namespace
{

using container_test::cTestHeap;

// An element with its key at offset 0 and its bucket link further in.
struct sEntry
{
    int mKey = 0;
    int mId = 0;
    // After removal or destruction of the table the tests expect the link pointers to be null.
    sFxIntrusiveDListLink mLink;
};

// Float-keyed element for the sorted table; sameBucketHash puts every key in bucket 0, so a walk
// shows the whole sort order.
struct sSortedEntry
{
    float mKey = 0.0f;
    int mId = 0;
    sFxIntrusiveDListLink mLink;
};

// With 8 buckets a non-negative key k falls in bucket k mod 8, which the walk-order expectations
// rely on.
int identityHashInHashTable(const int& key)
{
    return key;
}
int sameBucketHash(const float&)
{
    return 0;
}

constexpr int kKeyOffset = offsetof(sEntry, mKey);
constexpr int kLinkOffset = offsetof(sEntry, mLink);
using tFixedTable = cFxIntrusiveFixedHashTable<sEntry, int, kKeyOffset, kLinkOffset, &identityHashInHashTable, 8>;
using tHeapTable = cFxIntrusiveHeapHashTable<sEntry, int, kKeyOffset, kLinkOffset, &identityHashInHashTable>;
using tSortedTable = tFxIntrusiveFixedHashTableSorted<sSortedEntry, float, offsetof(sSortedEntry, mKey),
                                                      offsetof(sSortedEntry, mLink), &sameBucketHash, 4>;

// Collects mId rather than the key so entries with equal keys stay distinguishable.
template <class Table> std::vector<int> idsInWalkOrder(const Table& table)
{
    std::vector<int> ids;
    for (auto* entry = table.getFirst(); entry != nullptr; entry = table.getNext(*entry))
        ids.push_back(entry->mId);
    return ids;
}

template <class Table> std::vector<int> idsInReverseWalkOrder(const Table& table)
{
    std::vector<int> ids;
    for (auto* entry = table.getLast(); entry != nullptr; entry = table.getPrevious(*entry))
        ids.push_back(entry->mId);
    return ids;
}

TEST(HashFunctions, BucketIsTheHashMagnitudeModuloTheBucketCount)
{
    const struct
    {
        int hash;
        int buckets;
        int expected;
    } cases[] = {
        {0, 64, 0},
        {7, 4, 3},
        {-5, 4, 1},
        {INT_MIN, 3, 2},  // 2147483648 mod 3
        {INT_MIN, 64, 0}, // 2147483648 mod 64
        {INT_MAX, 1500, static_cast<int>(2147483647u % 1500u)},
        {255, 256, 255}, // an index below the count keeps its value
    };
    // For example -5 over 4 takes magnitude 5 and gives 1, not -1; the INT_MAX case derives its
    // expected value in unsigned arithmetic.
    for (const auto& c : cases)
        EXPECT_EQ(FxHashBucket(c.hash, c.buckets), c.expected) << c.hash << " over " << c.buckets;
}

// The hash is h * 37 + character over the text, so "ab" is 97 * 37 + 98 = 3687, and an empty or
// default name hashes to 0.
TEST(HashFunctions, NameHashIsTheInterningTextHash)
{
    EXPECT_EQ(fxNameHashFunction(cFxName<char>()), 0);
    EXPECT_EQ(fxNameHashFunction(cFxName<char>("")), 0);
    EXPECT_EQ(fxNameHashFunction(cFxName<char>("ab")), 'a' * 37 + 'b');
    // 8-bit characters count as signed, 16-bit ones as unsigned.
    EXPECT_EQ(fxNameHashFunction(cFxName<char>("\xff")), -1);
    EXPECT_EQ(fxNameHashFunction(cFxName<char16_t>(u"\xffff")), 0xFFFF);
    EXPECT_EQ(fxNameHashFunction(cFxString<char>("ab")), 'a' * 37 + 'b');
    // Wraps in 32 bits.
    const char* longText = "a fairly long name that overflows the hash";
    // The reference value is computed in uint32_t so the overflow wraps with defined behaviour
    // before the cast to int.
    std::uint32_t h = 0;
    for (const char* c = longText; *c; ++c)
        h = h * 37u + static_cast<std::uint32_t>(static_cast<signed char>(*c));
    EXPECT_EQ(fxNameHashFunction(cFxName<char>(longText)), static_cast<int>(h));
}

// Sixteen entries over an 8-bucket table leave room for duplicates and extra keys beyond those
// fill inserts.
class FixedHashTable : public ::testing::Test
{
protected:
    // Keys 0..11 over 8 buckets: bucket b holds b and b + 8 for b < 4.
    void fill(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            mEntries[i].mKey = i;
            mEntries[i].mId = i;
            mTable.insert(mEntries[i]);
        }
    }

    sEntry mEntries[16];
    tFixedTable mTable;
};

TEST_F(FixedHashTable, WalksInBucketOrderNewestFirstWithinABucket)
{
    fill(12);
    EXPECT_EQ(mTable.getCount(), 12);
    // Buckets 0 to 3 each hold two keys, newer b + 8 before b; buckets 4 to 7 hold one each. The
    // reverse walk must be the exact mirror.
    EXPECT_EQ(idsInWalkOrder(mTable), (std::vector<int>{8, 0, 9, 1, 10, 2, 11, 3, 4, 5, 6, 7}));
    EXPECT_EQ(idsInReverseWalkOrder(mTable), (std::vector<int>{7, 6, 5, 4, 3, 11, 2, 10, 1, 9, 0, 8}));
}

// find returns the first matching element in the key's bucket, so a duplicate inserted at the
// front hides the original.
TEST_F(FixedHashTable, FindsTheFirstElementOfTheKeyInItsBucket)
{
    fill(12);
    sEntry duplicate;
    duplicate.mKey = 3;
    duplicate.mId = 99;
    EXPECT_EQ(mTable.find(3), &mEntries[3]);
    mTable.insert(duplicate);
    EXPECT_EQ(mTable.find(3), &duplicate);
    EXPECT_EQ(mTable.find(11), &mEntries[11]);
    EXPECT_EQ(mTable.find(12), nullptr); // bucket 4 holds only key 4
    // Here getKeyFromElement yields the element's bucket index: key 11 over 8 buckets gives 3.
    EXPECT_EQ(mTable.getKeyFromElement(mEntries[11]), 3);
    // Removed before the local goes out of scope, because the fixture's table outlives it and
    // unlinks its elements on destruction.
    mTable.remove(duplicate);
}

TEST_F(FixedHashTable, MostNegativeKeyLandsInItsMagnitudesBucket)
{
    sEntry entry;
    entry.mKey = INT_MIN;
    mTable.insert(entry);
    EXPECT_EQ(mTable.getKeyFromElement(entry), 0); // 2147483648 mod 8
    // The head of bucket 0 is read directly to confirm placement, not just that find succeeds.
    EXPECT_EQ(mTable.getBucket(0).getFirst(), &entry);
    EXPECT_EQ(mTable.find(INT_MIN), &entry);
    mTable.remove(entry);
}

// On an empty table getFirst leaves the cursor on the last bucket it checked, 7, while getLast
// leaves it on 0.
TEST_F(FixedHashTable, EmptyTableWalksNothingAndLeavesCursorOnLastBucket)
{
    EXPECT_EQ(mTable.getFirst(), nullptr);
    EXPECT_EQ(mTable.getCursorBucket(), 7);
    EXPECT_EQ(mTable.getCursorElement(), nullptr);
    EXPECT_EQ(mTable.getLast(), nullptr);
    EXPECT_EQ(mTable.getCursorBucket(), 0);
}

TEST_F(FixedHashTable, NextOfTheLastElementIsNull)
{
    fill(3); // buckets 0 to 2; 3 to 7 empty
    // The successor of the last element is null even though empty buckets 3 to 7 follow, and the
    // cursor element is cleared.
    EXPECT_EQ(mTable.getNext(mEntries[2]), nullptr);
    EXPECT_EQ(mTable.getCursorElement(), nullptr);
    EXPECT_EQ(mTable.getPrevious(mEntries[0]), nullptr);
    // Key 7 lands in the final bucket, checking the end of the bucket array itself.
    sEntry last;
    last.mKey = 7;
    mTable.insert(last);
    EXPECT_EQ(mTable.getNext(last), nullptr);
    mTable.remove(last);
}

TEST_F(FixedHashTable, WalkThatRemovesEachElementVisitsEveryOneOnce)
{
    fill(12);
    std::multiset<int> visited;
    // The successor is taken before the removal so the walk never reads a link that remove has
    // cleared; the multiset would catch a repeated visit.
    sEntry* entry = mTable.getFirst();
    while (entry != nullptr)
    {
        sEntry* next = mTable.getNext(*entry);
        visited.insert(entry->mId);
        mTable.remove(*entry);
        entry = next;
    }
    EXPECT_EQ(visited.size(), 12u);
    EXPECT_EQ(std::set<int>(visited.begin(), visited.end()).size(), 12u);
    EXPECT_EQ(mTable.getCount(), 0);
    EXPECT_EQ(mTable.getFirst(), nullptr);
    for (const sEntry& e : mEntries)
        EXPECT_EQ(e.mLink.mNext, nullptr);
}

TEST_F(FixedHashTable, RemovingTheCursorElementMovesTheCursorToItsSuccessor)
{
    fill(12);
    std::vector<int> visited;
    // Always remove the element the cursor stands on and carry on from
    // wherever remove() moved the cursor.
    sEntry* entry = mTable.getFirst();
    while (entry != nullptr)
    {
        visited.push_back(entry->mId);
        mTable.remove(*entry);
        entry = mTable.getCursorElement();
    }
    // Removing the cursor element must advance the cursor exactly as getNext would, giving the
    // plain walk order.
    EXPECT_EQ(visited, (std::vector<int>{8, 0, 9, 1, 10, 2, 11, 3, 4, 5, 6, 7}));
    EXPECT_EQ(mTable.getCount(), 0);
}

// The inner table is destroyed with the entry still inserted; its destructor must clear both link
// pointers.
TEST_F(FixedHashTable, DestructionUnlinksElements)
{
    sEntry entry;
    {
        tFixedTable table;
        table.insert(entry);
    }
    EXPECT_EQ(entry.mLink.mNext, nullptr);
    EXPECT_EQ(entry.mLink.mPrevious, nullptr);
}

TEST(SortedHashTable, InsertionKeepsEachBucketInAscendingKeyOrder)
{
    // Ids follow insertion order, so the two 2.0 keys are told apart by id 2 and 3.
    const float keys[] = {3.0f, 1.0f, 2.0f, 2.0f};
    sSortedEntry entries[4];
    tSortedTable table;
    for (int i = 0; i < 4; ++i)
    {
        entries[i].mKey = keys[i];
        entries[i].mId = i;
        table.insert(entries[i]);
    }
    // 1, then the earlier 2, the later 2, then 3.
    EXPECT_EQ(idsInWalkOrder(table), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(table.getCount(), 4);

    // A key equal to the first goes in front of it.
    sSortedEntry front;
    front.mKey = 1.0f;
    front.mId = 7;
    // Unlike the second 2.0, which went after the equal key, an equal key at the head is placed
    // before it.
    table.insert(front);
    EXPECT_EQ(idsInWalkOrder(table), (std::vector<int>{7, 1, 2, 3, 0}));
    // A key above all goes last.
    sSortedEntry back;
    back.mKey = 9.0f;
    back.mId = 8;
    table.insert(back);
    EXPECT_EQ(idsInWalkOrder(table), (std::vector<int>{7, 1, 2, 3, 0, 8}));
}

class HeapHashTable : public ::testing::Test
{
protected:
    void fill(int count)
    {
        mEntries.resize(count);
        for (int i = 0; i < count; ++i)
        {
            // Keys run from -3000 for i = 0 to 3993 for i = 999, so negative keys exercise the
            // magnitude bucketing.
            mEntries[i].mKey = i * 7 - 3000;
            mEntries[i].mId = i;
            mTable.insert(mEntries[i]);
        }
    }

    void expectAllFindable()
    {
        // ASSERT in a helper only returns from the helper, not from the calling test.
        ASSERT_EQ(mTable.getCount(), static_cast<int>(mEntries.size()));
        for (sEntry& entry : mEntries)
            ASSERT_EQ(mTable.find(entry.mKey), &entry) << "key " << entry.mKey;
        EXPECT_EQ(idsInWalkOrder(mTable).size(), mEntries.size());
    }

    cTestHeap mHeap;
    std::vector<sEntry> mEntries; // declared before the table: outlives it
    // Built with the heap but no buckets; storage is allocated only by reserve.
    tHeapTable mTable{&mHeap};
};

// Before any reserve, walks and lookups return null rather than touching missing buckets.
TEST_F(HeapHashTable, WithoutBucketsItHoldsNothing)
{
    EXPECT_EQ(mTable.getBucketCount(), 0);
    EXPECT_EQ(mTable.getFirst(), nullptr);
    EXPECT_EQ(mTable.getLast(), nullptr);
    EXPECT_EQ(mTable.find(5), nullptr);
}

TEST_F(HeapHashTable, RehashFrom1500To50KeepsEveryElementFindable)
{
    ASSERT_TRUE(mTable.reserve(1500));
    EXPECT_EQ(mTable.getBucketCount(), 1500);
    fill(1000);
    expectAllFindable();

    mTable.getLast(); // leaves the cursor on the last element
    ASSERT_TRUE(mTable.reserve(50));
    EXPECT_EQ(mTable.getBucketCount(), 50);
    // Re-hashing resets the cursor to bucket 0 with no element.
    EXPECT_EQ(mTable.getCursorBucket(), 0);
    EXPECT_EQ(mTable.getCursorElement(), nullptr);
    expectAllFindable();
    for (sEntry& entry : mEntries)
        ASSERT_EQ(mTable.getKeyFromElement(entry), FxHashBucket(entry.mKey, 50));
    // The old bucket storage went back to the heap.
    EXPECT_EQ(mHeap.getBlockCount(), 1);
    EXPECT_EQ(mHeap.getBadFrees(), 0);
}

TEST_F(HeapHashTable, FailedRehashKeepsTheOldBucketsAndElements)
{
    ASSERT_TRUE(mTable.reserve(64));
    fill(200);
    // Only 100 more bytes may be allocated, enough for 64 buckets again but not for 1500.
    mHeap.setBudget(mHeap.getUsed() + 100); // room for 64 buckets again, not 1500
    EXPECT_FALSE(mTable.reserve(1500));
    // A failed reserve keeps the old buckets in use, so nothing is lost.
    EXPECT_EQ(mTable.getBucketCount(), 64);
    expectAllFindable();
}

TEST_F(HeapHashTable, ZeroBucketsAreRefusedWhileElementsRemain)
{
    ASSERT_TRUE(mTable.reserve(16));
    fill(10);
    // Zero buckets would leave the ten elements with nowhere to live, so the request fails and the
    // 16 buckets stay.
    EXPECT_FALSE(mTable.reserve(0));
    EXPECT_EQ(mTable.getBucketCount(), 16);
    expectAllFindable();
}

TEST_F(HeapHashTable, ShutdownUnlinksEverythingAndFreesTheBuckets)
{
    ASSERT_TRUE(mTable.reserve(32));
    fill(40);
    // shutdown unlinks every element, frees the bucket block and detaches the heap, leaving
    // getHeap null.
    mTable.shutdown();
    EXPECT_EQ(mTable.getCount(), 0);
    EXPECT_EQ(mTable.getBucketCount(), 0);
    EXPECT_EQ(mTable.getHeap(), nullptr);
    EXPECT_EQ(mTable.getFirst(), nullptr);
    EXPECT_EQ(mHeap.getBlockCount(), 0);
    for (const sEntry& entry : mEntries)
        EXPECT_EQ(entry.mLink.mNext, nullptr);
}

TEST(HeapHashTableLifetime, DestructionFreesTheBucketStorage)
{
    cTestHeap heap;
    {
        // One block holds all 100 buckets, and the destructor alone must free it.
        tHeapTable table(&heap);
        ASSERT_TRUE(table.reserve(100));
        EXPECT_EQ(heap.getBlockCount(), 1);
    }
    EXPECT_EQ(heap.getBlockCount(), 0);
    EXPECT_EQ(heap.getBadFrees(), 0);
}

TEST(HeapHashTableDeathTest, InsertingWithoutBucketsStops)
{
    EXPECT_EXIT(
        {
            container_test::installStopReporter();
            tHeapTable table;
            sEntry entry;
            table.insert(entry);
        },
        ::testing::ExitedWithCode(255), "ERROR: Inserting into a hash table that has no buckets");
}

// Unintrusive tables: pointer items under int keys, and string keys.
int pointerKeyHash(const void* const& key)
{
    // Drops the low four bits of the address before truncating to int.
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(key) >> 4);
}
using tPointerTable = cFxUnintrusiveFixedHashTable<int*, const void*, &pointerKeyHash, 32>;
using tStringTable = cFxUnintrusiveHeapHashTable<int, cFxString<char>, &fxNameHashFunction<cFxString<char>>>;

TEST(UnintrusiveFixedHashTable, AddsFindsAndRemovesThroughNodes)
{
    cTestHeap nodes;
    tPointerTable table;
    int values[3] = {10, 20, 30};
    // Without a node heap add stores nothing and returns false.
    EXPECT_FALSE(table.add(&values[0], &values[0])); // no node heap yet
    table.setNodeHeap(&nodes);
    for (int& value : values)
        ASSERT_TRUE(table.add(&value, &value));
    EXPECT_EQ(table.getCount(), 3);
    // Each item costs one node block from the node heap.
    EXPECT_EQ(nodes.getBlockCount(), 3);

    int** found = table.find(&values[1]);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, &values[1]);
    // A pointer to the item is a pointer to its node.
    EXPECT_EQ(static_cast<void*>(found), static_cast<void*>(table.findNode(&values[1])));

    // remove takes the node, so findNode supplies it for the key.
    table.remove(*table.findNode(&values[1]));
    EXPECT_EQ(table.find(&values[1]), nullptr);
    EXPECT_EQ(table.getCount(), 2);
    EXPECT_EQ(nodes.getBlockCount(), 2);
    table.removeAll();
    EXPECT_EQ(table.getCount(), 0);
    EXPECT_EQ(nodes.getBlockCount(), 0);
    EXPECT_EQ(nodes.getBadFrees(), 0);
}

TEST(UnintrusiveFixedHashTable, AddStoresNothingWhenTheNodeHeapIsFull)
{
    // The node heap has room for exactly two nodes, so the third add fails and leaves the table
    // holding only the first two.
    cTestHeap nodes(2 * tPointerTable::kNodeSize);
    tPointerTable table;
    table.setNodeHeap(&nodes);
    int values[3] = {};
    EXPECT_TRUE(table.add(&values[0], &values[0]));
    EXPECT_TRUE(table.add(&values[1], &values[1]));
    EXPECT_FALSE(table.add(&values[2], &values[2]));
    EXPECT_EQ(table.getCount(), 2);
    EXPECT_EQ(table.find(&values[2]), nullptr);
    table.removeAll();
}

TEST(UnintrusiveHeapHashTable, StringKeysCompareByContent)
{
    cTestHeap buckets;
    cTestHeap nodes;
    tStringTable table;
    // Buckets and nodes come from separate heaps so each can be checked for leaks on its own.
    table.setHeaps(&buckets, &nodes);
    ASSERT_TRUE(table.reserve(50));
    // Includes a duplicate of "speech_01" and an empty string; lookups with freshly built strings
    // must match by content.
    const char* words[] = {"speech_01", "speech_02", "hello", "", "speech_01"};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(table.add(i, cFxString<char>(words[i])));
    ASSERT_NE(table.find(cFxString<char>("hello")), nullptr);
    EXPECT_EQ(*table.find(cFxString<char>("hello")), 2);
    EXPECT_EQ(*table.find(cFxString<char>("speech_01")), 4); // newest first
    EXPECT_EQ(*table.find(cFxString<char>("")), 3);
    EXPECT_EQ(table.find(cFxString<char>("speech_03")), nullptr);

    // Re-hashing to more buckets keeps every entry.
    ASSERT_TRUE(table.reserve(1500));
    EXPECT_EQ(*table.find(cFxString<char>("speech_02")), 1);
    EXPECT_EQ(table.getCount(), 5);

    // shutdown frees nodes and buckets and detaches both heaps.
    table.shutdown();
    EXPECT_EQ(table.getCount(), 0);
    EXPECT_EQ(table.getNodeHeap(), nullptr);
    EXPECT_EQ(table.getTableHeap(), nullptr);
    EXPECT_EQ(buckets.getBlockCount(), 0);
    EXPECT_EQ(nodes.getBlockCount(), 0);
    EXPECT_EQ(nodes.getBadFrees(), 0);
}

TEST(UnintrusiveHeapHashTable, DestructionReleasesNodesAndBuckets)
{
    cTestHeap buckets;
    cTestHeap nodes;
    {
        // Destroyed without shutdown; the destructor alone must release nodes and buckets.
        tStringTable table;
        table.setHeaps(&buckets, &nodes);
        ASSERT_TRUE(table.reserve(8));
        table.add(1, cFxString<char>("one"));
        table.add(2, cFxString<char>("two"));
    }
    EXPECT_EQ(buckets.getBlockCount(), 0);
    EXPECT_EQ(nodes.getBlockCount(), 0);
}

} // namespace
