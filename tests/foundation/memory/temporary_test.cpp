// Tracked temporary objects of the asset loaders.

#include "foundation/memory/temporary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/pass_through_heap.h"

namespace
{
// Ids in the order the destructors ran, compared with the expected order.
std::vector<int> sDestroyed;

class cSmallTemporary : public cHcTemporary
{
public:
    explicit cSmallTemporary(int id) : mId(id) {}
    ~cSmallTemporary() override { sDestroyed.push_back(mId); }
    int mId;
};

// Destroying it destroys the temporary it owns, which deleteAll must survive.
class cOwningTemporary : public cHcTemporary
{
public:
    cOwningTemporary(int id, cHcTemporary* owned) : mId(id), mOwned(owned) {}
    ~cOwningTemporary() override
    {
        sDestroyed.push_back(mId);
        delete mOwned;
    }
    int mId;
    cHcTemporary* mOwned;
};

// 8192 bytes is twice kBudget, so an allocation for it cannot fit in the dynamic heap.
class cHugeTemporary : public cHcTemporary
{
public:
    char mBytes[8192];
};

// Walks the shared list from mHead along mNext.
int countNodes()
{
    int count = 0;
    for (auto* node = cHcTemporary::mList.mHead; node != nullptr; node = node->mNext)
        ++count;
    return count;
}

// The dynamic heap lives for the whole run: the list keeps the heap it first
// took its nodes from.
class TemporaryTest : public testing::Test
{
protected:
    static constexpr int kBudget = 4096;

    // A function-local static, so one heap object serves every test of the fixture and is
    // initialised and shut down around each.
    static cFxMemoryHeapPassThru& dynamicHeap()
    {
        static cFxMemoryHeapPassThru heap;
        return heap;
    }

    void SetUp() override
    {
        ASSERT_TRUE(dynamicHeap().init("HcDynamicMemory", kBudget));
        // The previous global is saved so TearDown can put it back.
        mSavedDynamic = gHcDynamicMemory;
        gHcDynamicMemory = &dynamicHeap();
        sDestroyed.clear();
    }
    void TearDown() override
    {
        // deleteAll runs while this heap is still the global one, so nodes and objects go back to
        // it before shutdown.
        cHcTemporary::deleteAll();
        gHcDynamicMemory = mSavedDynamic;
        dynamicHeap().shutdown();
    }

    cFxMemoryHeap* mSavedDynamic = nullptr;
};

TEST_F(TemporaryTest, ObjectsComeAlignedFromTheDynamicHeapAndAreTracked)
{
    cSmallTemporary* a = new cSmallTemporary(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(cHcTemporary::mList.mHeap, &dynamicHeap());
    EXPECT_EQ(countNodes(), 1);
    EXPECT_EQ(cHcTemporary::mList.mHead->mObject, a);
    // Each object costs its own size plus one list node, and delete returns both, bringing usage
    // back to 0.
    EXPECT_EQ(dynamicHeap().getUsedBytes(),
              static_cast<int>(sizeof(cSmallTemporary)) + cHcTemporaryObjectList::kNodeSize);

    delete a;
    EXPECT_EQ(countNodes(), 0);
    EXPECT_EQ(dynamicHeap().getUsedBytes(), 0);
    EXPECT_EQ(sDestroyed, std::vector<int>{1});
}

TEST_F(TemporaryTest, DeleteAllDestroysFirstToLastAndEmptiesTheList)
{
    new cSmallTemporary(1);
    // The owned object is made after its owner, so the list reads 1, 2, 3, 4. deleteAll destroys
    // 1, then 2, whose destructor deletes 3 and its node, then 4. Object 3 is destroyed once.
    cOwningTemporary* owner = new cOwningTemporary(2, nullptr);
    owner->mOwned = new cSmallTemporary(3);
    new cSmallTemporary(4);
    ASSERT_EQ(countNodes(), 4);

    cHcTemporary::deleteAll();
    EXPECT_EQ(sDestroyed, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(countNodes(), 0);
    // mTail is cleared along with mHead.
    EXPECT_EQ(cHcTemporary::mList.mTail, nullptr);
    EXPECT_EQ(dynamicHeap().getUsedBytes(), 0);
}

TEST_F(TemporaryTest, NodeWithoutAnObjectIsFreedByDeleteAll)
{
    new cSmallTemporary(1);
    // Too big for the dynamic heap: the new-expression yields null, and the
    // node that tracks the failed request holds null.
    cHugeTemporary* huge = new cHugeTemporary;
    EXPECT_EQ(huge, nullptr);
    ASSERT_EQ(countNodes(), 2);
    // The failed request still got a node, at the tail.
    EXPECT_EQ(cHcTemporary::mList.mTail->mObject, nullptr);

    cHcTemporary::deleteAll();
    // deleteAll frees the null node without calling any destructor, so only 1 is recorded.
    EXPECT_EQ(sDestroyed, std::vector<int>{1});
    EXPECT_EQ(countNodes(), 0);
    EXPECT_EQ(dynamicHeap().getUsedBytes(), 0);
}

TEST_F(TemporaryTest, DeleteAllOfAnEmptyListChangesNothing)
{
    cHcTemporary::deleteAll();
    EXPECT_EQ(countNodes(), 0);
    EXPECT_TRUE(sDestroyed.empty());
    EXPECT_EQ(dynamicHeap().getUsedBytes(), 0);
}

TEST(TemporaryWithoutDynamicHeapTest, NewYieldsNull)
{
    cFxMemoryHeap* saved = gHcDynamicMemory;
    // With no dynamic heap the allocation fails and new yields null; the global is restored before
    // the check.
    gHcDynamicMemory = nullptr;
    cSmallTemporary* p = new cSmallTemporary(9);
    gHcDynamicMemory = saved;
    EXPECT_EQ(p, nullptr);
}

} // namespace
