/*
 * Drives the particle manager's fixed pool of records through the global PARTICLE_MANAGER,
 * reinitialised for each test by CTestParticleInterface. The fixtures fill the pool, fake the last
 * frame's live count and then watch which creations are refused under fullness throttling, which
 * records a forced creation steals, and how a reused record is reset. Further tests follow a
 * particle through parent child lists, render lists, the dynamic heap and the frame-of-reference
 * chain, and check that deletion and ClearAllParticles undo each of these. Reseeding FxSRand in
 * start keeps the random parts repeatable.
 */
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/particle_test_interface.h"

#include "foundation/maths/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Type ids handed to MakeDescriptor; the throttle table shows how each group is treated.
constexpr int kSprite = 1;
constexpr int kParticlePoolEmitter = 2;
constexpr int kParticlePoolTrail = 8;
constexpr int kMesh = 11;
constexpr int kProcMesh = 13;

bool inList(CParticleList& list, const CParticle* p)
{
    for (CParticle* item : list)
    {
        if (item == p)
        {
            return true;
        }
    }
    return false;
}

// Walks the manager's live chain from mpFirst through mpManagerNext; the free list uses the same
// link.
bool isLive(const CParticle* p)
{
    for (const CParticle* q = PARTICLE_MANAGER.mpFirst; q != nullptr; q = q->mpManagerNext)
    {
        if (q == p)
        {
            return true;
        }
    }
    return false;
}

class ParticlePool : public ::testing::Test
{
protected:
    // Sets up a pool of pages * size records. It reseeds the random source so each record's random
    // value and each dropout repeat from run to run.
    void start(int pages, int size)
    {
        const SPSInit init = TestParticleInit(pages, size);
        ASSERT_TRUE(mPI.Init(&init));
        FxSRand(1);
    }

    CParticle* add(CParticleDescriptor* pd, int force = 0, CParticle* parent = nullptr)
    {
        return PARTICLE_MANAGER.AddParticle(pd, force, parent, nullptr);
    }

    CTestParticleInterface mPI;
};

// Throttling with the default limits on the default pool of 4,096 records.
class ParticleThrottle : public ParticlePool
{
protected:
    // Eight pages of 512 give the default 4,096 records.
    void SetUp() override { start(8, 512); }

    // Makes live unthrottled particles and takes them as the count of the last
    // frame.
    void liveFromLastFrame(int live)
    {
        for (int i = 0; i < live; ++i)
        {
            ASSERT_NE(add(&mFiller), nullptr);
        }
        // Fullness is worked out from this count plus the creations of this frame. Zeroing the
        // second keeps the fillers just added from counting twice.
        PARTICLE_MANAGER.miNumLive = live;
        particles_created_this_frame = 0;
    }

    // One creation attempt; an accepted particle is taken back at once so that
    // the fullness stays where it is.
    bool accepted(CParticleDescriptor* pd, int force = 0)
    {
        CParticle* p = add(pd, force);
        if (p == nullptr)
        {
            return false;
        }
        // Deleting at once and resetting the frame count holds the fullness fixed across many
        // attempts.
        PARTICLE_MANAGER.DeleteParticle(p);
        particles_created_this_frame = 0;
        return true;
    }

    CTestParticleDescriptor& mFiller = mPI.MakeDescriptor(0);
};

TEST_F(ParticleThrottle, AtHalfFullOneSpriteInThreeIsRefusedByTheDropoutCounter)
{
    liveFromLastFrame(2048);
    CTestParticleDescriptor& sprite = mPI.MakeDescriptor(kSprite);
    int refused = 0;
    for (int i = 0; i < 600; ++i)
    {
        const bool ok = accepted(&sprite);
        // 2048 of 4096 records is 500 in thousandths.
        ASSERT_EQ(gParticlesFull, 500);
        // Sprites are refused while the counter modulo the period of 300 is below 100. Over 600
        // attempts that is two runs of 100, so 200 are refused.
        EXPECT_EQ(ok, static_cast<unsigned>(dropout_counter) % 300 >= 100) << "counter " << dropout_counter;
        refused += ok ? 0 : 1;
    }
    EXPECT_EQ(refused, 200);
}

TEST_F(ParticleThrottle, LimitsPerTypeGroup)
{
    struct Case
    {
        int live;
        int full;
        int id;
        int expectedRefusals; // out of 400 attempts
    };
    // Fullness in thousandths, truncated: 2868 gives 700, 3277 gives 800 and 3281 gives 801. At
    // 700 sprites and meshes are all refused while trails and procedural meshes lose half. Trails
    // are all refused from 800, and emitters only from 801. Ids 0, 3, 5 and 12 are never refused.
    const Case cases[] = {
        {2868, 700, kSprite, 400},   {2868, 700, kMesh, 400},    {2868, 700, kParticlePoolTrail, 200},
        {2868, 700, kProcMesh, 200}, {2868, 700, kParticlePoolEmitter, 0},   {3277, 800, kParticlePoolEmitter, 0},
        {3277, 800, kParticlePoolTrail, 400},    {3281, 801, kParticlePoolEmitter, 400}, {3281, 801, 0, 0},
        {3281, 801, 3, 0},           {3281, 801, 5, 0},          {3281, 801, 12, 0},
    };
    for (const Case& c : cases)
    {
        // Each case rebuilds the pool so that earlier fillers do not add to the live count.
        mPI.Shutdown();
        start(8, 512);
        liveFromLastFrame(c.live);
        CTestParticleDescriptor& pd = mPI.MakeDescriptor(c.id);
        int refused = 0;
        for (int i = 0; i < 400; ++i)
        {
            refused += accepted(&pd) ? 0 : 1;
            ASSERT_EQ(gParticlesFull, c.full);
        }
        EXPECT_EQ(refused, c.expectedRefusals) << "type " << c.id << " at " << c.full;
    }
}

TEST_F(ParticleThrottle, ADropoutPeriodOfZeroCountsAsOne)
{
    mPI.Shutdown();
    SPSInit init = TestParticleInit(8, 512);
    // With a period of 0 every sprite at half full is refused, just as a period of 1 would refuse
    // them.
    init.miSpriteDropoutPeriod = 0;
    ASSERT_TRUE(mPI.Init(&init));
    liveFromLastFrame(2048);
    CTestParticleDescriptor& sprite = mPI.MakeDescriptor(kSprite);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_FALSE(accepted(&sprite));
    }
    liveFromLastFrame(0);
    // 1200 live gives 292 in thousandths, low enough that the sprite is accepted.
    PARTICLE_MANAGER.miNumLive = 1200;
    EXPECT_TRUE(accepted(&sprite));
}

TEST_F(ParticleThrottle, ForcedCreationsAreNeverThrottled)
{
    liveFromLastFrame(3281);
    for (int id : {kSprite, kMesh, kParticlePoolTrail, kProcMesh, kParticlePoolEmitter})
    {
        CTestParticleDescriptor& pd = mPI.MakeDescriptor(id);
        for (int i = 0; i < 300; ++i)
        {
            // A force flag of 1 gets past the limits even at 801, for every group.
            ASSERT_TRUE(accepted(&pd, 1)) << "type " << id;
        }
    }
}

TEST_F(ParticleThrottle, CreationsOfThisFrameCountTowardsFullness)
{
    liveFromLastFrame(1000);
    for (int i = 0; i < 1048; ++i)
    {
        ASSERT_NE(add(&mFiller), nullptr);
    }
    CTestParticleDescriptor& emitter = mPI.MakeDescriptor(kParticlePoolEmitter);
    // 1000 live from the last frame plus 1048 made this frame gives 2048, which reads as 500.
    ASSERT_NE(add(&emitter), nullptr);
    EXPECT_EQ(gParticlesFull, 500);
}

// A full pool of eight records: roots A (frame FA), B (important frame FB),
// C (no frame) and sprites spawned from them.
class ParticleSteal : public ParticlePool
{
protected:
    void SetUp() override
    {
        start(1, 8);
        // A and B take a frame through their handles. The flag of 1 makes B's frame the important
        // one.
        A = PARTICLE_MANAGER.AddParticle(&mEmitter, &mHandleA, ZERO_FTVector, 0, 0, nullptr, nullptr);
        B = PARTICLE_MANAGER.AddParticle(&mEmitter, &mHandleB, ZERO_FTVector, 0, 1, nullptr, nullptr);
        C = add(&mEmitter);
        ASSERT_TRUE(A && B && C);
        s1 = sprite(A, A->mpFoR);
        s4 = sprite(C, A->mpFoR);
        s2 = sprite(B, B->mpFoR);
        s3 = sprite(A, nullptr);
        // Three roots, four sprites and this filler fill all eight records. Newest first they are
        // filler, s3, s2, s4, s1.
        ASSERT_NE(add(&mFiller), nullptr);
        ASSERT_EQ(PARTICLE_MANAGER.mpFreeList, nullptr);
    }

    CParticle* sprite(CParticle* parent, CParticleFoR* frame)
    {
        CParticle* s = add(&mSprite, 1, parent);
        EXPECT_NE(s, nullptr);
        // The sprite joins the given frame; s4 is put in A's frame although its parent is C.
        mSprite.TransmitFoR(s, frame, 1, 0.0f);
        return s;
    }

    CTestParticleDescriptor& mEmitter = mPI.MakeDescriptor(kParticlePoolEmitter);
    CTestParticleDescriptor& mSprite = mPI.MakeDescriptor(kSprite);
    CTestParticleDescriptor& mFiller = mPI.MakeDescriptor(0);
    CValidatedFoR mHandleA;
    CValidatedFoR mHandleB;
    CParticle* A = nullptr;
    CParticle* B = nullptr;
    CParticle* C = nullptr;
    CParticle *s1 = nullptr, *s2 = nullptr, *s3 = nullptr, *s4 = nullptr;
};

TEST_F(ParticleSteal, AnUnforcedCreationOnAFullPoolIsRefused)
{
    // An unforced creation does not steal, so the count stays at eight.
    EXPECT_EQ(add(&mFiller), nullptr);
    EXPECT_EQ(PARTICLE_MANAGER.CountParticles(-1), 8);
}

TEST_F(ParticleSteal, AForcedCreationTakesTheNewestUnprotectedSpriteInAFrame)
{
    // Newest first: the filler is no sprite, s3 has no frame, s2's parent has
    // an important frame; s4's parent has no frame and protects nothing.
    s4->mLife = 3.0f;
    CParticle* fresh = add(&mFiller, 1);
    // The stolen record is reset: its life of 3 is back to 100, and it has the filler's
    // descriptor, no parent and no frame. It has also left C's child list.
    ASSERT_EQ(fresh, s4);
    EXPECT_EQ(fresh->mpDescriptor, &mFiller);
    EXPECT_EQ(fresh->mLife, 100.0f);
    EXPECT_EQ(fresh->mpParent, nullptr);
    EXPECT_EQ(fresh->mpFoR, nullptr);
    EXPECT_FALSE(inList(*C->mpChildList, s4));
    EXPECT_EQ(PARTICLE_MANAGER.CountParticles(kSprite), 3);

    // The requester's own children are spared: with A asking, s1 does not
    // qualify and nothing else does.
    EXPECT_EQ(add(&mFiller, 1, A), nullptr);
    EXPECT_TRUE(isLive(s1));

    // Asked for by C, s1 goes.
    EXPECT_EQ(add(&mFiller, 1, C), s1);
    // After s1 no qualifying sprite is left.
    EXPECT_EQ(add(&mFiller, 1, C), nullptr);
    EXPECT_TRUE(isLive(s2) && isLive(s3));
}

TEST_F(ParticlePool, ANewRecordStartsFromItsDefaults)
{
    // A pool of four records, so the freed record is the one handed out next.
    start(1, 4);
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    CParticle* p = add(&pd);
    ASSERT_NE(p, nullptr);
    p->mLife = -1.0f;
    p->mScale = 9.0f;
    p->mVelocity = FTVector(1.0f, 2.0f, 3.0f, 4.0f);
    p->mOrientation.m[0][0] = 5.0f;
    p->miCount = 7;
    p->mAuxWord = 8;
    p->muLightColour = 1;
    p->mbDead = 1;
    PARTICLE_MANAGER.DeleteParticle(p);

    CParticle* q = add(&pd);
    // The same record comes back with every field set back to the defaults asserted below. The
    // descriptor's init runs once per creation, two in all.
    ASSERT_EQ(q, p);
    EXPECT_EQ(q->mLife, 100.0f);
    EXPECT_EQ(q->mScale, 1.0f);
    EXPECT_EQ(q->mRenderScale, 1.0f);
    EXPECT_EQ(q->mAccumulator, 0.0f);
    EXPECT_EQ(q->mVelocity.x, 0.0f);
    EXPECT_EQ(q->mVelocity.w, 0.0f);
    EXPECT_EQ(q->mOrientation.m[0][0], 1.0f);
    EXPECT_EQ(q->miCount, 0);
    EXPECT_EQ(q->mAuxWord, 0u);
    EXPECT_EQ(q->mbDead, 0);
    EXPECT_EQ(q->muLightColour, 0x80808080u);
    EXPECT_EQ(q->mpDescriptor, &pd);
    EXPECT_EQ(pd.miInitCalls, 2);
}

TEST_F(ParticlePool, RandomOfARecordLiesInZeroToOneAndReachesZero)
{
    start(1, 4);
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    for (int i = 0; i < 2000; ++i)
    {
        CParticle* p = add(&pd);
        ASSERT_NE(p, nullptr);
        ASSERT_GE(p->mRandom, 0.0f);
        ASSERT_LT(p->mRandom, 1.0f);
        PARTICLE_MANAGER.DeleteParticle(p);
    }
    unsigned int seed = 0;
    do
    {
        FxSRand(++seed);
    } while ((FxRand() & 0x3FFF) != 0);
    FxSRand(seed);
    CParticle* p = add(&pd);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mRandom, 0.0f);
}

TEST_F(ParticlePool, SpawnsBecomeChildrenOfTheEffectsRoot)
{
    start(1, 8);
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    CParticle* root = add(&pd);
    CParticle* child = add(&pd, 0, root);
    CParticle* grandchild = add(&pd, 0, child);
    CParticle* spawn = add(&pd, 0, grandchild);
    ASSERT_TRUE(root && child && grandchild && spawn);
    EXPECT_EQ(child->mpParent, root);
    // With the descriptor's default flags, spawns of a child or grandchild are hung on the root.
    // So the root's list holds 3 and the child gets no list.
    EXPECT_EQ(grandchild->mpParent, root);
    EXPECT_EQ(spawn->mpParent, root);
    EXPECT_EQ(root->mpChildList->GetCount(), 3u);
    EXPECT_EQ(child->mpChildList, nullptr);
    // Children are drawn through their parent, not through the render lists.
    EXPECT_TRUE(inList(PARTICLE_MANAGER.mRenderLists[0], root));
    EXPECT_FALSE(inList(PARTICLE_MANAGER.mRenderLists[0], child));

    // Without the flag the parent is kept as given.
    CTestParticleDescriptor& flat = mPI.MakeDescriptor();
    flat.muFlags = kPDFlagSorted;
    // With only kPDFlagSorted set the given parent is kept, and the new particle is marked to sort
    // its children.
    CParticle* direct = add(&flat, 0, child);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->mpParent, child);
    EXPECT_EQ(direct->mbSortChildren, 1);
}

TEST_F(ParticlePool, ARootGoesToTheRenderListsOfItsModes)
{
    start(1, 8);
    struct Case
    {
        int order;
        unsigned int modes;
        unsigned int expectedModes;
    };
    // With no modes given, order 2 becomes mode 4, that is bit 2 and list 2 only. Orders 40 and -1
    // leave modes 0, which puts the root in list 0. Explicit modes 0xA are kept and give lists 1
    // and 3.
    const Case cases[] = {{2, 0, 4}, {40, 0, 0}, {-1, 0, 0}, {0, 0xA, 0xA}};
    for (const Case& c : cases)
    {
        CTestParticleDescriptor& pd = mPI.MakeDescriptor();
        pd.Render_Order = c.order;
        pd.muRenderModes = c.modes;
        CParticle* p = add(&pd);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(pd.muRenderModes, c.expectedModes) << c.order;
        const unsigned int lists = c.expectedModes == 0 ? 1u : c.expectedModes;
        for (int i = 0; i < kRenderListCount; ++i)
        {
            EXPECT_EQ(inList(PARTICLE_MANAGER.mRenderLists[i], p), (lists >> i & 1u) != 0)
                << "order " << c.order << " list " << i;
        }
        // Deletion must take the record out of every list it joined.
        PARTICLE_MANAGER.DeleteParticle(p);
        for (CParticleList& list : PARTICLE_MANAGER.mRenderLists)
        {
            EXPECT_FALSE(inList(list, p));
        }
    }
}

TEST_F(ParticlePool, AChildLivesParentlessWhenNoListNodeIsLeft)
{
    start(1, 4);
    CTestParticleDescriptor& everyList = mPI.MakeDescriptor();
    // Being in all four render lists uses every list node of this small pool, as the next
    // assertion checks.
    everyList.muRenderModes = 0xF;
    CParticle* root = add(&everyList);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(CParticleList::mFreeList.GetCount(), 0u);

    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    CParticle* child = add(&pd, 0, root);
    ASSERT_NE(child, nullptr);
    // With no node for the parent's child list, the child is still created but has no parent.
    EXPECT_EQ(child->mpParent, nullptr);
    EXPECT_TRUE(isLive(child));
    EXPECT_TRUE(root->mpChildList->IsEmpty());
    EXPECT_TRUE(PARTICLE_MANAGER.DeleteParticle(child));
    EXPECT_TRUE(PARTICLE_MANAGER.DeleteParticle(root));
}

TEST_F(ParticlePool, AChildListThatCannotBeMadeRefusesTheChild)
{
    start(1, 4);
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    CParticle* root = add(&pd);
    // With no dynamic memory the root's child list cannot be made, so the child is refused and the
    // descriptor's chain is left holding only the root.
    mPI.mDynamic.mAllowance = 0;
    EXPECT_EQ(add(&pd, 0, root), nullptr);
    EXPECT_EQ(PARTICLE_MANAGER.CountParticles(-1), 1);
    EXPECT_EQ(pd.mpFirstParticle, root);
    EXPECT_EQ(pd.mpLastParticle, root);
}

TEST_F(ParticlePool, AParentIsKeptWhileItHasChildren)
{
    start(1, 8);
    CTestParticleDescriptor& emitter = mPI.MakeDescriptor(kParticlePoolEmitter);
    CTestParticleDescriptor& sprite = mPI.MakeDescriptor(kSprite);
    CParticle* parent = add(&emitter);
    CParticle* child = add(&sprite, 0, parent);
    ASSERT_TRUE(parent && child);
    EXPECT_EQ(PARTICLE_MANAGER.CountParticles(kParticlePoolEmitter), 1);
    EXPECT_EQ(PARTICLE_MANAGER.CountParticles(-1), 2);

    // Deleting a parent that still has a child fails and leaves it live.
    EXPECT_FALSE(PARTICLE_MANAGER.DeleteParticle(parent));
    EXPECT_TRUE(isLive(parent));
    EXPECT_TRUE(PARTICLE_MANAGER.DeleteParticle(child));
    // Deleting the child clears its parent link.
    EXPECT_EQ(child->mpParent, nullptr);
    EXPECT_TRUE(PARTICLE_MANAGER.DeleteParticle(parent));
    EXPECT_EQ(PARTICLE_MANAGER.CountParticles(-1), 0);
    EXPECT_EQ(PARTICLE_MANAGER.mpFirst, nullptr);
    // The emptied child list went back to the dynamic heap.
    EXPECT_EQ(mPI.mDynamic.Outstanding(), 0u);
}

TEST_F(ParticlePool, ExtraShaderParametersAreFoundUpTheParentChain)
{
    start(1, 8);
    CTestParticleDescriptor& chain = mPI.MakeDescriptor();
    // With no flags each generation keeps its given parent, giving a chain of four.
    chain.muFlags = 0;
    CParticle* ancestor = add(&chain);
    CParticle* p = ancestor;
    for (int generation = 0; generation < 4; ++generation)
    {
        p = add(&chain, 0, p);
        ASSERT_NE(p, nullptr);
    }
    EXPECT_EQ(p->mpParent->mpParent->mpParent->mpParent, ancestor);
    EXPECT_EQ(p->GetExtraShaderParams(), nullptr);

    int block = 0;
    // The ints serve only as distinct addresses to compare.
    auto* params = reinterpret_cast<CPSExtraShaderParams*>(&block);
    ancestor->mpExtraShaderParams = params;
    // The lookup walks up the parents and returns the first set it finds, so a nearer ancestor
    // wins.
    EXPECT_EQ(p->GetExtraShaderParams(), params);
    int nearer = 0;
    p->mpParent->mpExtraShaderParams = reinterpret_cast<CPSExtraShaderParams*>(&nearer);
    EXPECT_EQ(p->GetExtraShaderParams(), p->mpParent->mpExtraShaderParams);
}

TEST_F(ParticlePool, ShutDownReleasesWhatTheParticleHolds)
{
    start(1, 8);
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    CParticle* pompom = add(&pd);
    CParticle* p = add(&pd);
    ASSERT_TRUE(pompom && p);
    pompom->mBirthTime = 3.0f;
    p->mpPomPomSource = pompom;
    ASSERT_TRUE(p->AllocateDataMemory(64));
    // A second allocation replaces the first: one block of 32 bytes is outstanding, not two.
    ASSERT_TRUE(p->AllocateDataMemory(32));
    EXPECT_EQ(mPI.mDynamic.Outstanding(), 1u);
    EXPECT_EQ(mPI.mDynamic.OutstandingBytes(), 32u);

    EXPECT_TRUE(PARTICLE_MANAGER.DeleteParticle(p));
    EXPECT_EQ(mPI.mDynamic.Outstanding(), 0u);
    // Deleting p releases its data and takes one off its pompom source's birth time, 3 to 2.
    EXPECT_EQ(pompom->mBirthTime, 2.0f);
    EXPECT_EQ(pd.mpFirstParticle, pompom);
    EXPECT_EQ(pd.mpLastParticle, pompom);
    // The record keeps its descriptor for readers that still hold it.
    EXPECT_EQ(p->mpDescriptor, &pd);

    mPI.mDynamic.mAllowance = 0;
    // A failed allocation returns false and leaves mpData null.
    EXPECT_FALSE(pompom->AllocateDataMemory(16));
    EXPECT_EQ(pompom->mpData, nullptr);
}

TEST_F(ParticlePool, ClearAllParticlesEmptiesThePoolIntoTheFreeList)
{
    start(1, 8);
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    CValidatedFoR handle;
    CParticle* root = PARTICLE_MANAGER.AddParticle(&pd, &handle, ZERO_FTVector, 0, 0, nullptr, nullptr);
    ASSERT_NE(root, nullptr);
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_NE(add(&pd, 0, root), nullptr);
    }
    PARTICLE_MANAGER.ClearAllParticles();
    EXPECT_EQ(PARTICLE_MANAGER.CountParticles(-1), 0);
    // All eight list nodes are back on the free list, and the records are counted on the pool's
    // free list below.
    EXPECT_EQ(CParticleList::mFreeList.GetCount(), 8u);
    for (CParticleList& list : PARTICLE_MANAGER.mRenderLists)
    {
        EXPECT_TRUE(list.IsEmpty());
    }
    EXPECT_EQ(pd.mpFirstParticle, nullptr);
    EXPECT_EQ(CParticleFoR::mFirst, nullptr);
    // The handle no longer holds a frame.
    EXPECT_FALSE(handle.Full());
    EXPECT_EQ(mPI.mDynamic.Outstanding(), 0u);
    int free = 0;
    for (CParticle* p = PARTICLE_MANAGER.mpFreeList; p != nullptr; p = p->mpManagerNext)
    {
        ++free;
    }
    EXPECT_EQ(free, 8);
}

TEST_F(ParticlePool, ANullDescriptorMakesNoParticle)
{
    start(1, 4);
    const int attempts = dropout_counter;
    EXPECT_EQ(add(nullptr, 1), nullptr);
    // A null descriptor is rejected before the dropout counter moves, even when forced.
    EXPECT_EQ(dropout_counter, attempts);
}

} // namespace
