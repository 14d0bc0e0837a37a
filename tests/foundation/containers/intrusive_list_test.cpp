/*
 * Exercises the intrusive doubly linked list and the singly linked list on an item whose links sit
 * behind a payload. The list object itself stands in as the link of a fake item, the sentinel, so
 * the tests compare element links against the address `sentinelOf` computes. Each test covers one
 * area: order through inserts, indexing out of range, unlinking by remove, removeAll and
 * destruction, swap, and moving into raw storage. A death test checks that removing an element
 * that is on no list stops the process.
 */
#include "foundation/containers/intrusive_list.h"

#include "tests/foundation/container_test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{

// The link sits behind a payload, so a wrong offset would show.
struct sIntrusiveListItem
{
    int mValue = 0;
    std::uint32_t mPad[3] = {};
    sFxIntrusiveDListLink mLink;
    sFxIntrusiveSListLink mSLink;
};

// `offsetof` is a constant expression, so it can serve as the template argument that tells each
// list where its link lives inside the item.
constexpr int kIntrusiveListLinkOffset = offsetof(sIntrusiveListItem, mLink);
constexpr int kSLinkOffset = offsetof(sIntrusiveListItem, mSLink);
using tIntrusiveListList = cFxIntrusiveDList<sIntrusiveListItem, kIntrusiveListLinkOffset>;
using tIntrusiveListSList = cFxIntrusiveSList<sIntrusiveListItem, kSLinkOffset>;

// The sentinel of a list: the address the link offset in front of its head.
void* sentinelOf(const tIntrusiveListList& list)
{
    // Subtracting the link offset from the list's own address gives the address of an item whose
    // mLink would overlap the list object. With a 4-byte int and a 12-byte pad, and the link
    // aligned to at most 16 bytes, the offset is 16.
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(&list) - kIntrusiveListLinkOffset);
}

std::vector<int> valuesForward(const tIntrusiveListList& list)
{
    std::vector<int> values;
    for (sIntrusiveListItem* item = list.getFirst(); item != nullptr; item = list.getNext(*item))
        values.push_back(item->mValue);
    return values;
}

std::vector<int> valuesBackward(const tIntrusiveListList& list)
{
    std::vector<int> values;
    for (sIntrusiveListItem* item = list.getLast(); item != nullptr; item = list.getPrevious(*item))
        values.push_back(item->mValue);
    return values;
}

TEST(IntrusiveDList, EmptyListHasNoElements)
{
    tIntrusiveListList list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.getSize(), 0);
    // Index 0 of an empty list is already out of range, so the result is null rather than the
    // sentinel.
    EXPECT_EQ(list.getElementAt(0), nullptr);
    EXPECT_EQ(list.getFirst(), nullptr);
    EXPECT_EQ(list.getLast(), nullptr);
    // The raw first of an empty list is its sentinel.
    EXPECT_EQ(list.checkSentinel(sentinelOf(list)), nullptr);
}

TEST(IntrusiveDList, FirstInsertionLinksElementToSentinel)
{
    tIntrusiveListList list;
    sIntrusiveListItem item;
    EXPECT_TRUE(list.insertFirst(item));
    EXPECT_EQ(list.getFirst(), &item);
    EXPECT_EQ(list.getLast(), &item);
    // With one element, both neighbours are the sentinel, so the chain runs in a circle through
    // the list object.
    EXPECT_EQ(item.mLink.mNext, sentinelOf(list));
    EXPECT_EQ(item.mLink.mPrevious, sentinelOf(list));
}

TEST(IntrusiveDList, InsertionsKeepOrderBothWays)
{
    sIntrusiveListItem items[4];
    tIntrusiveListList list;
    for (int i = 0; i < 4; ++i)
        items[i].mValue = i;
    // Trace: [1], then [0,1], then [0,1,3]. `insertAfter` takes the anchor first and the new
    // element second, which puts 2 between 1 and 3.
    list.insertFirst(items[1]);
    list.insertFirst(items[0]);
    list.insertLast(items[3]);
    list.insertAfter(items[1], items[2]);
    EXPECT_EQ(valuesForward(list), (std::vector<int>{0, 1, 2, 3}));
    // Walking backward checks every mPrevious pointer that the mixed inserts set, not just the
    // mNext chain.
    EXPECT_EQ(valuesBackward(list), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(list.getSize(), 4);
}

TEST(IntrusiveDList, GetElementAtOutsideTheListIsNull)
{
    sIntrusiveListItem items[3];
    tIntrusiveListList list;
    for (int i = 0; i < 3; ++i)
    {
        items[i].mValue = 10 + i;
        list.insertLast(items[i]);
    }
    const struct
    {
        int index;
        sIntrusiveListItem* expected;
    } cases[] = {{-1, nullptr}, {0, &items[0]}, {2, &items[2]}, {3, nullptr}, {100, nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(list.getElementAt(c.index), c.expected) << "index " << c.index;
}

TEST(IntrusiveDList, RemoveRewiresNeighboursAndNullsLinks)
{
    sIntrusiveListItem items[3];
    tIntrusiveListList list;
    for (int i = 0; i < 3; ++i)
    {
        items[i].mValue = i;
        list.insertLast(items[i]);
    }
    const struct
    {
        int removed;
        std::vector<int> left;
    } cases[] = {{1, {0, 2}}, {0, {2}}, {2, {}}};
    for (const auto& c : cases)
    {
        list.remove(items[c.removed]);
        // A removed element's links are nulled, which is how "in no list" can be told apart from
        // "linked".
        EXPECT_EQ(items[c.removed].mLink.mNext, nullptr);
        EXPECT_EQ(items[c.removed].mLink.mPrevious, nullptr);
        EXPECT_EQ(valuesForward(list), c.left);
        EXPECT_EQ(valuesBackward(list), std::vector<int>(c.left.rbegin(), c.left.rend()));
    }
    EXPECT_TRUE(list.isEmpty());
}

TEST(IntrusiveDList, RemoveAllUnlinksEveryElementAndRepeatsHarmlessly)
{
    sIntrusiveListItem items[3];
    tIntrusiveListList list;
    for (sIntrusiveListItem& item : items)
        list.insertFirst(item);
    list.removeAll();
    for (const sIntrusiveListItem& item : items)
    {
        EXPECT_EQ(item.mLink.mNext, nullptr);
        EXPECT_EQ(item.mLink.mPrevious, nullptr);
    }
    EXPECT_TRUE(list.isEmpty());
    // Calling removeAll again on an empty list must leave it empty and do nothing else.
    list.removeAll();
    EXPECT_TRUE(list.isEmpty());
    // The list is usable afterwards.
    list.insertFirst(items[0]);
    EXPECT_EQ(list.getSize(), 1);
}

TEST(IntrusiveDList, DestructionUnlinksElements)
{
    sIntrusiveListItem item;
    {
        tIntrusiveListList list;
        list.insertFirst(item);
    }
    // The list's destructor nulls the links of the elements it still held, so the item outlives
    // the list without pointing into freed stack.
    EXPECT_EQ(item.mLink.mNext, nullptr);
    EXPECT_EQ(item.mLink.mPrevious, nullptr);
}

TEST(IntrusiveDList, SwapOneElementWithEmpty)
{
    sIntrusiveListItem item;
    tIntrusiveListList a;
    tIntrusiveListList b;
    a.insertFirst(item);
    a.swap(b);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.getSize(), 0);
    EXPECT_EQ(b.getFirst(), &item);
    EXPECT_EQ(b.getLast(), &item);
    // The sentinel is address-based, so swap has to repoint the end elements at b's own address.
    // Leaving them at a's address would break every walk over b.
    EXPECT_EQ(item.mLink.mNext, sentinelOf(b));
    EXPECT_EQ(item.mLink.mPrevious, sentinelOf(b));
}

TEST(IntrusiveDList, SwapExchangesPopulatedLists)
{
    sIntrusiveListItem items[5];
    tIntrusiveListList a;
    tIntrusiveListList b;
    for (int i = 0; i < 5; ++i)
    {
        items[i].mValue = i;
        (i < 2 ? a : b).insertLast(items[i]);
    }
    a.swap(b);
    EXPECT_EQ(valuesForward(a), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(valuesBackward(a), (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(valuesForward(b), (std::vector<int>{0, 1}));
    EXPECT_EQ(valuesBackward(b), (std::vector<int>{1, 0}));
    // Both lists still link and unlink correctly.
    a.remove(items[4]);
    b.insertLast(items[4]);
    EXPECT_EQ(valuesForward(a), (std::vector<int>{2, 3}));
    EXPECT_EQ(valuesForward(b), (std::vector<int>{0, 1, 4}));
}

TEST(IntrusiveDList, ReserveHelperMovesListToNewStorage)
{
    sIntrusiveListItem items[2];
    tIntrusiveListList source;
    source.insertLast(items[0]);
    source.insertLast(items[1]);
    // The storage holds no constructed list. `reserveHelper` builds the destination in place from
    // the source and leaves the source empty.
    alignas(tIntrusiveListList) unsigned char storage[sizeof(tIntrusiveListList)];
    tIntrusiveListList& destination = *reinterpret_cast<tIntrusiveListList*>(storage);
    tIntrusiveListList::reserveHelper(destination, source);
    EXPECT_TRUE(source.isEmpty());
    EXPECT_EQ(destination.getFirst(), &items[0]);
    EXPECT_EQ(destination.getLast(), &items[1]);
    // The last element's next now points at the destination's address, not at the source's.
    EXPECT_EQ(items[1].mLink.mNext, sentinelOf(destination));
    // Nothing destroys a list built in raw storage, so the destructor is called by hand. As in
    // DestructionUnlinksElements, this also unlinks both items.
    destination.~tIntrusiveListList();
}

TEST(IntrusiveDListDeathTest, RemovingAnUnlinkedElementStops)
{
    // The stop reporter is installed inside the child process, so the expected exit status 255 and
    // the error text come from that process alone.
    EXPECT_EXIT(
        {
            container_test::installStopReporter();
            tIntrusiveListList list;
            sIntrusiveListItem item;
            list.remove(item);
        },
        ::testing::ExitedWithCode(255), "ERROR: Removing an element that is in no list");
}

TEST(IntrusiveSList, PushPopAndRemoveAll)
{
    sIntrusiveListItem items[3];
    tIntrusiveListSList list;
    EXPECT_EQ(list.getFirst(), nullptr);
    // removeFirst on an empty singly linked list gives null rather than stopping.
    EXPECT_EQ(list.removeFirst(), nullptr);
    for (int i = 0; i < 3; ++i)
    {
        items[i].mValue = i;
        // Each insertFirst pushes at the front, so the walk reads 2, 1, 0.
        list.insertFirst(items[i]);
    }
    std::vector<int> values;
    for (sIntrusiveListItem* item = list.getFirst(); item != nullptr; item = list.getNext(*item))
        values.push_back(item->mValue);
    EXPECT_EQ(values, (std::vector<int>{2, 1, 0}));

    EXPECT_EQ(list.removeFirst(), &items[2]);
    // Like the doubly linked list, the singly linked list nulls the link of an element it hands
    // back or drops.
    EXPECT_EQ(items[2].mSLink.mNext, nullptr);
    list.removeAll();
    EXPECT_EQ(list.getFirst(), nullptr);
    EXPECT_EQ(items[1].mSLink.mNext, nullptr);
    EXPECT_EQ(items[0].mSLink.mNext, nullptr);
}

} // namespace
