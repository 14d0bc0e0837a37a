/*
 * Checks that cFxExaminerSpecificImpl wrapped around an intrusive list, an intrusive fixed hash
 * table or an unintrusive fixed hash table gives the same size, walks and indexed access through
 * the generic cFxExaminerImpl interface. The walk helpers and expectConsistent take only that base
 * interface. expectConsistent compares every view against one expected sequence, including
 * out-of-range indices on both sides. The last test bounds the wrapper's size at four pointers.
 */
#include "foundation/containers/examiner.h"

#include "tests/foundation/container_test_support.h"
#include "foundation/containers/hash_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace
{

// Element shared by the list and the intrusive table: the table reads mKey through its offset, and
// both containers thread mLink.
struct sItem
{
    int mKey = 0;
    sFxIntrusiveDListLink mLink;
};

// Hash equals the key, so with 4 buckets key k lands in bucket k mod 4.
int identityHash(const int& key)
{
    return key;
}

using tList = cFxIntrusiveDList<sItem, offsetof(sItem, mLink)>;
using tTable =
    cFxIntrusiveFixedHashTable<sItem, int, offsetof(sItem, mKey), offsetof(sItem, mLink), &identityHash, 4>;
using tUnintrusive = cFxUnintrusiveFixedHashTable<const char*, int, &identityHash, 4>;

// Generic code sees only the examiner interface.
template <class T> std::vector<T*> walkForward(const cFxExaminerImpl<T>& examiner)
{
    std::vector<T*> elements;
    for (T* element = examiner.getFirst(); element != nullptr; element = examiner.getNext(*element))
        elements.push_back(element);
    return elements;
}

template <class T> std::vector<T*> walkBackward(const cFxExaminerImpl<T>& examiner)
{
    std::vector<T*> elements;
    for (T* element = examiner.getLast(); element != nullptr; element = examiner.getPrevious(*element))
        elements.push_back(element);
    return elements;
}

// Besides matching the sequence in both directions, indices one past the end and -1 must both
// yield null rather than an element.
template <class T> void expectConsistent(const cFxExaminerImpl<T>& examiner, const std::vector<T*>& expected)
{
    EXPECT_EQ(examiner.isEmpty(), expected.empty());
    EXPECT_EQ(examiner.getSize(), static_cast<int>(expected.size()));
    EXPECT_EQ(walkForward(examiner), expected);
    EXPECT_EQ(walkBackward(examiner), std::vector<T*>(expected.rbegin(), expected.rend()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(examiner.getElementAt(static_cast<int>(i)), expected[i]) << "index " << i;
    EXPECT_EQ(examiner.getElementAt(static_cast<int>(expected.size())), nullptr);
    EXPECT_EQ(examiner.getElementAt(-1), nullptr);
}

TEST(Examiner, OverAnEmptyListReportsNothing)
{
    tList list;
    cFxExaminerSpecificImpl<tList> examiner(list);
    EXPECT_TRUE(examiner.isEmpty());
    EXPECT_EQ(examiner.getSize(), 0);
    EXPECT_EQ(examiner.getFirst(), nullptr);
    EXPECT_EQ(examiner.getLast(), nullptr);
    EXPECT_EQ(examiner.getElementAt(0), nullptr);
}

TEST(Examiner, OverAListWalksItInOrder)
{
    sItem items[3];
    tList list;
    for (sItem& item : items)
        list.insertLast(item);
    cFxExaminerSpecificImpl<tList> examiner(list);
    expectConsistent<sItem>(examiner, {&items[0], &items[1], &items[2]});
}

TEST(Examiner, OverAnIntrusiveTableWalksInBucketOrder)
{
    sItem items[5];
    tTable table;
    // The examiner is built over the empty table and checked again after the inserts, so it must
    // reflect the table's current contents rather than a copy taken at construction.
    cFxExaminerSpecificImpl<tTable> examiner(table);
    expectConsistent<sItem>(examiner, {});
    for (int i = 0; i < 5; ++i)
    {
        items[i].mKey = i;
        table.insert(items[i]);
    }
    // Keys 0 and 4 share bucket 0, newest first.
    expectConsistent<sItem>(examiner, {&items[4], &items[0], &items[1], &items[2], &items[3]});
}

TEST(Examiner, OverAnUnintrusiveTableHandsOutPointersToItems)
{
    container_test::cTestHeap nodes;
    tUnintrusive table;
    table.setNodeHeap(&nodes);
    table.add("zero", 0);
    table.add("one", 1);
    table.add("five", 5);
    cFxExaminerSpecificImpl<tUnintrusive> examiner(table);
    std::vector<std::string> items;
    // Elements here are const char** pointing at the stored items. Keys 0, 1 and 5 over 4 buckets
    // give buckets 0, 1 and 1, and bucket 1 holds the newest first, hence zero, five, one.
    for (const char** item : walkForward<const char*>(examiner))
        items.push_back(*item);
    EXPECT_EQ(items, (std::vector<std::string>{"zero", "five", "one"}));
    EXPECT_EQ(examiner.getSize(), 3);
    // Empties the table so its nodes go back to the local heap before both go out of scope.
    table.removeAll();
}

TEST(Examiner, FitsInAFourWordSlot)
{
    EXPECT_LE(sizeof(cFxExaminerSpecificImpl<tList>), 4 * sizeof(void*));
    EXPECT_LE(sizeof(cFxExaminerSpecificImpl<tTable>), 4 * sizeof(void*));
}

} // namespace
