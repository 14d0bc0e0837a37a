/*
 * Tests a locked intrusive doubly linked list whose items add themselves when constructed and
 * remove themselves when destroyed. The checks cover order of addition, count and membership after
 * removal, and removing an item twice. An owner holding the list's mutex may delete items while
 * walking, because each destructor removes its item again under the same mutex. Four threads
 * constructing and destroying items at once must leave only the item that stays.
 */
#include "foundation/containers/locked_intrusive_list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <vector>

#include "tests/support/threaded_tests.h"

namespace
{

// Each item takes itself on and off the list, as the engine's registries of
// live objects do.
struct sLiveItem;
using tLiveList = tFxLockedIntrusiveDList<sLiveItem, 8>;

struct sLiveItem
{
    explicit sLiveItem(tLiveList& list) : mList(&list) { mList->append(*this); }
    ~sLiveItem() { mList->remove(*this); }

    tLiveList* mList;
    sFxIntrusiveDListLink mLink;
};
// The list type's second template argument must equal this offset. With the 8-byte pointer placed
// first, the link lands at 8, and the assert stops the build if the layout moves.
static_assert(offsetof(sLiveItem, mLink) == 8);

TEST(LockedIntrusiveListTest, KeepsTheOrderOfAdditionAndForgetsWhatIsRemoved)
{
    tLiveList list;
    sLiveItem first(list);
    // The middle item is on the heap so that it can be removed by `delete` while the items before
    // and after it stay.
    auto* second = new sLiveItem(list);
    sLiveItem third(list);
    EXPECT_EQ(list.getCount(), 3);
    EXPECT_EQ(list.getFirst(), &first);
    delete second;
    EXPECT_EQ(list.getCount(), 2);
    EXPECT_FALSE(list.contains(second));
    EXPECT_TRUE(list.contains(&third));
    // Taking off an item that is on no list changes nothing.
    list.remove(first);
    list.remove(first);
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_EQ(list.getFirst(), &third);
}

TEST(LockedIntrusiveListTest, AnOwnerHoldingTheLockMayDestroyWhatItWalks)
{
    tLiveList list;
    for (int i = 0; i < 3; ++i)
        new sLiveItem(list);
    // Each `delete` runs a destructor that calls remove, which takes the same mutex this scope
    // already holds.
    cFxMutexLock lock(list.getMutex());
    while (sLiveItem* item = list.getFirst())
        delete item;
    EXPECT_EQ(list.getCount(), 0);
}

ENGINE_TEST_STARTS_THREADS(LockedIntrusiveListTest, ThreadsAddingAndRemovingAtOnceLeaveTheListWhole);
TEST(LockedIntrusiveListTest, ThreadsAddingAndRemovingAtOnceLeaveTheListWhole)
{
    tLiveList list;
    sLiveItem kept(list);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&list]
            {
                // Each iteration adds and removes one item, so the four threads make 2000
                // add-and-remove pairs that race on the same links.
                for (int i = 0; i < 500; ++i)
                    sLiveItem passing(list);
            });
    for (std::thread& thread : threads)
        thread.join();
    // Only `kept` may remain, and it must still be first, so no racing pair may have damaged its
    // links.
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_EQ(list.getFirst(), &kept);
}

} // namespace
