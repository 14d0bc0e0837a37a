/*
 * Covers how an emitter decides how many children to make each tick, and how each child's life,
 * position, velocity and orientation come from the emitter. It also covers how container
 * descriptors (emitter, timeline, frame) draw their children. The emitter tests drive a single
 * particle through the Tick helper, which returns only the children added during that call. The
 * container tests attach hand-made test descriptors as children and record what RenderParticle
 * reaches. Results assume the fixture's step of 1 and tick flag set. Some tests change these
 * settings to cover the other cases.
 */
#include "particles/descriptors/control/timeline_descriptor.h"
#include "particles/descriptors/emitter_descriptor.h"
#include "particles/descriptors/geometry/frame_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_list.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/descriptors/effect_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class EmitterEmission : public EffectTest
{
protected:
    // An emitter "E" of sprites "S" (life 100), no random velocity, with the
    // emitter's extra body lines; its particle 10 units from the camera.
    CParticle* Emitter(std::vector<std::string> emitterBody, std::vector<std::string> extra = {})
    {
        // The fixed lines go before the caller's lines. A caller's line for the same key comes
        // later in the body.
        emitterBody.insert(emitterBody.begin(),
                           {"Particle_Descriptor S", "Velocity_Randomness 0 NONE", "Life 100"});
        std::vector<STestPD> pds{{1, "S", {"Life 100"}}, {2, "E", emitterBody}};
        if (!extra.empty())
        {
            // The extra lines define a type-7 descriptor named "Ring", which an emitter body can
            // refer to with "Shape Ring".
            pds.push_back({7, "Ring", extra});
        }
        const std::string file = "emit" + std::to_string(miFiles++) + ".par";
        if (!Load(file, pds))
        {
            ADD_FAILURE() << "effect did not load";
            return nullptr;
        }
        mpEmitter = Get<CPDEmitter>(file.substr(0, file.size() - 4).c_str(), "E");
        return Add(mpEmitter);
    }

    // One tick of the emitter particle; answers the children it made.
    std::vector<CParticle*> Tick(CParticle* p)
    {
        // This is the child count before the step. New children are expected after these in the
        // list, so the loop below skips this many.
        const int before = Children(p);
        mpEmitter->ProcessParticle(p);
        std::vector<CParticle*> made;
        int k = 0;
        if (p->mpChildList != nullptr)
        {
            for (CParticle* child : *p->mpChildList)
            {
                if (k++ >= before)
                {
                    made.push_back(child);
                }
            }
        }
        return made;
    }

    static int Children(CParticle* p)
    {
        // A particle that has never emitted has no list, which counts as zero.
        return p->mpChildList != nullptr ? static_cast<int>(p->mpChildList->GetCount()) : 0;
    }

    CPDEmitter* mpEmitter = nullptr;
};

TEST_F(EmitterEmission, AFractionalRateCarriesTheRemainderToTheNextTick)
{
    // At 2.5 a tick the carry runs 2.5 → 2 made, 0.5 left. Then 3.0 → 3 made, 0 left. The pattern
    // then repeats as 2, 3.
    CParticle* p = Emitter({"Emit_Per_Turn 2.5 NONE"});
    std::vector<std::size_t> counts;
    for (int i = 0; i < 4; ++i)
    {
        counts.push_back(Tick(p).size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 3, 2, 3}));
}

TEST_F(EmitterEmission, AFrameThatIsNoTickMakesNothingAndKeepsTheCarry)
{
    CParticle* p = Emitter({"Emit_Per_Turn 2.5 NONE"});
    Tick(p);
    PARTICLE_MANAGER.mbTick = 0;
    // With mbTick cleared, the step neither emits nor adds the rate to the carry.
    EXPECT_TRUE(Tick(p).empty());
    EXPECT_EQ(p->mAccumulator, 0.5f);
}

TEST_F(EmitterEmission, AShapeFixesTheCountUnlessItIsHandedTheRate)
{
    // A ring that is not passed the rate makes its own Num_Particles, 7, on every tick whatever
    // the rate says.
    CParticle* fixed = Emitter({"Emit_Per_Turn 2 NONE", "Shape Ring"}, {"Num_Particles 7"});
    EXPECT_EQ(Tick(fixed).size(), 7u);
    EXPECT_EQ(Tick(fixed).size(), 7u);
    CParticle* passed =
        Emitter({"Emit_Per_Turn 2 NONE", "Shape Ring", "Pass_Num_Particles 1"}, {"Num_Particles 7"});
    EXPECT_EQ(Tick(passed).size(), 2u);
}

TEST_F(EmitterEmission, AHugeRateStopsAtThePoolsSize)
{
    // A rate of 1e30 would never fit, so the pool's size limits the count. The carry is then
    // cleared rather than kept.
    CParticle* p = Emitter({"Emit_Per_Turn 1e30 NONE"});
    // Two pages of 64 hold the emitter and 127 children at most.
    EXPECT_LE(Tick(p).size(), 127u);
    EXPECT_EQ(p->mAccumulator, 0.0f);
}

TEST_F(EmitterEmission, InterpolatedChildrenAreSpreadOverThePastFrame)
{
    // Interpolated emission with the emitter moving 4 units per step spreads the 4 children evenly
    // over the frame that has just passed.
    CParticle* four = Emitter({"Emit_Per_Turn 4 NONE", "Interpolated_Emission 1"});
    four->mVelocity = FTVector(4.0f, 0.0f, 0.0f, 0.0f);
    std::vector<float> lives;
    for (CParticle* child : Tick(four))
    {
        lives.push_back(child->mLife);
    }
    // A step ages them to 99; then the first by 0.75, the last not at all.
    EXPECT_EQ(lives, (std::vector<float>{98.25f, 98.5f, 98.75f, 99.0f}));
    // The emitter particle ends where it was.
    EXPECT_EQ(four->mPos.x, 0.0f);

    CParticle* one = Emitter({"Emit_Per_Turn 1 NONE", "Interpolated_Emission 1"});
    const std::vector<CParticle*> single = Tick(one);
    ASSERT_EQ(single.size(), 1u);
    // A single interpolated child gets no extra age: it is aged by the step alone.
    EXPECT_EQ(single[0]->mLife, 99.0f);
}

TEST_F(EmitterEmission, AFrameTurnedFlatSkipsTheCorrectionForItsMotion)
{
    Emitter({"Emit_Per_Turn 4 NONE", "Interpolated_Emission 1"});
    CValidatedFoR handle;
    SPSBaseVector at(0.0f, 0.0f, 10.0f, 0.0f);
    // The emitter is added through the manager interface with a frame-of-reference handle, so it
    // lives in a frame that the test can move.
    CParticle* p = mPI.AddParticle(mpEmitter, &handle, at, false, false, nullptr);
    ASSERT_NE(p, nullptr);
    handle.SetPos(at);
    SPSBaseVector moved(2.0f, 0.0f, 10.0f, 0.0f);
    handle.SetPos(moved);
    // The frame is moved from x 0 to x 2. The orientation given then has a zero row, so it has no
    // inverse.
    SPSBaseMatrix flat(FTMatrix{1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0});
    handle.SetOrientation(flat);
    p->mVelocity = FTVector(1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Tick(p).size(), 4u);
    // Without an inverse the path starts one velocity back, and the particle
    // ends where it was.
    EXPECT_EQ(p->mPos.x, 0.0f);
    EXPECT_EQ(p->mPos.z, 10.0f);
}

TEST_F(EmitterEmission, TheRateFallsWithDistanceAndIsMeasuredEveryTwentyTicks)
{
    struct Case
    {
        float distance;
        float scale;
    };
    // Each case is the emitter's distance from the camera at the origin and the scale expected at
    // that distance. At 300 or less the scale is 1; 900 gives 0.6; 1500 and beyond give 0.2.
    for (const Case c : {Case{200.0f, 1.0f}, Case{300.0f, 1.0f}, Case{900.0f, 0.6f}, Case{1500.0f, 0.2f},
                         Case{4000.0f, 0.2f}})
    {
        CParticle* p = Emitter({"Emit_Per_Turn 0 NONE"});
        p->mPos = FTVector(0.0f, c.distance, 0.0f, 1.0f);
        Tick(p);
        EXPECT_FLOAT_EQ(p->mScale, c.scale) << c.distance;
        // The render scale is set to the same value as the scale.
        EXPECT_EQ(p->mRenderScale, p->mScale);
    }

    CParticle* p = Emitter({"Emit_Per_Turn 0 NONE"});
    // The first measure comes on the first tick whatever the countdown drew.
    EXPECT_LT(p->miCount, 0);
    EXPECT_GE(p->miCount, -20);
    // Setting the countdown to zero puts the first measure on a known tick, so the 20-tick gap can
    // be counted exactly.
    p->miCount = 0;
    Tick(p);
    EXPECT_EQ(p->mScale, 1.0f);
    p->mPos = FTVector(0.0f, 2000.0f, 0.0f, 1.0f);
    for (int tick = 2; tick <= 20; ++tick)
    {
        Tick(p);
        EXPECT_EQ(p->mScale, 1.0f) << tick;
    }
    // This is the 21st tick since the first measure, the first one at which the 2000-unit distance
    // is measured again.
    Tick(p);
    EXPECT_FLOAT_EQ(p->mScale, 0.2f);
}

TEST_F(EmitterEmission, TransmitLifeScalesTheChildsLifeByTheEmittersRemainder)
{
    CParticle* p = Emitter({"Emit_Per_Turn 1 NONE", "Transmit_Life 1"});
    p->mLife = 50.0f;
    const std::vector<CParticle*> half = Tick(p);
    ASSERT_EQ(half.size(), 1u);
    // A child life of 100 scaled by the emitter's 50 of 100 remaining gives 50. One step of ageing
    // then takes it to 49.
    EXPECT_EQ(half[0]->mLife, 49.0f);

    // A remainder of nothing leaves a hundredth of a step (seen unaged here).
    PARTICLE_MANAGER.mStep = 0.0f;
    // A negative remaining life gives the child the 0.01 floor. With the step set to 0 the value
    // stays unaged.
    p->mLife = -0.5f;
    const std::vector<CParticle*> none = Tick(p);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0]->mLife, 0.01f);
}

TEST_F(EmitterEmission, ChildrenTakeTheEmittersOrientationAndVelocity)
{
    CParticle* p = Emitter({"Emit_Per_Turn 1 NONE", "Initial_Velocity_Y 2 NONE", "Initial_Velocity_Z 0 NONE",
                            "Transmit_Velocity 0.5 NONE"});
    p->mVelocity = FTVector(4.0f, 0.0f, 0.0f, 0.0f);
    // This is the same quarter-turn matrix as in the mover test. The child's m[0][1] of 1 shows it
    // copied the matrix.
    p->mOrientation = FTMatrix{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};
    const std::vector<CParticle*> made = Tick(p);
    ASSERT_EQ(made.size(), 1u);
    CParticle* child = made[0];
    EXPECT_EQ(child->mOrientation.m[0][1], 1.0f);
    // Transmit_Velocity 0.5 times the emitter's x velocity of 4 gives 2.
    EXPECT_EQ(child->mVelocity.x, 2.0f);
    EXPECT_EQ(child->mVelocity.y, 2.0f);
    // Moved one step from the emitter's origin by that velocity.
    EXPECT_EQ(child->mPos.x, 2.0f);
    EXPECT_EQ(child->mpParent, p);
}

// Containers.

class ContainerRender : public EffectTest
{
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        // Containers draw their children only when sorted rendering is on, as the second test
        // checks.
        mPI.mbSortedRendering = true;
        // Loads an emitter (2), a timeline (6) and a frame (12), each with an empty body, to serve
        // as containers.
        ASSERT_TRUE(Load("boxes.par", {{2, "E", {}}, {6, "T", {}}, {12, "F", {}}}));
    }

    CParticle* Child(CParticle* parent, CParticleDescriptor& pd)
    {
        // Makes the child under parent directly through the manager, with no file behind its
        // descriptor.
        return PARTICLE_MANAGER.AddParticle(&pd, 0, parent, nullptr);
    }
};

TEST_F(ContainerRender, ATimelineLeavesMeshesToTheMeshPassOthersAskTheMeshDescriptor)
{
    // Descriptor type 11 is the mesh type. It is paired with an ordinary type-1 descriptor to see
    // which containers pass meshes on.
    CTestParticleDescriptor& mesh = mPI.MakeDescriptor(11);
    CTestParticleDescriptor& other = mPI.MakeDescriptor(1);
    struct Case
    {
        const char* name;
        bool drawsMesh;
    };
    // The timeline leaves its mesh child undrawn, while the emitter and the frame draw it. Every
    // container draws the non-mesh child.
    for (const Case c : {Case{"T", false}, Case{"E", true}, Case{"F", true}})
    {
        mesh.mRendered.clear();
        other.mRendered.clear();
        CParticleDescriptor* container = PARTICLE_SET.GetPD("boxes", c.name);
        ASSERT_NE(container, nullptr);
        CParticle* p = Add(container);
        CParticle* m = Child(p, mesh);
        CParticle* o = Child(p, other);
        container->RenderParticle(p);
        EXPECT_EQ(mesh.mRendered, (c.drawsMesh ? std::vector<CParticle*>{m} : std::vector<CParticle*>{}))
            << c.name;
        EXPECT_EQ(other.mRendered, std::vector<CParticle*>{o}) << c.name;
    }
}

TEST_F(ContainerRender, UnsortedChildrenAreDrawnInTheOrderTheyWereAttached)
{
    CTestParticleDescriptor& pd = mPI.MakeDescriptor(1);
    CParticle* p = Add(PARTICLE_SET.GetPD("boxes", "E"));
    // A new emitter particle does not ask for its children to be sorted.
    ASSERT_EQ(p->mbSortChildren, 0);
    std::vector<CParticle*> attached;
    // The depths are out of order on purpose. Drawing still follows the order of attachment, not
    // depth.
    for (const float z : {5.0f, 50.0f, 20.0f})
    {
        attached.push_back(Child(p, pd));
        attached.back()->mPos.z = z;
    }
    p->mpDescriptor->RenderParticle(p);
    EXPECT_EQ(pd.mRendered, attached);

    // Without sorted rendering a container draws nothing.
    pd.mRendered.clear();
    mPI.mbSortedRendering = false;
    p->mpDescriptor->RenderParticle(p);
    EXPECT_TRUE(pd.mRendered.empty());
}

} // namespace
