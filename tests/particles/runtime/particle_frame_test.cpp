/*
 * Drives the particle manager's update through the test interface and checks what each frame does.
 * Process ages and moves particles, marks the dead on ticks, runs each batch's descriptors, then
 * deletes the dead and returns their records and list nodes to shared free lists; a dead parent
 * stays until its last child goes. Frames of reference, ground light and snapping, collision and
 * render interpolation also go through the interface, which records its ground queries as strings
 * in mCalls so the tests can compare them. The DescriptorPass fixture adds texture batches to
 * check the order descriptors run in and how changes made during a pass are handled.
 */
#include "particles/format/particle_set.h"
#include "particles/render/particle_texture.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/particle_test_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Descriptor id for parents, the same id the descriptor tests find to be a container.
constexpr int kEmitter = 2;

class ParticleFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The 32 here matches the 32 list nodes the free list holds once everything has been
        // deleted.
        const SPSInit init = TestParticleInit(1, 32);
        ASSERT_TRUE(mPI.Init(&init));
    }

    CParticle* add(CParticleDescriptor* pd, CParticle* parent = nullptr, float life = 100.0f)
    {
        CParticle* p = PARTICLE_MANAGER.AddParticle(pd, 0, parent, nullptr);
        EXPECT_NE(p, nullptr);
        if (p != nullptr)
        {
            // The life is set after creation, replacing whatever life the particle was created
            // with.
            p->mLife = life;
        }
        return p;
    }

    bool isLive(const CParticle* p) const
    {
        // Compares addresses only, so a record reused for a new particle counts as live again.
        for (const CParticle* q = PARTICLE_MANAGER.mpFirst; q != nullptr; q = q->mpManagerNext)
        {
            if (q == p)
            {
                return true;
            }
        }
        return false;
    }

    // Steps of one update each until p is deleted; 0 when it outlives limit.
    int stepsUntilDeleted(const CParticle* p, int limit)
    {
        for (int step = 1; step <= limit; ++step)
        {
            // One update with a step of 1.
            PARTICLE_MANAGER.Process(1.0f, 1);
            if (!isLive(p))
            {
                return step;
            }
        }
        return 0;
    }

    CTestParticleInterface mPI;
};

TEST_F(ParticleFrame, ALifeOfTenIsMarkedDeadAtTheEleventhStepAndDeletedThatUpdate)
{
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    CParticle* p = add(&pd, nullptr, 10.0f);
    std::vector<float> deadAtProcessing;
    // Logs 1 for a living particle and the life for a dead one, so the log shows the life at which
    // processing first sees the particle dead.
    pd.mOnProcess = [&](CParticle* q) { deadAtProcessing.push_back(q->mbDead ? q->mLife : 1.0f); };
    for (int step = 1; step <= 10; ++step)
    {
        EXPECT_TRUE(PARTICLE_MANAGER.Process(1.0f, 1)) << step;
        // Each step takes 1 from the life; after step 10 the life is 0 and the particle is still
        // alive.
        EXPECT_FLOAT_EQ(p->mLife, 10.0f - static_cast<float>(step));
    }
    // Step 11 takes the life to -1. The particle is marked dead, the descriptors see it, and it is
    // deleted; Process answers false because nothing is left live.
    EXPECT_FALSE(PARTICLE_MANAGER.Process(1.0f, 1));
    // The descriptors saw it dead at life -1, then it was deleted.
    ASSERT_EQ(deadAtProcessing.size(), 11u);
    EXPECT_EQ(deadAtProcessing.back(), -1.0f);
    EXPECT_FALSE(isLive(p));
    EXPECT_EQ(PARTICLE_MANAGER.miNumLive, 0);
}

TEST_F(ParticleFrame, ASpritesLifeVariesWithItsRandomValue)
{
    struct Case
    {
        float random;
        int steps;
    };
    // add fixes the life at 10, so the random value must change how fast the sprite ages. It lasts
    // 16 steps at random 0, 11 at 0.5 and 6 at 0.999, as if its life were 15, 10, or between 5 and
    // 6, spread by Life_Pct 5 around Life 10.
    const Case cases[] = {{0.0f, 16}, {0.5f, 11}, {0.999f, 6}};
    CTestSprite& sprite = mPI.MakeSprite();
    sprite.Life = 10;
    sprite.Life_Pct = 5.0f;
    for (const Case& c : cases)
    {
        CParticle* p = add(&sprite, nullptr, 10.0f);
        p->mRandom = c.random;
        EXPECT_EQ(stepsUntilDeleted(p, 30), c.steps) << "random " << c.random;
    }
    // Without variation the sprite ages one step a step.
    sprite.Life_Pct = 0.01f;
    CParticle* p = add(&sprite, nullptr, 10.0f);
    p->mRandom = 0.0f;
    // A Life_Pct of 0.01 is close enough to none that a life of 10 lasts the usual 11 steps.
    EXPECT_EQ(stepsUntilDeleted(p, 30), 11);
}

TEST_F(ParticleFrame, ALifeOfMinusTwoNeverDiesAndMovesForever)
{
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    // A life of -2 is never counted down and never marked dead.
    CParticle* p = add(&pd, nullptr, -2.0f);
    p->mVelocity = FTVector(0.5f, -1.0f, 2.0f, 7.0f);
    EXPECT_EQ(stepsUntilDeleted(p, 1000), 0);
    EXPECT_EQ(p->mLife, -2.0f);
    // Each update moves the position by velocity times the step: 1000 steps at an x velocity of
    // 0.5 reach 500. The velocity's w of 7 is not applied.
    EXPECT_FLOAT_EQ(p->mPos.x, 500.0f);
    EXPECT_FLOAT_EQ(p->mPos.y, -1000.0f);
    EXPECT_FLOAT_EQ(p->mPos.z, 2000.0f);
    EXPECT_EQ(p->mPos.w, 0.0f);
}

TEST_F(ParticleFrame, OnlyATickMarksTheDead)
{
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    CParticle* p = add(&pd, nullptr, 1.0f);
    // Half steps through the interface: every second frame is a tick.
    mPI.Process(0.5f, 0.016f);
    mPI.Process(0.5f, 0.016f);
    mPI.Process(0.5f, 0.016f);
    ASSERT_EQ(mPI.mTicks, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(isLive(p));
    EXPECT_EQ(p->mLife, -0.5f);
    EXPECT_EQ(p->mbDead, 0);
    // The fourth frame is a tick with the life at -1: the particle is marked, deleted, and nothing
    // is left live.
    EXPECT_FALSE(mPI.Process(0.5f, 0.016f));
    EXPECT_EQ(mPI.mTicks.back(), true);
    EXPECT_FALSE(isLive(p));
}

TEST_F(ParticleFrame, ADeadParentWaitsForItsLastChild)
{
    CTestParticleDescriptor& emitter = mPI.MakeDescriptor(kEmitter);
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    CParticle* parent = add(&emitter, nullptr, -2.0f);
    CParticle* first = add(&pd, parent, 1.0f);
    CParticle* second = add(&pd, parent, 3.0f);
    // The parent never runs out of life; it is marked dead by hand, so only its children keep it.
    parent->mbDead = 1;

    EXPECT_TRUE(PARTICLE_MANAGER.Process(1.0f, 1));
    EXPECT_TRUE(PARTICLE_MANAGER.Process(1.0f, 1));
    // The children have lives of 1 and 3. The first drops below 0 at step 2 and is deleted.
    EXPECT_FALSE(isLive(first));
    EXPECT_TRUE(isLive(parent));
    EXPECT_EQ(parent->mpChildList->GetCount(), 1u);
    // The parent is kept but not counted.
    EXPECT_EQ(PARTICLE_MANAGER.miNumLive, 1);

    EXPECT_TRUE(PARTICLE_MANAGER.Process(1.0f, 1));
    // The second child goes at step 4, and the parent goes with it in the same update.
    EXPECT_FALSE(PARTICLE_MANAGER.Process(1.0f, 1));
    EXPECT_FALSE(isLive(second));
    EXPECT_FALSE(isLive(parent));
    EXPECT_EQ(PARTICLE_MANAGER.mpFirst, nullptr);
    EXPECT_TRUE(PARTICLE_MANAGER.mRenderLists[0].IsEmpty());
    // All 32 list nodes are back, because render list entries and child list entries come from the
    // same pool.
    EXPECT_EQ(CParticleList::mFreeList.GetCount(), 32u);
}

// The dead are deleted newest first, but every list keeps the others in
// order and gets every node back.
TEST_F(ParticleFrame, DeletingTheDeadKeepsTheListsInOrder)
{
    CTestParticleDescriptor& emitter = mPI.MakeDescriptor(kEmitter);
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    // Render modes 0 and 2, so each root particle appears on render lists 0 and 2.
    pd.muRenderModes = 0b101;
    CParticle* root = add(&emitter, nullptr, -2.0f);
    std::vector<CParticle*> roots, children;
    for (int i = 0; i < 8; ++i)
    {
        roots.push_back(add(&pd));
        children.push_back(add(&pd, root));
        // i % 3 == 1 keeps 1, 4 and 7; the other five roots and five children are dead.
        if (i % 3 != 1)
        {
            roots.back()->mbDead = 1;
            children.back()->mbDead = 1;
        }
    }
    PARTICLE_MANAGER.Process(1.0f, 1);

    auto items = [](CParticleList& list)
    {
        std::vector<CParticle*> out;
        for (CParticle* p : list)
        {
            out.push_back(p);
        }
        return out;
    };
    // The emitter root appears only on list 0. Children sit on their parent's child list, not on
    // the render lists.
    EXPECT_EQ(items(PARTICLE_MANAGER.mRenderLists[0]),
              (std::vector<CParticle*>{root, roots[1], roots[4], roots[7]}));
    EXPECT_EQ(items(PARTICLE_MANAGER.mRenderLists[2]),
              (std::vector<CParticle*>{roots[1], roots[4], roots[7]}));
    EXPECT_EQ(items(*root->mpChildList), (std::vector<CParticle*>{children[1], children[4], children[7]}));
    // The live entries hold 4 nodes on list 0, 3 on list 2 and 3 on the child list, so 32 - 10 =
    // 22 nodes remain free.
    EXPECT_EQ(CParticleList::mFreeList.GetCount(), 32u - 4u - 3u - 3u);
    // Deleted newest first, so the oldest dead record heads the free list.
    std::vector<CParticle*> freed;
    // The bound of 10 matches the ten dead records and stops the walk there.
    for (CParticle* p = PARTICLE_MANAGER.mpFreeList; p != nullptr && freed.size() < 10; p = p->mpManagerNext)
    {
        freed.push_back(p);
    }
    EXPECT_EQ(freed, (std::vector<CParticle*>{roots[0], children[0], roots[2], children[2], roots[3],
                                              children[3], roots[5], children[5], roots[6], children[6]}));
}

TEST_F(ParticleFrame, KillEndsAnEffectAndFreesItsFrame)
{
    struct Case
    {
        EFoRDeathMode mode;
        int particleGoneAfter;
        int handleEmptyAfter;
    };
    // Immediate: the particle is gone after the first update and the frame after the second.
    // Delayed takes one update longer for each.
    const Case cases[] = {{eFoRDeathImmediate, 1, 2}, {eFoRDeathDelayed, 2, 3}};
    for (const Case& c : cases)
    {
        CTestParticleDescriptor& pd = mPI.MakeDescriptor();
        CValidatedFoR handle;
        CParticle* p = mPI.AddParticle(&pd, &handle, SPSBaseVector::ZERO_PSVECTOR, false, false, nullptr);
        ASSERT_NE(p, nullptr);
        // The count of blocks while the frame is alive; freeing the frame returns exactly one
        // block.
        const std::size_t blocks = mPI.mDynamic.Outstanding();
        PARTICLE_MANAGER.Process(1.0f, 1);
        // One update makes p the frame's key particle before the kill.
        ASSERT_EQ(handle.GetKeyParticle(), p);
        handle.Kill(c.mode);
        for (int frame = 1; frame <= 4; ++frame)
        {
            PARTICLE_MANAGER.Process(1.0f, 1);
            EXPECT_EQ(isLive(p), frame < c.particleGoneAfter) << c.mode << " frame " << frame;
            EXPECT_EQ(handle.Full(), frame < c.handleEmptyAfter) << c.mode << " frame " << frame;
            EXPECT_EQ(mPI.mDynamic.Outstanding(), frame < c.handleEmptyAfter ? blocks : blocks - 1);
        }
        EXPECT_EQ(handle.GetKeyParticle(), nullptr);
        // Afterwards the handle holds nothing, and no frame is left on the frame list.
        EXPECT_EQ(CParticleFoR::mFirst, nullptr);
    }
}

// Three batches (b.tga made last, so first on the list; a.tga; the dummy)
// and the order their descriptors run in.
class DescriptorPass : public ParticleFrame
{
protected:
    void SetUp() override
    {
        ParticleFrame::SetUp();
        CParticleTexture* a = CParticleTexture::GetTextureByName("a.tga", eAlphaAdditive, "[NONE]", "");
        CParticleTexture* b = CParticleTexture::GetTextureByName("b.tga", eAlphaAdditive, "[NONE]", "");
        // mDummy and mLate get no batch here, so they stay on the dummy texture and run in its
        // batch.
        mA1.mpBatch = a;
        mA2.mpBatch = a;
        mB.mpBatch = b;
        for (CTestParticleDescriptor* pd : {&mA1, &mA2, &mB, &mDummy, &mLate})
        {
            // Each particle's processing is logged as its descriptor's name followed by its index
            // in made.
            pd->mOnProcess = [this, pd](CParticle* p)
            { mOrder.push_back(name(pd) + std::to_string(index(p))); };
        }
        // Made in this order, with indices 0 to 4: dummy, a1, b, a2, a1. So a1 becomes active in
        // batch a before a2 does.
        made.push_back(add(&mDummy));
        made.push_back(add(&mA1));
        made.push_back(add(&mB));
        made.push_back(add(&mA2));
        made.push_back(add(&mA1));
    }

    std::string name(const CParticleDescriptor* pd) const
    {
        return pd == &mA1 ? "a1:" : pd == &mA2 ? "a2:" : pd == &mB ? "b:" : pd == &mDummy ? "d:" : "late:";
    }
    int index(const CParticle* p) const
    {
        for (std::size_t i = 0; i < made.size(); ++i)
        {
            if (made[i] == p)
            {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Member initialisers run before SetUp, so these descriptors exist before the base SetUp calls
    // Init.
    CTestParticleDescriptor& mA1 = mPI.MakeDescriptor();
    CTestParticleDescriptor& mA2 = mPI.MakeDescriptor();
    CTestParticleDescriptor& mB = mPI.MakeDescriptor();
    CTestParticleDescriptor& mDummy = mPI.MakeDescriptor();
    CTestParticleDescriptor& mLate = mPI.MakeDescriptor();
    std::vector<CParticle*> made;
    std::vector<std::string> mOrder;
};

TEST_F(DescriptorPass, DescriptorsRunBatchByBatchLastParticleFirst)
{
    PARTICLE_MANAGER.Process(1.0f, 1);
    // Batch b runs first, then a, then the dummy. Within a batch, descriptors run in the order
    // they became active, and each runs its particles newest first, so a1 takes particle 4 before
    // particle 1.
    EXPECT_EQ(mOrder, (std::vector<std::string>{"b:2", "a1:4", "a1:1", "a2:3", "d:0"}));
}

TEST_F(DescriptorPass, ParticlesAndDescriptorsThatComeDuringThePassWaitAFrame)
{
    bool spawned = false;
    // Replaces a1's logging handler, so a1's entries carry no index.
    mA1.mOnProcess = [&](CParticle*)
    {
        if (!spawned)
        {
            spawned = true;
            // Particle 5 (of a1) and particle 6 (of mLate) are made during a1's first call.
            made.push_back(add(&mA1));
            made.push_back(add(&mLate));
        }
        mOrder.push_back("a1");
    };
    PARTICLE_MANAGER.Process(1.0f, 1);
    // Neither newcomer runs in this pass: a1 still runs twice, and late not at all.
    EXPECT_EQ(mOrder, (std::vector<std::string>{"b:2", "a1", "a1", "a2:3", "d:0"}));
    mOrder.clear();
    PARTICLE_MANAGER.Process(1.0f, 1);
    // In the next frame a1 runs all three of its particles. late, which became active last on the
    // dummy batch, runs after d.
    EXPECT_EQ(mOrder, (std::vector<std::string>{"b:2", "a1", "a1", "a1", "a2:3", "d:0", "late:6"}));
}

// A descriptor that loses its last particle during the pass leaves its
// batch's active list; the pass still reaches the descriptors after it.
TEST_F(DescriptorPass, ADescriptorDeactivatedDuringThePassCutsNothing)
{
    mA1.mOnProcess = nullptr;
    // This leaves a1 with particle 1 alone, and b's handler deletes that particle before a1's
    // turn.
    PARTICLE_MANAGER.DeleteParticle(made[4]);
    mB.mOnProcess = [&](CParticle*)
    {
        PARTICLE_MANAGER.DeleteParticle(made[1]);
        mOrder.push_back("b");
    };
    PARTICLE_MANAGER.Process(1.0f, 1);
    // a1 has no particles left by its turn and runs nothing, yet a2 and d still run.
    EXPECT_EQ(mOrder, (std::vector<std::string>{"b", "a2:3", "d:0"}));
    EXPECT_TRUE(mA1.mProcessed.empty());
    // Batch a is second on the texture list, after b, and a2 now heads its active list.
    EXPECT_EQ(CParticleTexture::mFirstParticleTexture->mpNext->mpFirstActiveDescriptor, &mA2);
}

// The particle a descriptor's pass would start at is deleted during the pass
// and its record taken at once for another descriptor: the pass starts at
// the particle before it instead of walking the other descriptor's list.
TEST_F(DescriptorPass, APassDoesNotStartAtADeletedParticle)
{
    mA1.mOnProcess = nullptr;
    mB.mOnProcess = [&](CParticle*)
    {
        PARTICLE_MANAGER.DeleteParticle(made[4]);
        // The freed record of a1's newest particle is reused at once for the dummy particle, so
        // add returns the same address.
        EXPECT_EQ(add(&mDummy), made[4]);
        mOrder.push_back("b");
    };
    PARTICLE_MANAGER.Process(1.0f, 1);
    // a1's pass starts at particle 1 and runs only that particle.
    EXPECT_EQ(mA1.mProcessed, std::vector<CParticle*>{made[1]});
    // The reused record, now a dummy particle made during the pass, does not run this frame.
    EXPECT_EQ(mOrder, (std::vector<std::string>{"b", "a2:3", "d:0"}));
}

TEST_F(ParticleFrame, APositionalParticleTakesItsGroundLight)
{
    struct Case
    {
        int parentHow; // -1: no parent
        std::uint32_t colour;
        std::uint32_t period;
        bool samples;
    };
    // How 1 copies the parent's colour and period without sampling. How 2 samples the ground
    // colour but keeps the parent's period of 500. How 0 samples and takes the descriptor's period
    // of 40, just as a particle with no parent does.
    const Case cases[] = {
        {1, 0x11223344u, 500u, false},
        {2, 0xA0B0C0D0u, 500u, true},
        {0, 0xA0B0C0D0u, 40u, true},
        {-1, 0xA0B0C0D0u, 40u, true},
    };
    CTestParticleDescriptor& emitter = mPI.MakeDescriptor(kEmitter);
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    pd.Lighting_update_after_x_millisecs = 40;
    pd.Ground_Check_Param = 7;
    // The colour that the interface's ground query reports.
    mPI.muGroundColour = 0xA0B0C0D0u;
    for (const Case& c : cases)
    {
        CParticle* parent = nullptr;
        if (c.parentHow >= 0)
        {
            emitter.Lighting_How = c.parentHow;
            parent = add(&emitter);
            parent->muLightColour = 0x11223344u;
            parent->muLightPeriod = 500u;
        }
        mPI.mCalls.clear();
        CParticle* p =
            PARTICLE_MANAGER.AddParticle(&pd, FTVector(3.0f, 4.0f, 5.0f, 1.0f), 0, parent, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->muLightColour, c.colour) << c.parentHow;
        EXPECT_EQ(p->muLightPeriod, c.period) << c.parentHow;
        // The query carries the position's x and z, 3 and 5, and the descriptor's
        // Ground_Check_Param of 7.
        EXPECT_EQ(mPI.mCalls,
                  c.samples ? std::vector<std::string>{"GroundCheck 3 5 --c 7"} : std::vector<std::string>{});
        // The given position's w is kept.
        EXPECT_EQ(p->mPos.w, 1.0f);
    }
}

TEST_F(ParticleFrame, APositionalParticleSnapsToTheGround)
{
    struct Case
    {
        int vertical, perpendicular;
        bool groundWrites;
        FTVector expected;
        const char* query;
    };
    // A vertical offset puts y at the ground height plus Height_Offset, 10 + 2.5 = 12.5, and it
    // wins when both offsets are set. A perpendicular offset alone moves from the ground point (3,
    // 10, 5) along the normal by 2.5: x = 3 + 0.6 * 2.5 = 4.5 and z = 5 - 0.8 * 2.5 = 3. When the
    // query writes no height, the same sums run on a height of 0. With neither offset there is no
    // snap query.
    const Case cases[] = {
        {1, 0, true, FTVector(3.0f, 12.5f, 5.0f, 1.0f), "GroundCheck 3 5 h-- 9"},
        {1, 1, true, FTVector(3.0f, 12.5f, 5.0f, 1.0f), "GroundCheck 3 5 h-- 9"},
        {0, 1, true, FTVector(4.5f, 10.0f, 3.0f, 1.0f), "GroundCheck 3 5 hn- 9"},
        {1, 0, false, FTVector(3.0f, 2.5f, 5.0f, 1.0f), "GroundCheck 3 5 h-- 9"},
        {0, 1, false, FTVector(4.5f, 0.0f, 3.0f, 1.0f), "GroundCheck 3 5 hn- 9"},
        {0, 0, true, FTVector(3.0f, 4.0f, 5.0f, 1.0f), nullptr},
    };
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    pd.Snap_To_Ground = 1;
    pd.Height_Offset = 2.5f;
    pd.Ground_Check_Param = 9;
    mPI.mGroundHeight = 10.0f;
    mPI.mGroundNormal = SPSBaseVector(0.6f, 0.0f, -0.8f, 0.0f);
    for (const Case& c : cases)
    {
        pd.Vertical_Offset = c.vertical;
        pd.Perpendicular_Offset = c.perpendicular;
        mPI.mbGroundWritesHeight = c.groundWrites;
        mPI.mCalls.clear();
        CParticle* p =
            PARTICLE_MANAGER.AddParticle(&pd, FTVector(3.0f, 4.0f, 5.0f, 1.0f), 0, nullptr, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->mPos.x, c.expected.x);
        EXPECT_FLOAT_EQ(p->mPos.y, c.expected.y);
        EXPECT_FLOAT_EQ(p->mPos.z, c.expected.z);
        EXPECT_EQ(p->mPos.w, 1.0f);
        // The light sample comes first.
        ASSERT_EQ(mPI.mCalls.size(), c.query != nullptr ? 2u : 1u);
        if (c.query != nullptr)
        {
            EXPECT_EQ(mPI.mCalls[1], c.query);
        }
    }
}

// An emitter of the particle set in mode 1 with a period of 100: its first
// particle samples when the timer reaches the period, and its children take
// the colour.
TEST_F(ParticleFrame, AnEmitterRefreshesItsChildrensGroundLight)
{
    auto* emitter = new CTestParticleDescriptor(kEmitter);
    auto* sprite = new CTestParticleDescriptor(0);
    ASSERT_TRUE(emitter && sprite);
    // Inserted into the particle set so that the lighting refresh, which walks the set, reaches
    // these descriptors.
    PARTICLE_SET.InsertPD(emitter);
    PARTICLE_SET.InsertPD(sprite);
    emitter->Lighting_How = 1;
    emitter->Lighting_When = 1;
    emitter->Lighting_update_after_x_millisecs = 100;
    emitter->Ground_Check_Param = 3;
    sprite->Lighting_How = 1;
    sprite->Lighting_When = 1;
    mPI.muGroundColour = 0x10203040u;
    CParticle* root = PARTICLE_MANAGER.AddParticle(emitter, ZERO_FTVector, 0, nullptr, nullptr);
    CParticle* a = PARTICLE_MANAGER.AddParticle(sprite, ZERO_FTVector, 0, root, nullptr);
    CParticle* b = PARTICLE_MANAGER.AddParticle(sprite, ZERO_FTVector, 0, root, nullptr);
    ASSERT_TRUE(root && a && b);
    // a starts with the colour sampled at creation.
    ASSERT_EQ(a->muLightColour, 0x10203040u);
    a->mLightTimer = 30.0f;

    mPI.muGroundColour = 0x55667788u;
    mPI.mCalls.clear();
    mPI.CheckParticleLighting(60.0f);
    // 60 of the period of 100 makes no query, and the root's timer holds 60.
    EXPECT_TRUE(mPI.mCalls.empty());
    EXPECT_EQ(root->mLightTimer, 60.0f);
    mPI.CheckParticleLighting(40.0f);
    // 60 + 40 reaches the period, giving one query at the root's position (0, 0) with the
    // emitter's parameter 3.
    EXPECT_EQ(mPI.mCalls, std::vector<std::string>{"GroundCheck 0 0 --c 3"});
    // The root and both children take the new colour and reset their timers, including a, whose
    // timer started at 30.
    for (CParticle* p : {root, a, b})
    {
        EXPECT_EQ(p->muLightColour, 0x55667788u);
        EXPECT_EQ(p->mLightTimer, 0.0f);
    }

    emitter->Lighting_When = 0;
    mPI.muGroundColour = 0u;
    for (int i = 0; i < 5; ++i)
    {
        mPI.CheckParticleLighting(100.0f);
    }
    // mCalls still holds the earlier query, so a count of 1 means the five updates of 100 made no
    // new query once Lighting_When was 0. The root's timer stays at 0, and a keeps its colour.
    EXPECT_EQ(mPI.CountCalls("GroundCheck 0 0 --c 3"), 1);
    EXPECT_EQ(root->mLightTimer, 0.0f);
    EXPECT_EQ(a->muLightColour, 0x55667788u);
}

// The other refresh modes: an emitter in mode 2 resamples for itself and
// lets each child resample on its own period with parameter 0; an emitter in
// mode 0 leaves each child to its own descriptor; a descriptor without an
// emitter parent refreshes all of its particles.
TEST_F(ParticleFrame, GroundLightRefreshModes)
{
    auto* emitter = new CTestParticleDescriptor(kEmitter);
    auto* child = new CTestParticleDescriptor(0);
    auto* alone = new CTestParticleDescriptor(0);
    ASSERT_TRUE(emitter && child && alone);
    for (CTestParticleDescriptor* pd : {emitter, child, alone})
    {
        PARTICLE_SET.InsertPD(pd);
        pd->Lighting_When = 1;
    }
    emitter->Ground_Check_Param = 1;
    child->Ground_Check_Param = 2;
    alone->Ground_Check_Param = 3;
    alone->Lighting_How = 2;
    CParticle* root = add(emitter);
    CParticle* a = add(child, root);
    CParticle* b = add(child, root);
    CParticle* c = add(alone);
    CParticle* d = add(alone);
    // The update of 12 below reaches periods of 10 but not periods of 30.
    root->muLightPeriod = 10;
    a->muLightPeriod = 10;
    b->muLightPeriod = 30;
    c->muLightPeriod = 10;
    d->muLightPeriod = 30;

    struct Case
    {
        int emitterHow;
        int childHow;
        // The set is walked in name order, equal names in the order they
        // were inserted.
        std::vector<std::string> queries;
    };
    // With the emitter in mode 2, the root samples with parameter 1 and child a with parameter 0,
    // while b's period of 30 is not reached. With emitter mode 0 and child mode 1, the child
    // descriptor samples a with parameter 2. With both at 0, only the lone descriptor's particle c
    // samples, with parameter 3.
    const Case cases[] = {
        {2, 0, {"GroundCheck 0 0 --c 1", "GroundCheck 0 0 --c 0", "GroundCheck 0 0 --c 3"}},
        {0, 1, {"GroundCheck 0 0 --c 2", "GroundCheck 0 0 --c 3"}},
        {0, 0, {"GroundCheck 0 0 --c 3"}},
    };
    for (const Case& k : cases)
    {
        emitter->Lighting_How = k.emitterHow;
        child->Lighting_How = k.childHow;
        for (CParticle* p : {root, a, b, c, d})
        {
            // Timers start from 0 in each case, so one case does not feed into the next.
            p->mLightTimer = 0.0f;
        }
        mPI.mCalls.clear();
        mPI.CheckParticleLighting(12.0f);
        EXPECT_EQ(mPI.mCalls, k.queries) << k.emitterHow << " " << k.childHow;
        // b's timer advances only when something refreshes the children. d's timer always
        // advances, because the lone descriptor refreshes all of its particles.
        EXPECT_EQ(b->mLightTimer, k.emitterHow == 2 || k.childHow != 0 ? 12.0f : 0.0f);
        EXPECT_EQ(d->mLightTimer, 12.0f);
    }
}

// A particle made during the descriptors' pass gets one step of its own at
// once: aged and moved by the frame's step, its frame marked in use, its
// descriptor's step run; dead after it, it is deleted there and then.
TEST_F(ParticleFrame, ANewParticleGetsItsFirstStepAtOnce)
{
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    CValidatedFoR handle;
    CParticle* keeper = mPI.AddParticle(&pd, &handle, SPSBaseVector::ZERO_PSVECTOR, false, false, nullptr);
    ASSERT_NE(keeper, nullptr);
    // An update with a step of 0.5 sets the speed that the next call uses.
    PARTICLE_MANAGER.Process(0.5f, 0);
    EXPECT_EQ(PARTICLE_MANAGER.GetCurrentSpeed(), 0.5f);
    EXPECT_EQ(PARTICLE_MANAGER.IsFirstFrame(), 0);
    CParticleFoR* frame = handle.GetFoR();
    // Cleared so that the call below has to set it again.
    frame->mbInUse = 0;

    CParticle* p = add(&pd, nullptr, 2.0f);
    p->mVelocity = FTVector(2.0f, 0.0f, -4.0f, 0.0f);
    p->mpFoR = frame;
    PARTICLE_MANAGER.ProcessNewParticleOnce(p);
    // One step of 0.5: life 2 - 0.5 = 1.5, x = 2 * 0.5 = 1 and z = -4 * 0.5 = -2. The frame is
    // marked in use, and p becomes its key particle.
    EXPECT_EQ(p->mLife, 1.5f);
    EXPECT_EQ(p->mPos.x, 1.0f);
    EXPECT_EQ(p->mPos.z, -2.0f);
    EXPECT_EQ(frame->mbInUse, 1);
    EXPECT_EQ(frame->mpKeyParticle, p);
    EXPECT_EQ(pd.mProcessed.back(), p);
    // The descriptor's answer is not taken as death here.
    pd.mbProcessAnswer = true;
    CParticle* q = add(&pd, nullptr, 2.0f);
    PARTICLE_MANAGER.ProcessNewParticleOnce(q);
    EXPECT_TRUE(isLive(q));
    // Out of life, but only a tick marks it dead.
    CParticle* r = add(&pd, nullptr, 0.25f);
    PARTICLE_MANAGER.ProcessNewParticleOnce(r);
    EXPECT_TRUE(isLive(r));
    // With mbTick set, a life of 0.25 - 0.5 = -0.25 is marked and deleted within the call.
    PARTICLE_MANAGER.mbTick = 1;
    CParticle* s = add(&pd, nullptr, 0.25f);
    PARTICLE_MANAGER.ProcessNewParticleOnce(s);
    EXPECT_FALSE(isLive(s));
    // A particle that its descriptor marks dead during the step is also deleted within the call.
    pd.mOnProcess = [](CParticle* t) { t->mbDead = 1; };
    CParticle* t = add(&pd, nullptr, 5.0f);
    PARTICLE_MANAGER.ProcessNewParticleOnce(t);
    EXPECT_FALSE(isLive(t));
}

TEST_F(ParticleFrame, CollideMeshWorksOnZ)
{
    struct Case
    {
        float limit;
        bool hits;
        float z;
    };
    // It is a hit when the limit is at or below the z of 5. The output then takes x, y and w from
    // pos, and its z is the limit less the 1.5 argument, for example 5 - 1.5 = 3.5. On a miss, out
    // is left as it was.
    const Case cases[] = {
        {-999999.0f, true, -1000000.5f}, {5.0f, true, 3.5f}, {6.5f, false, 0.0f}, {7.0f, false, 0.0f}};
    const FTVector pos(1.0f, 2.0f, 5.0f, 3.0f);
    for (const Case& c : cases)
    {
        mPI.mCollideLimit = c.limit;
        FTVector out(9.0f, 9.0f, 0.0f, 9.0f);
        EXPECT_EQ(PARTICLE_MANAGER.CollideMesh(pos, 1.5f, out), c.hits) << c.limit;
        EXPECT_EQ(out.x, c.hits ? 1.0f : 9.0f);
        EXPECT_EQ(out.y, c.hits ? 2.0f : 9.0f);
        EXPECT_EQ(out.z, c.z);
        EXPECT_EQ(out.w, c.hits ? 3.0f : 9.0f);
    }
}

TEST_F(ParticleFrame, InterpolationPlacesFramesBetweenTheirLastTwoPositions)
{
    struct Case
    {
        float fraction;
        FTVector expected;
    };
    // A fraction of 0.25 gives first + 0.25 * (second - first) = (1.5, 2, 4). Fractions 0 and 1
    // both give the second position whole, w included.
    const Case cases[] = {
        {0.5f, FTVector(2.0f, 3.0f, 5.0f, 11.0f)},
        {1.0f, FTVector(3.0f, 5.0f, 7.0f, 1.0f)},
        {0.0f, FTVector(3.0f, 5.0f, 7.0f, 1.0f)},
        {0.25f, FTVector(1.5f, 2.0f, 4.0f, 11.0f)},
    };
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    CValidatedFoR placed, unplaced;
    ASSERT_NE(mPI.AddParticle(&pd, &placed, SPSBaseVector::ZERO_PSVECTOR, false, false, nullptr), nullptr);
    ASSERT_NE(mPI.AddParticle(&pd, &unplaced, SPSBaseVector::ZERO_PSVECTOR, false, false, nullptr), nullptr);
    SPSBaseVector first(1.0f, 1.0f, 3.0f, 2.0f);
    SPSBaseVector second(3.0f, 5.0f, 7.0f, 1.0f);
    placed.SetPos(first);
    // These two placements are the positions the render position is blended between.
    placed.SetPos(second);
    // An unusual render w shows whether a case writes w: blended fractions leave it alone, while 0
    // and 1 overwrite it.
    placed.GetFoR()->mRenderPos.w = 11.0f;
    unplaced.GetFoR()->mOldPos = FTVector(4.0f, 4.0f, 0.0f, 4.0f);
    for (const Case& c : cases)
    {
        mPI.mRenderFraction = c.fraction;
        mPI.DoInterpolation();
        const FTVector& r = placed.GetFoR()->mRenderPos;
        EXPECT_EQ(r.x, c.expected.x) << c.fraction;
        EXPECT_EQ(r.y, c.expected.y) << c.fraction;
        EXPECT_EQ(r.z, c.expected.z) << c.fraction;
        EXPECT_EQ(r.w, c.expected.w) << c.fraction;
        placed.GetFoR()->mRenderPos.w = 11.0f;
        // The unplaced frame's render x, z and w equal the old position set on it, at every
        // fraction.
        const FTVector& old = unplaced.GetFoR()->mRenderPos;
        EXPECT_EQ(old.x, 4.0f);
        EXPECT_EQ(old.z, 0.0f);
        EXPECT_EQ(old.w, 4.0f);
    }
}

} // namespace
