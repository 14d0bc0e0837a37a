/*
 * Tests CParticleList, a doubly linked list closed by a sentinel node, whose nodes come from one
 * static pool that CParticleList::Init sizes and Term releases. Every list draws on that same
 * pool: appending takes a node and fails once the pool is empty, and removing or clearing hands
 * nodes back. Sort orders the particles by their squared distance to the camera, with each
 * descriptor's sort order taking part, and stores that distance on each particle. The fixture's
 * TearDown checks that the main allocator has nothing outstanding afterwards.
 */
#include "particles/runtime/particle.h"
#include "particles/runtime/particle_list.h"
#include "tests/particles/particle_test_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace
{

// Collects the particles in forward order through the list's range-for iteration.
std::vector<CParticle*> items(CParticleList& list)
{
    std::vector<CParticle*> out;
    for (CParticle* p : list)
    {
        out.push_back(p);
    }
    return out;
}

class ParticleList : public ::testing::Test
{
protected:
    // The list gives its nodes back before Term releases the pool, so no list still holds pool
    // nodes when the outstanding count is checked.
    void TearDown() override
    {
        mList.clear();
        CParticleList::Term();
        EXPECT_EQ(mPI.mMain.Outstanding(), 0u);
    }

    CTestParticleInterface mPI;
    CParticleList mList;
    CParticle a, b, c;
};

TEST_F(ParticleList, AppendingTakesNodesFromThePoolUntilItIsEmpty)
{
    ASSERT_TRUE(CParticleList::Init(2));
    EXPECT_EQ(CParticleList::mFreeList.GetCount(), 2u);
    EXPECT_TRUE(mList.AppendItem(&a));
    EXPECT_TRUE(mList.AppendItem(&b));
    // The pool of two is used up, so the third append fails and leaves the list unchanged.
    EXPECT_FALSE(mList.AppendItem(&c));
    EXPECT_EQ(items(mList), (std::vector<CParticle*>{&a, &b}));
    EXPECT_EQ(mList.GetCount(), 2u);

    // Removing a returns its node to the pool, which lets c be appended at the end.
    mList.RemoveItem(&a);
    EXPECT_EQ(CParticleList::mFreeList.GetCount(), 1u);
    EXPECT_TRUE(mList.AppendItem(&c));
    EXPECT_EQ(items(mList), (std::vector<CParticle*>{&b, &c}));
}

TEST_F(ParticleList, RemovingATwiceHeldParticleRemovesItsFirstNode)
{
    ASSERT_TRUE(CParticleList::Init(4));
    mList.AppendItem(&a);
    mList.AppendItem(&b);
    // a is held twice; RemoveItem drops only the first match, and a particle that is not in the
    // list changes nothing.
    mList.AppendItem(&a);
    mList.AppendItem(&c);
    mList.RemoveItem(&a);
    EXPECT_EQ(items(mList), (std::vector<CParticle*>{&b, &a, &c}));
    // The freed node went to the front of the free list, cleared.
    EXPECT_EQ(CParticleList::mFreeList.mSentinel.mpNext->mpItem, nullptr);

    CParticle absent;
    mList.RemoveItem(&absent);
    EXPECT_EQ(mList.GetCount(), 3u);
}

TEST_F(ParticleList, ClearGivesEveryNodeBack)
{
    // The pool of three is shared: clearing mList returns its two nodes and leaves other's node in
    // place.
    ASSERT_TRUE(CParticleList::Init(3));
    CParticleList other;
    mList.AppendItem(&a);
    other.AppendItem(&b);
    mList.AppendItem(&c);
    mList.clear();
    EXPECT_TRUE(mList.IsEmpty());
    EXPECT_TRUE(items(mList).empty());
    EXPECT_EQ(CParticleList::mFreeList.GetCount(), 2u);
    EXPECT_EQ(items(other), std::vector<CParticle*>{&b});
    other.clear();
}

TEST_F(ParticleList, ARefusedPoolLeavesNoFreeNode)
{
    // With no allocation allowed, Init fails, the pool stays empty and every append fails.
    mPI.mMain.mAllowance = 0;
    EXPECT_FALSE(CParticleList::Init(8));
    EXPECT_EQ(CParticleList::mFreeList.GetCount(), 0u);
    EXPECT_FALSE(mList.AppendItem(&a));
}

// Particles on the x axis at the square root of their squared distance from
// one camera at the origin, each with a descriptor of the given sort order.
class ParticleListSort : public ParticleList
{
protected:
    // The deques keep the particles and descriptors at fixed addresses as more are added, which
    // matters because the list and the particles keep pointers to them.
    CParticle* make(float distanceSq, int order)
    {
        CTestParticleDescriptor& pd = mDescriptors.emplace_back();
        pd.Render_Order = order;
        CParticle& p = mParticles.emplace_back();
        p.mpDescriptor = &pd;
        // x = sqrt(distanceSq), so the keys 100, 25 and 1 put particles at 10, 5 and 1 from the
        // origin camera.
        p.mPos = FTVector(std::sqrt(distanceSq), 0.0f, 0.0f, 0.0f);
        return &p;
    }

    std::deque<CTestParticleDescriptor> mDescriptors;
    std::deque<CParticle> mParticles;
};

TEST_F(ParticleListSort, FarthestFirstWithTheSortOrderAboveTheDistance)
{
    ASSERT_TRUE(CParticleList::Init(8));
    mPI.mCameras = {SPSBaseVector(0.0f, 0.0f, 0.0f, 1.0f)};
    CParticle* A = make(100.0f, 0);
    CParticle* B = make(25.0f, 0);
    CParticle* C = make(25.0f, 30);
    CParticle* D = make(1.0f, -1);
    CParticle* E = make(100.0f, 0);
    for (CParticle* p : {A, B, C, D, E})
    {
        ASSERT_TRUE(mList.AppendItem(p));
    }
    mList.Sort();
    // The two nonzero sort orders, D and C, come ahead of every order-0 particle. Among A, E and B
    // the farthest comes first, and A stays before E as it was appended.
    EXPECT_EQ(items(mList), (std::vector<CParticle*>{D, C, A, E, B}));
    EXPECT_EQ(C->mCameraDistSq, 25.0f);
    EXPECT_EQ(D->mCameraDistSq, 1.0f);

    // The links back through the list agree with the links forward.
    std::vector<CParticle*> backwards;
    // Walking back from the sentinel through mpPrev checks that Sort rebuilt the backward links as
    // well.
    for (CParticleListNode* node = mList.mSentinel.mpPrev; node != &mList.mSentinel; node = node->mpPrev)
    {
        backwards.push_back(node->mpItem);
    }
    EXPECT_EQ(backwards, (std::vector<CParticle*>{B, E, A, C, D}));
}

TEST_F(ParticleListSort, EmptyAndSingleListsStayAsTheyAre)
{
    ASSERT_TRUE(CParticleList::Init(2));
    // The camera sits at (0,3,0), so the lone particle at (4,0,0) gets 16 + 9 = 25, which shows
    // that Sort computes the distance even for one item.
    mPI.mCameras = {SPSBaseVector(0.0f, 3.0f, 0.0f, 1.0f)};
    mList.Sort();
    EXPECT_TRUE(mList.IsEmpty());
    EXPECT_EQ(mList.mSentinel.mpNext, &mList.mSentinel);
    CParticle* only = make(16.0f, 0);
    mList.AppendItem(only);
    mList.Sort();
    EXPECT_EQ(items(mList), std::vector<CParticle*>{only});
    EXPECT_EQ(only->mCameraDistSq, 25.0f);
    EXPECT_EQ(mList.mSentinel.mpPrev->mpItem, only);
}

// Lists of every length up to 70 with many equal keys sort as a stable sort
// by decreasing key does.
TEST_F(ParticleListSort, ItIsAStableSortOfEveryLength)
{
    ASSERT_TRUE(CParticleList::Init(70));
    mPI.mCameras = {SPSBaseVector(0.0f, 0.0f, 0.0f, 1.0f)};
    // A linear congruential generator; taking bits 16 to 18 gives keys 0 to 7, so most lengths
    // hold many ties.
    unsigned int seed = 7;
    for (int length = 0; length <= 70; ++length)
    {
        mList.clear();
        std::vector<CParticle*> expected;
        for (int i = 0; i < length; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            CParticle* p = make(static_cast<float>(seed >> 16 & 7), 0);
            mList.AppendItem(p);
            expected.push_back(p);
        }
        // The square root keeps the order, so a stable sort on decreasing x gives the expected
        // order by decreasing distance.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const CParticle* a, const CParticle* b) { return a->mPos.x > b->mPos.x; });
        mList.Sort();
        EXPECT_EQ(items(mList), expected) << "length " << length;
    }
}

} // namespace
