/*
 * Tests intrusive lists whose links are compacting-memory handles rather than pointers, so the
 * links stay valid when the manager moves blocks. Each test builds a cScopedManager, which
 * installs a private manager as the singleton the lists reach. Items are placed with placement new
 * into blocks from that manager's arrays region. The tests walk the lists in both directions,
 * remove items and compare values, and one test fills the region and forces a compaction to check
 * that the links survive it.
 */
#include "foundation/containers/compacted_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{

using tSingleton = tFxSingleton<cFxCompactingMemoryManager>;

// A compacting memory manager of its own over small malloc'd regions, made
// the shared instance for the test's lifetime so that the lists (which
// reach the manager through the singleton) use it; the shared manager is
// put back afterwards.
class cScopedManager
{
public:
    // The compaction test fills the arrays region, so kArraysBytes bounds how many items it makes.
    static constexpr unsigned long kObjectsBytes = 32 * 1024;
    static constexpr unsigned long kArraysBytes = 16 * 1024;
    static constexpr int kHandleCount = 4096;

    cScopedManager()
    {
        tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt(); // the shared one exists first
        // The shared instance's pointer is kept here and written back in the destructor.
        mSaved = tSingleton::mIt;
        cFxCompactingMemoryManager::sRegions regions;
        regions.mObjectsRegion = mObjects = std::malloc(kObjectsBytes);
        regions.mObjectsRegionSize = kObjectsBytes;
        regions.mArraysRegion = mArrays = std::malloc(kArraysBytes);
        regions.mArraysRegionSize = kArraysBytes;
        regions.mHandles = mHandles =
            static_cast<std::uint32_t*>(std::malloc(kHandleCount * sizeof(std::uint32_t)));
        regions.mHandleCount = kHandleCount;
        // The manager lives in malloc'd storage and is destroyed explicitly, so its lifetime is
        // that of this object.
        mStorage = std::malloc(sizeof(cFxCompactingMemoryManager));
        mManager = ::new (mStorage) cFxCompactingMemoryManager(regions);
    }
    ~cScopedManager()
    {
        // The manager is destroyed first, then the singleton is restored, then the regions it
        // managed are freed.
        mManager->~cFxCompactingMemoryManager();
        tSingleton::mIt = mSaved;
        std::free(mStorage);
        std::free(mObjects);
        std::free(mArrays);
        std::free(mHandles);
    }
    cScopedManager(const cScopedManager&) = delete;
    cScopedManager& operator=(const cScopedManager&) = delete;

    cFxCompactingMemoryManager* operator->() const { return mManager; }

private:
    cFxCompactingMemoryManager* mSaved = nullptr;
    void* mObjects = nullptr;
    void* mArrays = nullptr;
    std::uint32_t* mHandles = nullptr;
    void* mStorage = nullptr;
    cFxCompactingMemoryManager* mManager = nullptr;
};

// The node base supplies the mPrevious and mNext handles that the tests check.
struct sDItem : tFxIntrusiveCompactedDListNode<sDItem>
{
    int mValue = 0;
};

struct sSItem : tFxIntrusiveCompactedSListNode<sSItem>
{
    int mValue = 0;
};

using tDList = tFxIntrusiveCompactedDList<sDItem, int>;
using tSList = tFxIntrusiveCompactedSList<sSItem, int>;

// Both item kinds take blocks of the same size, so they interleave evenly.
constexpr unsigned long kItemBytes = 12;
// Both item kinds fit in the 12 bytes that each item block takes.
static_assert(sizeof(sDItem) <= kItemBytes && sizeof(sSItem) <= kItemBytes);

// Returns null when the arrays region has no room, which the compaction test uses to stop filling.
// The value is set after the item is constructed in the block.
template <class Item> Item* makeItem(cScopedManager& manager, int value)
{
    void* block = manager->allocateArray(kItemBytes);
    if (block == nullptr)
        return nullptr;
    Item* item = new (block) Item;
    item->mValue = value;
    return item;
}

// Resolves a handle to the block's current address. The tests keep handles because compaction can
// move items.
template <class Item> Item* itemAt(cScopedManager& manager, FxCompactingHandle handle)
{
    return static_cast<Item*>(manager->getAddress(handle));
}

// Walks from first to last through getNext. The backward version walks from last through
// getPrevious.
std::vector<int> forward(const tDList& list)
{
    std::vector<int> values;
    for (sDItem* item = list.getFirst(); item != nullptr; item = list.getNext(*item))
        values.push_back(item->mValue);
    return values;
}

std::vector<int> backward(const tDList& list)
{
    std::vector<int> values;
    for (sDItem* item = list.getLast(); item != nullptr; item = list.getPrevious(*item))
        values.push_back(item->mValue);
    return values;
}

std::vector<int> forward(const tSList& list)
{
    std::vector<int> values;
    for (sSItem* item = list.getFirst(); item != nullptr; item = list.getNext(*item))
        values.push_back(item->mValue);
    return values;
}

TEST(CompactedDList, InsertLastAndRemoveKeepBothDirections)
{
    cScopedManager manager;
    tDList list;
    std::vector<FxCompactingHandle> handles;
    for (int i = 0; i < 4; ++i)
    {
        sDItem* item = makeItem<sDItem>(manager, i);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(list.insertLast(*item));
        // The handle is kept so each item can be found again after the list changes.
        handles.push_back(cFxCompactingMemoryManager::findHandle(item));
    }
    EXPECT_EQ(forward(list), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(backward(list), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(list.getSize(), 4);

    const struct
    {
        int removed;
        std::vector<int> left;
    } cases[] = {{0, {1, 2, 3}}, {2, {1, 3}}, {3, {1}}, {1, {}}};
    for (const auto& c : cases)
    {
        sDItem* item = itemAt<sDItem>(manager, handles[c.removed]);
        list.remove(*item);
        EXPECT_EQ(item->mPrevious, cFxCompactingMemoryManager::getNullHandle());
        EXPECT_EQ(item->mNext, cFxCompactingMemoryManager::getNullHandle());
        EXPECT_EQ(forward(list), c.left);
        EXPECT_EQ(backward(list), std::vector<int>(c.left.rbegin(), c.left.rend()));
    }
    EXPECT_TRUE(list.isEmpty());
    // The list does not free its items, so the test frees each block through its handle.
    for (FxCompactingHandle handle : handles)
        manager->free(manager->getAddress(handle));
}

// A single item is both first and last with null links. Removing it empties both ends and keeps
// its links null.
TEST(CompactedDList, RemovingTheOnlyElementNullsHeadAndNode)
{
    cScopedManager manager;
    tDList list;
    sDItem* item = makeItem<sDItem>(manager, 1);
    ASSERT_NE(item, nullptr);
    list.insertLast(*item);
    EXPECT_EQ(list.getFirst(), item);
    EXPECT_EQ(list.getLast(), item);
    EXPECT_EQ(item->mPrevious, cFxCompactingMemoryManager::getNullHandle());
    EXPECT_EQ(item->mNext, cFxCompactingMemoryManager::getNullHandle());
    list.remove(*item);
    EXPECT_EQ(list.getFirst(), nullptr);
    EXPECT_EQ(list.getLast(), nullptr);
    EXPECT_EQ(item->mPrevious, cFxCompactingMemoryManager::getNullHandle());
    EXPECT_EQ(item->mNext, cFxCompactingMemoryManager::getNullHandle());
    manager->free(item);
}

TEST(CompactedLists, SurviveAForcedCompaction)
{
    cScopedManager manager;
    tDList dlist;
    tSList slist;
    std::vector<FxCompactingHandle> dHandles;
    std::vector<FxCompactingHandle> holes;
    std::vector<void*> before;

    // Fill the arrays heap with blocks of two units: every third block joins
    // the doubly linked list, every third the singly linked one, and the rest
    // are freed below to leave two-unit holes between list elements.
    for (int i = 0;; ++i)
    {
        void* block = nullptr;
        // Block i joins the doubly linked list when i % 3 is 0 and the singly linked one when it
        // is 1. When it is 2 the block becomes a hole.
        if (i % 3 == 0)
        {
            sDItem* item = makeItem<sDItem>(manager, i);
            if (item != nullptr)
            {
                dlist.insertLast(*item);
                dHandles.push_back(cFxCompactingMemoryManager::findHandle(item));
                before.push_back(item);
            }
            block = item;
        }
        else if (i % 3 == 1)
        {
            sSItem* item = makeItem<sSItem>(manager, i);
            if (item != nullptr)
                slist.insertLast(*item);
            block = item;
        }
        else
        {
            block = manager->allocateArray(kItemBytes);
            if (block != nullptr)
                holes.push_back(cFxCompactingMemoryManager::findHandle(block));
        }
        // The loop ends at the first allocation that fails, when the region is full.
        if (block == nullptr)
            break;
    }
    ASSERT_GT(dHandles.size(), 100u);
    for (FxCompactingHandle hole : holes)
        manager->free(manager->getAddress(hole));

    std::vector<int> dValues = forward(dlist);
    std::vector<int> sValues = forward(slist);
    ASSERT_EQ(dValues.size(), dHandles.size());

    // No hole fits three units, so this allocation has to compact.
    void* big = manager->allocateArray(40);
    ASSERT_NE(big, nullptr);
    // The arrays heap must be consistent after the compaction.
    ASSERT_TRUE(manager->getArraysHeap().validate());

    int moved = 0;
    for (std::size_t i = 0; i < dHandles.size(); ++i)
        moved += manager->getAddress(dHandles[i]) != before[i];
    EXPECT_GT(moved, 0);

    EXPECT_EQ(forward(dlist), dValues);
    EXPECT_EQ(backward(dlist), std::vector<int>(dValues.rbegin(), dValues.rend()));
    EXPECT_EQ(forward(slist), sValues);

    // The lists still link and unlink after the move.
    sDItem* middle = itemAt<sDItem>(manager, dHandles[dHandles.size() / 2]);
    // The value is read before removal so it can be erased from the expected sequence.
    const int middleValue = middle->mValue;
    dlist.remove(*middle);
    dValues.erase(std::find(dValues.begin(), dValues.end(), middleValue));
    EXPECT_EQ(forward(dlist), dValues);
    EXPECT_EQ(backward(dlist), std::vector<int>(dValues.rbegin(), dValues.rend()));

    // Both lists are emptied here. The blocks are not freed one by one, because the scoped
    // manager's regions are freed when it goes.
    dlist.removeAll();
    slist.removeAll();
    EXPECT_TRUE(dlist.isEmpty());
    EXPECT_TRUE(slist.isEmpty());
}

// insertAfter places an item after a given one, and removeFirst drops the head and nulls its next
// handle. removeFirst on an empty list does nothing.
TEST(CompactedSList, AppendsAndRemovesFromTheFront)
{
    cScopedManager manager;
    tSList list;
    EXPECT_TRUE(list.isEmpty());
    list.removeFirst(); // nothing happens on an empty list
    std::vector<sSItem*> items;
    for (int i = 0; i < 3; ++i)
    {
        items.push_back(makeItem<sSItem>(manager, i));
        ASSERT_NE(items.back(), nullptr);
    }
    list.insertLast(*items[0]);
    list.insertLast(*items[2]);
    // Item 1 goes between items 0 and 2.
    list.insertAfter(*items[0], *items[1]);
    EXPECT_EQ(forward(list), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(list.getSize(), 3);

    list.removeFirst();
    EXPECT_EQ(items[0]->mNext, cFxCompactingMemoryManager::getNullHandle());
    EXPECT_EQ(forward(list), (std::vector<int>{1, 2}));
    {
        // A list destroyed while holding an item leaves that item's next handle null.
        tSList scoped;
        scoped.insertLast(*items[0]);
    }
    EXPECT_EQ(items[0]->mNext, cFxCompactingMemoryManager::getNullHandle());
    // removeAll nulls the next handle of each item it held; items[1] had pointed at items[2].
    list.removeAll();
    EXPECT_EQ(items[1]->mNext, cFxCompactingMemoryManager::getNullHandle());
    // The items belong to the test, which frees them.
    for (sSItem* item : items)
        manager->free(item);
}

} // namespace
