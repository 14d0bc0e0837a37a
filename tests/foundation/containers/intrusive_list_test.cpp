#include "foundation/containers/intrusive_list.h"

#include "tests/foundation/container_test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{

// The link sits behind a payload, so a wrong offset would show.
struct sItem
{
    int mValue = 0;
    std::uint32_t mPad[3] = {};
    sFxIntrusiveDListLink mLink;
    sFxIntrusiveSListLink mSLink;
};

constexpr int kLinkOffset = offsetof(sItem, mLink);
constexpr int kSLinkOffset = offsetof(sItem, mSLink);
using tList = cFxIntrusiveDList<sItem, kLinkOffset>;
using tSList = cFxIntrusiveSList<sItem, kSLinkOffset>;

// The sentinel of a list: the address the link offset in front of its head.
void* sentinelOf(const tList& list)
{
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(&list) - kLinkOffset);
}

std::vector<int> valuesForward(const tList& list)
{
    std::vector<int> values;
    for (sItem* item = list.getFirst(); item != nullptr; item = list.getNext(*item))
        values.push_back(item->mValue);
    return values;
}

std::vector<int> valuesBackward(const tList& list)
{
    std::vector<int> values;
    for (sItem* item = list.getLast(); item != nullptr; item = list.getPrevious(*item))
        values.push_back(item->mValue);
    return values;
}

TEST(IntrusiveDList, EmptyListHasNoElements)
{
    tList list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.getSize(), 0);
    EXPECT_EQ(list.getElementAt(0), nullptr);
    EXPECT_EQ(list.getFirst(), nullptr);
    EXPECT_EQ(list.getLast(), nullptr);
    // The raw first of an empty list is its sentinel.
    EXPECT_EQ(list.checkSentinel(sentinelOf(list)), nullptr);
}

TEST(IntrusiveDList, FirstInsertionLinksElementToSentinel)
{
    tList list;
    sItem item;
    EXPECT_TRUE(list.insertFirst(item));
    EXPECT_EQ(list.getFirst(), &item);
    EXPECT_EQ(list.getLast(), &item);
    EXPECT_EQ(item.mLink.mNext, sentinelOf(list));
    EXPECT_EQ(item.mLink.mPrevious, sentinelOf(list));
}

TEST(IntrusiveDList, InsertionsKeepOrderBothWays)
{
    sItem items[4];
    tList list;
    for (int i = 0; i < 4; ++i)
        items[i].mValue = i;
    list.insertFirst(items[1]);
    list.insertFirst(items[0]);
    list.insertLast(items[3]);
    list.insertAfter(items[1], items[2]);
    EXPECT_EQ(valuesForward(list), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(valuesBackward(list), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(list.getSize(), 4);
}

TEST(IntrusiveDList, GetElementAtOutsideTheListIsNull)
{
    sItem items[3];
    tList list;
    for (int i = 0; i < 3; ++i)
    {
        items[i].mValue = 10 + i;
        list.insertLast(items[i]);
    }
    const struct
    {
        int index;
        sItem* expected;
    } cases[] = {{-1, nullptr}, {0, &items[0]}, {2, &items[2]}, {3, nullptr}, {100, nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(list.getElementAt(c.index), c.expected) << "index " << c.index;
}

TEST(IntrusiveDList, RemoveRewiresNeighboursAndNullsLinks)
{
    sItem items[3];
    tList list;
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
        EXPECT_EQ(items[c.removed].mLink.mNext, nullptr);
        EXPECT_EQ(items[c.removed].mLink.mPrevious, nullptr);
        EXPECT_EQ(valuesForward(list), c.left);
        EXPECT_EQ(valuesBackward(list), std::vector<int>(c.left.rbegin(), c.left.rend()));
    }
    EXPECT_TRUE(list.isEmpty());
}

TEST(IntrusiveDList, RemoveAllUnlinksEveryElementAndRepeatsHarmlessly)
{
    sItem items[3];
    tList list;
    for (sItem& item : items)
        list.insertFirst(item);
    list.removeAll();
    for (const sItem& item : items)
    {
        EXPECT_EQ(item.mLink.mNext, nullptr);
        EXPECT_EQ(item.mLink.mPrevious, nullptr);
    }
    EXPECT_TRUE(list.isEmpty());
    list.removeAll();
    EXPECT_TRUE(list.isEmpty());
    // The list is usable afterwards.
    list.insertFirst(items[0]);
    EXPECT_EQ(list.getSize(), 1);
}

TEST(IntrusiveDList, DestructionUnlinksElements)
{
    sItem item;
    {
        tList list;
        list.insertFirst(item);
    }
    EXPECT_EQ(item.mLink.mNext, nullptr);
    EXPECT_EQ(item.mLink.mPrevious, nullptr);
}

TEST(IntrusiveDList, SwapOneElementWithEmpty)
{
    sItem item;
    tList a;
    tList b;
    a.insertFirst(item);
    a.swap(b);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.getSize(), 0);
    EXPECT_EQ(b.getFirst(), &item);
    EXPECT_EQ(b.getLast(), &item);
    EXPECT_EQ(item.mLink.mNext, sentinelOf(b));
    EXPECT_EQ(item.mLink.mPrevious, sentinelOf(b));
}

TEST(IntrusiveDList, SwapExchangesPopulatedLists)
{
    sItem items[5];
    tList a;
    tList b;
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
    sItem items[2];
    tList source;
    source.insertLast(items[0]);
    source.insertLast(items[1]);
    alignas(tList) unsigned char storage[sizeof(tList)];
    tList& destination = *reinterpret_cast<tList*>(storage);
    tList::reserveHelper(destination, source);
    EXPECT_TRUE(source.isEmpty());
    EXPECT_EQ(destination.getFirst(), &items[0]);
    EXPECT_EQ(destination.getLast(), &items[1]);
    EXPECT_EQ(items[1].mLink.mNext, sentinelOf(destination));
    destination.~tList();
}

TEST(IntrusiveDListDeathTest, RemovingAnUnlinkedElementStops)
{
    EXPECT_EXIT(
        {
            container_test::installStopReporter();
            tList list;
            sItem item;
            list.remove(item);
        },
        ::testing::ExitedWithCode(255), "ERROR: Removing an element that is in no list");
}

TEST(IntrusiveSList, PushPopAndRemoveAll)
{
    sItem items[3];
    tSList list;
    EXPECT_EQ(list.getFirst(), nullptr);
    EXPECT_EQ(list.removeFirst(), nullptr);
    for (int i = 0; i < 3; ++i)
    {
        items[i].mValue = i;
        list.insertFirst(items[i]);
    }
    std::vector<int> values;
    for (sItem* item = list.getFirst(); item != nullptr; item = list.getNext(*item))
        values.push_back(item->mValue);
    EXPECT_EQ(values, (std::vector<int>{2, 1, 0}));

    EXPECT_EQ(list.removeFirst(), &items[2]);
    EXPECT_EQ(items[2].mSLink.mNext, nullptr);
    list.removeAll();
    EXPECT_EQ(list.getFirst(), nullptr);
    EXPECT_EQ(items[1].mSLink.mNext, nullptr);
    EXPECT_EQ(items[0].mSLink.mNext, nullptr);
}

} // namespace
