/*
 * Tests selectors and timelines, the descriptors that choose or schedule which child descriptors
 * spawn. Selector tests build selectors in code over four test descriptors, then count draws from
 * GetSpawnee and check resolution through nested selectors and the render-mode masks gathered from
 * leaves. Timeline tests load a generated definition file of sprites plus one timeline, then step
 * a timeline particle frame by frame and read which children each frame adds. Reseeding with
 * FxSRand(1) keeps draw counts the same on every run.
 */
#include "particles/descriptors/control/selector_descriptor.h"
#include "particles/descriptors/control/timeline_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_list.h"
#include "tests/particles/descriptors/effect_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <deque>
#include <string>
#include <vector>

namespace
{

class Selection : public EffectTest
{
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        // Four plain descriptors serve as the selectors' children and as the targets Picks matches
        // draws against.
        for (CParticleDescriptor*& child : mChildren)
        {
            child = &mPI.MakeDescriptor();
        }
    }

    // A selector over four counting descriptors with the given weights.
    CPDSelector& Selector(const std::array<int, 4>& weights)
    {
        // A deque keeps each returned reference valid as later selectors are added.
        CPDSelector& s = mSelectors.emplace_back();
        for (int k = 0; k < CPDSelector::kChoices; ++k)
        {
            s.Choice(k) = mChildren[k];
        }
        s.Probability_0 = weights[0];
        s.Probability_1 = weights[1];
        s.Probability_2 = weights[2];
        s.Probability_3 = weights[3];
        return s;
    }

    // How often each child comes out of draws picks, -1 standing for null.
    std::array<int, 5> Picks(CPDSelector& s, int draws)
    {
        // Index 4 counts any draw that matches none of the four children, null included.
        std::array<int, 5> counts{};
        for (int i = 0; i < draws; ++i)
        {
            const CParticleDescriptor* d = s.GetSpawnee();
            int k = 4;
            for (int c = 0; c < CPDSelector::kChoices; ++c)
            {
                k = d == mChildren[c] ? c : k;
            }
            ++counts[k];
        }
        return counts;
    }

    CParticleDescriptor* mChildren[CPDSelector::kChoices] = {};
    std::deque<CPDSelector> mSelectors;
};

TEST_F(Selection, EachChildComesUpInProportionToItsWeight)
{
    struct SCase
    {
        std::array<int, 4> mWeights;
        // Expected share of children 0 to 3 and of null.
        std::array<double, 5> mShares;
    };
    // Negative weights count as zero, so (-5, 2, 0, 2) splits evenly between children 1 and 3, and
    // weights that are all zero always yield null.
    const SCase cases[] = {
        {{1, 1, 1, 1}, {0.25, 0.25, 0.25, 0.25, 0.0}},
        {{3, 0, 1, 0}, {0.75, 0.0, 0.25, 0.0, 0.0}},
        {{-5, 2, 0, 2}, {0.0, 0.5, 0.0, 0.5, 0.0}},
        {{0, 0, 0, 0}, {0.0, 0.0, 0.0, 0.0, 1.0}},
    };
    constexpr int kDraws = 8000;
    for (const SCase& c : cases)
    {
        // Reseeding per case makes each case's counts independent of the cases before it.
        FxSRand(1);
        const std::array<int, 5> counts = Picks(Selector(c.mWeights), kDraws);
        for (int k = 0; k < 5; ++k)
        {
            // Over 8000 draws each share must fall within 0.02 of its weight over the total, for
            // example 3 of 4 for 0.75.
            EXPECT_NEAR(counts[k] / static_cast<double>(kDraws), c.mShares[k], 0.02)
                << "weights " << c.mWeights[0] << " " << c.mWeights[1] << " " << c.mWeights[2] << " "
                << c.mWeights[3] << ", child " << k;
        }
    }
}

TEST_F(Selection, WeightsNearTheIntLimitStillSumAndPick)
{
    // Summed in 32 bits these would wrap to a negative total.
    CPDSelector& s = Selector({INT_MAX, INT_MAX, INT_MAX, INT_MAX});
    const std::array<int, 5> counts = Picks(s, 100);
    EXPECT_EQ(counts[0], 100);
}

TEST_F(Selection, ANullChildAndAnEndlessChainYieldNothing)
{
    CPDSelector& withHole = Selector({0, 1, 0, 0});
    // The only weighted choice is null, so the draw finds no child.
    withHole.Particle_Descriptor_1 = nullptr;
    EXPECT_EQ(withHole.GetSpawnee(), nullptr);

    CPDSelector& loop = Selector({1, 0, 0, 0});
    // A selector that picks itself forms an endless chain, and resolution gives up with null
    // instead of looping.
    loop.Particle_Descriptor_0 = &loop;
    EXPECT_EQ(ResolveSpawnee(&loop), nullptr);

    CPDSelector& inner = Selector({0, 0, 1, 0});
    CPDSelector& outer = Selector({1, 0, 0, 0});
    // Resolution follows selectors down to a leaf: outer picks inner, and inner picks child 2.
    outer.Particle_Descriptor_0 = &inner;
    EXPECT_EQ(ResolveSpawnee(&outer), mChildren[2]);
    // A descriptor that is not a selector resolves to itself.
    EXPECT_EQ(ResolveSpawnee(mChildren[3]), mChildren[3]);
}

TEST_F(Selection, RenderModesComeFromTheSortOrdersOfTheLeaves)
{
    // Leaves whose mask is not yet computed take the bit of their order.
    mChildren[0]->Render_Order = 2;
    // Order 2 gives the mask 1 << 2, which is 4.
    EXPECT_EQ(mChildren[0]->PropagateRenderModesFromLeaves(), 4u);
    mChildren[1]->Render_Order = 0;
    mChildren[2]->Render_Order = 3;
    CPDSelector& s = Selector({1, 1, 1, 1});
    s.Particle_Descriptor_0 = nullptr;
    s.Particle_Descriptor_3 = nullptr;
    // The null choices are skipped; child 1's order 0 gives bit 1 and child 2's order 3 gives bit
    // 8, and together they make 9.
    EXPECT_EQ(s.PropagateRenderModesFromLeaves(), 9u);
}

class Timeline : public EffectTest
{
protected:
    // A timeline "T" whose entries start sprites "A" (life 100) at the times
    // given; entry k's sprite is "A" followed by k so that the order shows.
    CPDTimeline* Make(const std::vector<int>& times)
    {
        // The sprites A0, A1 and so on come first, so the timeline, written last, can name them;
        // each entry is a descriptor line followed by its time.
        std::vector<STestPD> pds;
        std::vector<std::string> body{"Num_Entries " + std::to_string(times.size())};
        for (std::size_t k = 0; k < times.size(); ++k)
        {
            pds.push_back({1, "A" + std::to_string(k), {"Life 100"}});
            body.push_back("Particle_Descriptor A" + std::to_string(k));
            body.push_back("Time " + std::to_string(times[k]));
        }
        pds.push_back({6, "T", body});
        // Each call writes to a new file name, so every timeline lives in its own namespace and
        // earlier loads are not overwritten.
        const std::string file = "timeline" + std::to_string(miFiles++);
        if (!Load(file + ".par", pds))
        {
            ADD_FAILURE() << "timeline did not load";
            return nullptr;
        }
        mSpace = file;
        return Get<CPDTimeline>(mSpace.c_str(), "T");
    }

    // The names of p's children made since the last call.
    std::vector<std::string> NewChildren(CParticle* p)
    {
        std::vector<std::string> names;
        // Walks every child but returns only those past the first miSeen, then stores the new
        // total, so each call yields just the children added since the last one; miSeen must be
        // reset for each new particle.
        int k = 0;
        if (p->mpChildList != nullptr)
        {
            for (CParticle* child : *p->mpChildList)
            {
                if (k++ >= miSeen)
                {
                    names.emplace_back(child->mpDescriptor->mName);
                }
            }
        }
        miSeen = k;
        return names;
    }

    std::string mSpace;
    int miSeen = 0;
};

TEST_F(Timeline, EntriesFireOnTheirTicksAndTheLastEndsTheTimeline)
{
    struct SCase
    {
        std::vector<int> mTimes;
        // What each frame makes, up to and including the one that ends it.
        std::vector<std::vector<std::string>> mFrames;
    };
    // Times (0, 5, 5, 9) fire A0 on the first frame, A1 and A2 together on the sixth and A3 on the
    // tenth, and that frame also ends the timeline; an empty timeline ends on its first frame with
    // nothing made.
    const SCase cases[] = {
        {{0, 5, 5, 9}, {{"A0"}, {}, {}, {}, {}, {"A1", "A2"}, {}, {}, {}, {"A3"}}},
        {{0, 0}, {{"A0", "A1"}}},
        {{}, {{}}},
    };
    for (const SCase& c : cases)
    {
        CPDTimeline* t = Make(c.mTimes);
        ASSERT_NE(t, nullptr);
        CParticle* p = Add(t);
        ASSERT_NE(p, nullptr);
        miSeen = 0;
        std::vector<std::vector<std::string>> frames;
        bool dead = false;
        // The 20-frame cap ends the loop if the timeline never reports its end.
        while (!dead && frames.size() < 20)
        {
            dead = t->ProcessParticle(p);
            frames.push_back(NewChildren(p));
        }
        EXPECT_TRUE(dead);
        EXPECT_EQ(frames, c.mFrames) << "entries " << c.mTimes.size();
    }
}

TEST_F(Timeline, AFrameThatIsNoTickNeitherCountsNorFires)
{
    CPDTimeline* t = Make({1});
    CParticle* p = Add(t);
    ASSERT_NE(p, nullptr);
    // The first frame, at count 0, fires nothing because the only entry waits for time 1.
    EXPECT_FALSE(t->ProcessParticle(p));
    // With mbTick cleared, frames neither advance the count, which stays at 1, nor fire any
    // entries.
    PARTICLE_MANAGER.mbTick = 0;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(t->ProcessParticle(p));
    }
    EXPECT_EQ(p->miCount, 1);
    EXPECT_TRUE(NewChildren(p).empty());
    PARTICLE_MANAGER.mbTick = 1;
    // Once ticks resume, the next frame reaches time 1 and fires A0, and since that is the last
    // entry it also ends the timeline.
    EXPECT_TRUE(t->ProcessParticle(p));
    EXPECT_EQ(NewChildren(p), std::vector<std::string>{"A0"});
}

TEST_F(Timeline, AnEntryBehindTheCountHoldsTheRestUntilTheLongLifeEnds)
{
    // Entries are taken in order: A0 fires at 3, but entry 1's time of 1 is already behind the
    // count, so neither it nor A2 after it ever fires.
    CPDTimeline* t = Make({3, 1, 6});
    CParticle* p = Add(t);
    ASSERT_NE(p, nullptr);
    // A timeline particle starts with the class's fixed long life rather than one from its file.
    EXPECT_EQ(p->mLife, CPDTimeline::kTimelineLife);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_FALSE(t->ProcessParticle(p)) << i;
    }
    EXPECT_EQ(NewChildren(p), std::vector<std::string>{"A0"});
    // Only once the life drops below zero does the frame report the timeline ended.
    p->mLife = -1.0f;
    EXPECT_TRUE(t->ProcessParticle(p));
}

TEST_F(Timeline, ChildrenStartAtTheOriginOrInTheFrameAtTheTimelinesPlace)
{
    CPDTimeline* t = Make({0, 0});
    // Without a frame of reference the children start at the origin rather than at the timeline's
    // (1, 2, 3), and they take its velocity.
    CParticle* loose = Add(t, FTVector(1.0f, 2.0f, 3.0f, 1.0f));
    ASSERT_NE(loose, nullptr);
    loose->mVelocity = FTVector(0.0f, 0.5f, 0.0f, 0.0f);
    t->ProcessParticle(loose);
    ASSERT_EQ(loose->mpChildList->GetCount(), 2u);
    for (CParticle* child : *loose->mpChildList)
    {
        EXPECT_EQ(child->mpFoR, nullptr);
        // The sprite's own first step moved it by the velocity it was given.
        EXPECT_FLOAT_EQ(child->mVelocity.y, 0.5f);
        EXPECT_FLOAT_EQ(child->mPos.x, 0.0f);
        EXPECT_FLOAT_EQ(child->mPos.z, 0.0f);
    }

    auto* frame = new CParticleFoR;
    ASSERT_NE(frame, nullptr);
    CParticle* framed = Add(t, FTVector(1.0f, 2.0f, 3.0f, 1.0f));
    ASSERT_NE(framed, nullptr);
    // With a frame, the children share it and start at the timeline's position.
    framed->mpFoR = frame;
    t->ProcessParticle(framed);
    ASSERT_EQ(framed->mpChildList->GetCount(), 2u);
    for (CParticle* child : *framed->mpChildList)
    {
        EXPECT_EQ(child->mpFoR, frame);
        EXPECT_FLOAT_EQ(child->mPos.x, 1.0f);
        EXPECT_FLOAT_EQ(child->mPos.z, 3.0f);
    }
    // Particles are cleared before the frame is deleted, so none still points at it.
    PARTICLE_MANAGER.ClearAllParticles();
    delete frame;
}

TEST_F(Timeline, AFiringEntryAddsItsRenderModesToTheTimelineAndEveryAncestor)
{
    ASSERT_TRUE(Load("modes.par", {{4, "Pick", {"Probability_0 1"}},
                                   {6, "T", {"Num_Entries 1", "Particle_Descriptor Pick", "Time 0"}}}));
    auto* t = Get<CPDTimeline>("modes", "T");
    // late is made outside the file and wired into Pick after loading; its order 3 gives mask 8,
    // so the timeline can only learn bit 8 when the entry fires.
    CTestParticleDescriptor& late = mPI.MakeDescriptor();
    late.Render_Order = 3;
    late.PropagateRenderModesFromLeaves();
    Get<CPDSelector>("modes", "Pick")->Particle_Descriptor_0 = &late;
    CTestParticleDescriptor& root = mPI.MakeDescriptor(2);
    root.muRenderModes = 1;
    t->muRenderModes = 1;
    CParticle* top = Add(&root);
    ASSERT_NE(top, nullptr);
    // p is a child of top, which makes root's descriptor an ancestor of the timeline.
    CParticle* p = PARTICLE_MANAGER.AddParticle(t, 0, top, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->mpParent, top);
    EXPECT_TRUE(t->ProcessParticle(p));
    EXPECT_EQ(late.miInitCalls, 1);
    // Both the timeline and the ancestor's descriptor gain bit 8 on top of their 1, giving 9, and
    // late is initialised exactly once.
    EXPECT_EQ(t->muRenderModes, 9u);
    EXPECT_EQ(root.muRenderModes, 9u);
}

} // namespace
