/*
 * Exercises the descriptor base class and two descriptor types. Each texture batch keeps a list of
 * active descriptors (those that have particles), and each descriptor keeps its own particles from
 * oldest to newest. The tests follow both lists as particles come and go through the manager. They
 * then check the batch process and render passes, the base class's default answers, a colour
 * range's colour modes, and which descriptor ids count as containers or render at the priority
 * order.
 */
#include "particles/descriptors/control/colour_range_descriptor.h"
#include "particles/descriptors/control/function_descriptor.h"
#include "particles/render/particle_texture.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/particle_test_interface.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The base class's own bodies, with the two operations every type supplies.
struct SPlainDescriptor : CParticleDescriptor
{
    // Empty bodies, so particles of this descriptor can be added and deleted without doing
    // anything of their own.
    void InitParticle(CParticle*) override {}
    void RenderParticle(CParticle*) override {}
};

std::vector<CParticleDescriptor*> activeDescriptors()
{
    std::vector<CParticleDescriptor*> out;
    // The descriptors in these tests stay on the dummy texture's batch, so this walks that batch's
    // active list from front to back.
    for (CParticleDescriptor* d = CParticleTexture::mDummyTexture->mpFirstActiveDescriptor; d != nullptr;
         d = d->mpNextActive)
    {
        out.push_back(d);
    }
    return out;
}

class Descriptor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const SPSInit init = TestParticleInit(1, 16);
        ASSERT_TRUE(mPI.Init(&init));
    }

    CParticle* add(CParticleDescriptor* pd)
    {
        CParticle* p = PARTICLE_MANAGER.AddParticle(pd, 0, nullptr, nullptr);
        EXPECT_NE(p, nullptr);
        return p;
    }

    CTestParticleInterface mPI;
};

TEST_F(Descriptor, ABatchIsActiveExactlyWhileItsDescriptorHasParticles)
{
    CTestParticleDescriptor& d1 = mPI.MakeDescriptor();
    CTestParticleDescriptor& d2 = mPI.MakeDescriptor();
    CParticle* a = add(&d1);
    CParticle* b = add(&d1);
    // A descriptor joins its batch's list with its first particle; a second particle of the same
    // descriptor adds nothing.
    EXPECT_EQ(activeDescriptors(), std::vector<CParticleDescriptor*>{&d1});
    CParticle* c = add(&d2);
    // Joining appends at the tail, so d2 follows d1.
    EXPECT_EQ(activeDescriptors(), (std::vector<CParticleDescriptor*>{&d1, &d2}));
    // mpFirstParticle is the oldest particle and mpLastParticle the newest.
    EXPECT_EQ(d1.mpFirstParticle, a);
    EXPECT_EQ(d1.mpLastParticle, b);

    PARTICLE_MANAGER.DeleteParticle(a);
    EXPECT_EQ(activeDescriptors(), (std::vector<CParticleDescriptor*>{&d1, &d2}));
    PARTICLE_MANAGER.DeleteParticle(b);
    // Only deleting the last of d1's particles removes d1 from the list, and its links are then
    // cleared.
    EXPECT_EQ(activeDescriptors(), std::vector<CParticleDescriptor*>{&d2});
    EXPECT_EQ(d1.mpPrevActive, nullptr);
    EXPECT_EQ(d1.mpNextActive, nullptr);
    EXPECT_EQ(d2.mpPrevActive, nullptr);

    add(&d1);
    // Rejoining appends at the tail again, this time after d2.
    EXPECT_EQ(activeDescriptors(), (std::vector<CParticleDescriptor*>{&d2, &d1}));
    PARTICLE_MANAGER.DeleteParticle(c);
    EXPECT_EQ(activeDescriptors(), std::vector<CParticleDescriptor*>{&d1});
    // The tail pointer follows as well: with d2 gone, d1 is both head and tail.
    EXPECT_EQ(CParticleTexture::mDummyTexture->mpLastActiveDescriptor, &d1);
}

TEST_F(Descriptor, ParticlesLeaveTheirDescriptorsListFromAnyPlace)
{
    CTestParticleDescriptor& d = mPI.MakeDescriptor();
    CParticle* p[4];
    for (CParticle*& q : p)
    {
        q = add(&d);
    }
    // Deletes from the middle, the tail and the head. The survivor p[2] ends with both links null,
    // and its descriptor stays active.
    PARTICLE_MANAGER.DeleteParticle(p[1]);
    PARTICLE_MANAGER.DeleteParticle(p[3]);
    PARTICLE_MANAGER.DeleteParticle(p[0]);
    EXPECT_EQ(d.mpFirstParticle, p[2]);
    EXPECT_EQ(d.mpLastParticle, p[2]);
    EXPECT_EQ(p[2]->mpPrev, nullptr);
    EXPECT_EQ(p[2]->mpNext, nullptr);
    EXPECT_EQ(activeDescriptors(), std::vector<CParticleDescriptor*>{&d});
}

TEST_F(Descriptor, BatchProcessingStopsAtTheLastParticleOfThePassStart)
{
    CTestParticleDescriptor& d = mPI.MakeDescriptor();
    CParticle* a = add(&d);
    CParticle* b = add(&d);
    CParticle* c = add(&d);
    b->mbDead = 1;
    // The pass starts at the particle recorded here and walks back through older ones, newest
    // first, so particles added after it are not reached.
    d.mpLastAtPassStart = d.mpLastParticle;
    std::vector<CParticle*> spawned;
    // Each processed particle adds another, appended after mpLastAtPassStart; none of the three is
    // processed in this pass.
    d.mOnProcess = [&](CParticle*) { spawned.push_back(add(&d)); };
    d.mbProcessAnswer = false;
    d.BatchProcessParticles();

    // The dead b is still processed, because the pass does not skip particles that are marked.
    EXPECT_EQ(d.mProcessed, (std::vector<CParticle*>{c, b, a}));
    EXPECT_EQ(spawned.size(), 3u);
    EXPECT_EQ(d.mpLastParticle, spawned.back());
    // An answer of false clears no mark.
    EXPECT_EQ(b->mbDead, 1);
    EXPECT_EQ(a->mbDead, 0);

    d.mOnProcess = nullptr;
    d.mProcessed.clear();
    d.mbProcessAnswer = true;
    d.mpLastAtPassStart = b;
    // An answer of true marks each processed particle dead. Starting at b leaves c out of the
    // pass, so c keeps a mark of 0.
    d.BatchProcessParticles();
    EXPECT_EQ(d.mProcessed, (std::vector<CParticle*>{b, a}));
    EXPECT_EQ(a->mbDead, 1);
    EXPECT_EQ(c->mbDead, 0);
}

TEST_F(Descriptor, DrawingLivingParticlesSkipsTheDyingButNotTheImmortal)
{
    CTestParticleDescriptor& d = mPI.MakeDescriptor();
    // Lives of 5, -2 and 0 are drawn; -0.5, -1 and -3 are skipped. Of the negative lives only -2
    // is drawn, and the frame tests show that a life of -2 never dies.
    const float lives[] = {5.0f, -0.5f, -2.0f, -1.0f, 0.0f, -3.0f};
    std::vector<CParticle*> all;
    for (float life : lives)
    {
        CParticle* p = add(&d);
        p->mLife = life;
        all.push_back(p);
    }
    d.BatchRenderParticles(true);
    EXPECT_EQ(d.mRendered, (std::vector<CParticle*>{all[0], all[2], all[4]}));
    d.mRendered.clear();
    // With false, every particle is drawn, oldest first.
    d.BatchRenderParticles(false);
    EXPECT_EQ(d.mRendered, all);
}

TEST_F(Descriptor, DrawingARunStopsWhereTheExtraShaderParametersChange)
{
    CTestParticleDescriptor& d = mPI.MakeDescriptor();
    int blockA = 0, blockB = 0;
    auto* A = reinterpret_cast<CPSExtraShaderParams*>(&blockA);
    auto* B = reinterpret_cast<CPSExtraShaderParams*>(&blockB);
    // Each particle points at one of two blocks. A run is cut wherever a particle's pointer
    // differs from the pointer of the particle that started the run.
    CPSExtraShaderParams* params[] = {A, A, B, A};
    std::vector<CParticle*> p;
    for (CPSExtraShaderParams* block : params)
    {
        p.push_back(add(&d));
        p.back()->mpExtraShaderParams = block;
    }
    // p[1] is dying, so it is not drawn, but it shares block A with p[0] and so does not end the
    // run.
    p[1]->mLife = -0.5f;

    CParticle* stop = nullptr;
    // stop receives the first particle of the next run: p[2], whose block is B.
    d.BatchRenderParticles(true, p[0], stop);
    EXPECT_EQ(stop, p[2]);
    EXPECT_EQ(d.mRendered, std::vector<CParticle*>{p[0]});
    d.BatchRenderParticles(true, stop, stop);
    EXPECT_EQ(stop, p[3]);
    d.BatchRenderParticles(true, stop, stop);
    // After the last run, stop is null.
    EXPECT_EQ(stop, nullptr);
    EXPECT_EQ(d.mRendered, (std::vector<CParticle*>{p[0], p[2], p[3]}));
}

TEST_F(Descriptor, BaseBodies)
{
    SPlainDescriptor d;
    EXPECT_EQ(d.GetID(), 0);
    EXPECT_STREQ(d.GetTypeName(), "**NONE**");
    EXPECT_STREQ(d.GetShortName(), "NONE");
    EXPECT_EQ(d.GetRenderTexture(), CParticleTexture::mDummyTexture);
    EXPECT_EQ(d.GetShaderParams(), nullptr);
    EXPECT_EQ(d.GetShaderName(), nullptr);
    float weight = 3.0f;
    // GetLink returns null and leaves the weight argument as it was.
    EXPECT_EQ(d.GetLink(0, weight), nullptr);
    EXPECT_EQ(weight, 3.0f);
    EXPECT_EQ(d.GetSpawnee(), nullptr);
    EXPECT_EQ(d.GetNumParticlesToEmit(), 0);
    EXPECT_EQ(d.GetVerticalAcceleration(nullptr), 0.0f);
    EXPECT_STREQ(d.mQualifiedName.GetFullName(), "TEST");

    CParticle* p = add(&d);
    // The base ProcessParticle answers true and marks the particle dead; DieInYourOwnTime sets its
    // life to 0.
    EXPECT_TRUE(d.ProcessParticle(p));
    EXPECT_EQ(p->mbDead, 1);
    d.DieInYourOwnTime(p);
    EXPECT_EQ(p->mLife, 0.0f);
    EXPECT_TRUE(d.DeleteData(p));
    // d goes away with this test, before the fixture shuts the library down.
    PARTICLE_MANAGER.DeleteParticle(p);

    d.forceSortOrderRecursive(5);
    EXPECT_EQ(d.Render_Order, 5);
    // The particle's creation computed the modes of order 0; start afresh.
    EXPECT_EQ(d.muRenderModes, 1u);
    d.muRenderModes = 0;
    // After the reset, propagation gives the bit for order 5: 1 << 5 = 32.
    EXPECT_EQ(d.PropagateRenderModesFromLeaves(), 1u << 5);
    d.forceSortOrderRecursive(1);
    // Once the modes are set, moving the order to 1 and propagating again still returns 1 << 5,
    // not the bit for order 1.
    EXPECT_EQ(d.PropagateRenderModesFromLeaves(), 1u << 5);
    d.setRenderInReflectionRecursive();
    // This flag is set in muFlags2 and no other.
    EXPECT_EQ(d.muFlags2, kPDFlag2RenderInReflection);
}

// Colours of a colour range, by colour mode.
class ColourRange : public ::testing::Test
{
protected:
    static void expectColour(const FTColour& c, int r, int g, int b, int a)
    {
        EXPECT_EQ(c.r, r);
        EXPECT_EQ(c.g, g);
        EXPECT_EQ(c.b, b);
        EXPECT_EQ(c.a, a);
    }

    FTColour colourAt(float t)
    {
        // Starts from 1, 2, 3, 4, so any channel that GetColour leaves unwritten shows up in the
        // result.
        FTColour out{1, 2, 3, 4};
        mRange.GetColour(t, out, nullptr);
        return out;
    }

    CPDColourRange mRange;
};

TEST_F(ColourRange, ConstantModes)
{
    mRange.mStartColour = {255, 0, 0, 255};
    mRange.mEndColour = {0, 0, 255, 255};
    mRange.mTransitionColour = {0, 255, 0, 255};
    mRange.mFixedColour = {9, 8, 7, 6};

    // Mode 1 returns the fixed colour whatever t is.
    mRange.miColourMode = 1;
    expectColour(colourAt(0.7f), 9, 8, 7, 6);

    mRange.miColourMode = 2;
    // Mode 2 blends from start to end. At 0.5, 255 * 0.5 = 127.5 is cut to 127.
    expectColour(colourAt(0.5f), 127, 0, 127, 255);
    expectColour(colourAt(0.0f), 255, 0, 0, 255);
    expectColour(colourAt(1.0f), 0, 0, 255, 255);

    mRange.miColourMode = 3;
    mRange.Transition_Point = 0.5f;
    // Mode 3 blends through the transition colour at Transition_Point. A t of 0.25 is halfway
    // along the first segment, and 0.75 is halfway along the second.
    expectColour(colourAt(0.25f), 127, 127, 0, 255);
    expectColour(colourAt(0.75f), 0, 127, 127, 255);
    expectColour(colourAt(0.5f), 0, 255, 0, 255);
}

TEST_F(ColourRange, AnimatedChannelsKeepTheLowEightBits)
{
    mRange.miColourMode = 0;
    mRange.Use_End = 0;
    mRange.Use_Transition = 0;
    mRange.Start_Red = CNumber(1.5f);
    mRange.Start_Green = CNumber(0.5f);
    mRange.Start_Blue = CNumber(-0.01f);
    mRange.Start_Alpha = CNumber(1.0f);
    // Each channel is its number times 255, cut to an integer, with only the low 8 bits kept. So
    // 1.5 gives 382, which is 126 in 8 bits, and -0.01 gives -2, which is 254.
    expectColour(colourAt(0.3f), 126, 127, 254, 255);

    mRange.Use_End = 1;
    mRange.End_Red = CNumber(0.0f);
    mRange.Start_Red = CNumber(1.0f);
    // Halfway from a start red of 1 to an end red of 0 is 0.5, which gives 127.
    expectColour(colourAt(0.5f), 127, 63, 255, 255);
}

TEST_F(ColourRange, ATransitionPointSplitsTheRangeInTwoSegments)
{
    // Transition red is animated: 1 * (x + 0.5), so its value shows where it
    // was evaluated (0.5 at u 0 of the second segment, 1.5 at u 1 of the first).
    CPDFunction shift;
    shift.Param_Function = 0;
    shift.Param_D = CNumber(0.5f);
    shift.Clip = 2;
    mRange.miColourMode = 0;
    mRange.Use_Transition = 1;
    mRange.Transition_Point = 0.5f;
    mRange.Start_Red = CNumber(0.0f);
    mRange.Transition_Red = CNumber(1.0f);
    mRange.Transition_Red.mpFunction = &shift;
    mRange.End_Red = CNumber(0.0f);
    // Exactly at the transition point the second segment applies, giving red 0.5 and so 127. Just
    // below the point, the first segment is near its end, where the transition red is nearly 1.5;
    // that is nearly 382, which is 126 in 8 bits.
    EXPECT_EQ(colourAt(0.5f).r, 127);
    EXPECT_EQ(colourAt(0.4999999f).r, 126);
    // First segment at u 0.5: 0.5 * 0 + 0.5 * (0.5 + 0.5).
    EXPECT_EQ(colourAt(0.25f).r, 127);
}

TEST_F(ColourRange, ATransitionPointAtAnEndClampsThePosition)
{
    // Red to green to blue, both as packed colours and as numbers.
    mRange.mStartColour = {255, 0, 0, 255};
    mRange.mTransitionColour = {0, 255, 0, 255};
    mRange.mEndColour = {0, 0, 255, 255};
    const float channels[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    CNumber* numbers[3][3] = {{&mRange.Start_Red, &mRange.Start_Green, &mRange.Start_Blue},
                              {&mRange.Transition_Red, &mRange.Transition_Green, &mRange.Transition_Blue},
                              {&mRange.End_Red, &mRange.End_Green, &mRange.End_Blue}};
    for (int colour = 0; colour < 3; ++colour)
    {
        for (int channel = 0; channel < 3; ++channel)
        {
            *numbers[colour][channel] = CNumber(channels[colour][channel]);
        }
    }
    enum Expected
    {
        Start,
        Transition,
        End
    };
    struct Case
    {
        int mode;
        float point, t;
        Expected expected;
    };
    // A t before 0 gives the start colour. With the point at 1, a t of 1 starts the second segment
    // and shows the transition colour, and any t beyond it gives the end colour. With the point at
    // 0, a t of 2 gives the end colour. Modes 3 and 0 agree on each of these.
    const Case cases[] = {
        {3, 0.0f, -0.5f, Start}, {3, 1.0f, 1.0f, Transition}, {3, 1.0f, 2.0f, End}, {3, 0.0f, 2.0f, End},
        {0, 0.0f, -0.5f, Start}, {0, 1.0f, 1.0f, Transition}, {0, 1.0f, 1.5f, End},
    };
    for (const Case& c : cases)
    {
        mRange.miColourMode = c.mode;
        mRange.Use_Transition = 1;
        mRange.Transition_Point = c.point;
        const FTColour out = colourAt(c.t);
        const float* expected = channels[c.expected];
        // Every expected channel is either 0 or 255, so the float comparison is exact.
        EXPECT_EQ(out.r, expected[0] * 255.0f) << "mode " << c.mode << " T " << c.point << " t " << c.t;
        EXPECT_EQ(out.g, expected[1] * 255.0f) << "mode " << c.mode << " T " << c.point << " t " << c.t;
        EXPECT_EQ(out.b, expected[2] * 255.0f) << "mode " << c.mode << " T " << c.point << " t " << c.t;
    }
}

TEST(ColourOfAnotherDescriptor, IsOpaqueWhite)
{
    CPDFunction notARange;
    FTColour out{1, 2, 3, 4};
    // A function descriptor is not a colour range; its GetColour writes opaque white, and red and
    // alpha are checked as 255.
    notARange.GetColour(0.5f, out, nullptr);
    EXPECT_EQ(out.r, 255);
    EXPECT_EQ(out.a, 255);
}

TEST(DescriptorGraph, ContainersAndTheRenderPriority)
{
    for (int id = 0; id <= 15; ++id)
    {
        CTestParticleDescriptor pd(id);
        EXPECT_EQ(pd.IsContainer(), id == 2 || id == 6 || id == 12) << id;
        EXPECT_TRUE(pd.usesCurrentRenderMode());
    }
    // These statics are shared by every descriptor. The defaults, order 0 and direction 2, are
    // checked before the loop below changes the direction.
    EXPECT_EQ(CParticleDescriptor::miPriorityRender, 0);
    EXPECT_EQ(CParticleDescriptor::miPriorityRenderDirection, 2);
    struct Case
    {
        int direction;
        bool below, at, above;
    };
    // Direction 0 draws only at the priority order, 1 only above it, and 2 at or above it.
    // Directions 3 and -1 draw at no order, and no direction draws below the priority order.
    const Case cases[] = {{0, false, true, false},
                          {1, false, false, true},
                          {2, false, true, true},
                          {3, false, false, false},
                          {-1, false, false, false}};
    CTestParticleDescriptor pd;
    for (const Case& c : cases)
    {
        CParticleDescriptor::miPriorityRenderDirection = c.direction;
        const bool expected[] = {c.below, c.at, c.above};
        for (int order = -1; order <= 1; ++order)
        {
            pd.setSortOrder(order);
            EXPECT_EQ(pd.determineRenderBasedOnPriority(), expected[order + 1])
                << "direction " << c.direction << " order " << order;
        }
    }
    // The direction is static, so it is put back to 2 for the tests that follow. Failed EXPECTs do
    // not stop the test before this line.
    CParticleDescriptor::miPriorityRenderDirection = 2;
}

} // namespace
