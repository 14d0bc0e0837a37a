#include "particles/runtime/particle.h"
#include "particles/runtime/particle_list.h"
#include "tests/particles/particle_test_interface.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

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
    EXPECT_FALSE(mList.AppendItem(&c));
    EXPECT_EQ(items(mList), (std::vector<CParticle*>{&a, &b}));
    EXPECT_EQ(mList.GetCount(), 2u);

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
    mPI.mMain.mAllowance = 0;
    EXPECT_FALSE(CParticleList::Init(8));
    EXPECT_EQ(CParticleList::mFreeList.GetCount(), 0u);
    EXPECT_FALSE(mList.AppendItem(&a));
}

} // namespace
