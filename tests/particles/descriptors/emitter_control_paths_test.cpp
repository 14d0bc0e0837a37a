/*
 * Checks how an emitter chooses what to make and where to put it: a weighted selector, a ring
 * shape, and a mover. Each test loads a file in which the emitter "E" is written after the
 * descriptors it names. It then steps the emitter particle directly with ProcessParticle and reads
 * the result from its child list. The fixture's fixed random seed makes the selector's counts
 * repeatable from run to run.
 */
#include "particles/descriptors/emitter_descriptor.h"
#include "particles/runtime/particle_list.h"
#include "tests/particles/descriptors/effect_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// An emitter "E" (no velocity of its own) over the other descriptors given,
// its particle at (0, 0, 10).
class EmitterControlPaths : public EffectTest
{
protected:
    CParticle* Emitter(const std::vector<std::string>& emitterBody, std::vector<STestPD> others)
    {
        // These three lines come first so the emitter's own velocity adds nothing to its children.
        // Its life of 100 also outlasts every test's ticks.
        std::vector<std::string> body{"Velocity_Randomness 0 NONE", "Initial_Velocity_Z 0 NONE", "Life 100"};
        body.insert(body.end(), emitterBody.begin(), emitterBody.end());
        others.push_back({2, "E", body});
        // The name has no ".par" here, so the space name passed to Get is the stem directly. The
        // other helpers strip the four-character suffix instead.
        const std::string file = "paths" + std::to_string(miFiles++);
        if (!Load(file + ".par", others))
        {
            ADD_FAILURE() << "effect did not load";
            return nullptr;
        }
        mpEmitter = Get<CPDEmitter>(file.c_str(), "E");
        // The emitter particle is placed at the fixture's default of (0, 0, 10) and has no parent.
        return Add(mpEmitter);
    }

    // The emitter particle's children, in the order they were made.
    static std::vector<CParticle*> Children(CParticle* p)
    {
        // Yields an empty vector when the emitter has made nothing yet and so has no child list.
        std::vector<CParticle*> out;
        if (p->mpChildList != nullptr)
        {
            for (CParticle* child : *p->mpChildList)
            {
                out.push_back(child);
            }
        }
        return out;
    }

    CPDEmitter* mpEmitter = nullptr;
};

TEST_F(EmitterControlPaths, ASelectorSpawneeIsChosenAfreshForEveryChild)
{
    // Pick weights A and B as 3 to 1, so about 30 of the 40 children should be A.
    CParticle* p = Emitter(
        {"Emit_Per_Turn 4 NONE", "Particle_Descriptor Pick"},
        {{1, "A", {"Life 1000"}},
         {1, "B", {"Life 1000"}},
         {4,
          "Pick",
          {"Particle_Descriptor_0 A", "Particle_Descriptor_1 B", "Probability_0 3", "Probability_1 1"}}});
    ASSERT_NE(p, nullptr);
    // 40 children stay below the fullness at which the pool starts refusing.
    for (int tick = 0; tick < 10; ++tick)
    {
        mpEmitter->ProcessParticle(p);
    }
    std::map<std::string, int> made;
    int switches = 0;
    std::string last;
    for (CParticle* child : Children(p))
    {
        const std::string name = child->mpDescriptor->mName;
        ++made[name];
        // Counts the places where a child's kind differs from the one before it. The first child
        // is skipped because last is still empty.
        switches += !last.empty() && name != last ? 1 : 0;
        last = name;
    }
    EXPECT_EQ(made["A"] + made["B"], 40);
    // With weights 3 and 1, A's expected share is 3 / (3 + 1) = 0.75. A margin of 0.15 allows for
    // the small sample.
    EXPECT_NEAR(made["A"] / 40.0, 0.75, 0.15);
    // Picked per child, not per tick: the kind changes within ticks too.
    EXPECT_GT(switches, 10);
}

TEST_F(EmitterControlPaths, ASelectorWithoutWeightsMakesNothing)
{
    // Pick names one descriptor but gives no Probability line.
    CParticle* p = Emitter({"Emit_Per_Turn 4 NONE", "Particle_Descriptor Pick"},
                           {{1, "A", {"Life 1000"}}, {4, "Pick", {"Particle_Descriptor_0 A"}}});
    ASSERT_NE(p, nullptr);
    mpEmitter->ProcessParticle(p);
    EXPECT_TRUE(Children(p).empty());
    // Getting no children here is not an error: nothing is added to the init's error list.
    EXPECT_TRUE(mPI.mErrors.empty());
}

TEST_F(EmitterControlPaths, ARingHandedTheEmittedCountDividesByIt)
{
    // The emitter passes its rate of 3 to the ring, and that rate overrides the ring's own
    // Num_Particles of 10.
    CParticle* p =
        Emitter({"Emit_Per_Turn 3 NONE", "Particle_Descriptor S", "Shape Ring", "Pass_Num_Particles 1"},
                {{1, "S", {"Life 1000"}},
                 {7, "Ring", {"Type 0", "Ring_Axis 1", "Num_Particles 10", "Radius 2 NONE"}}});
    ASSERT_NE(p, nullptr);
    mpEmitter->ProcessParticle(p);
    const std::vector<CParticle*> children = Children(p);
    ASSERT_EQ(children.size(), 3u);
    // Three points 120 degrees apart on a radius-2 circle in the x-z plane. The first is at z -2.
    // The others are at x ±2·sin 120° ≈ ±1.732 and z -2·cos 120° = 1.
    const float expected[3][3] = {{0.0f, 0.0f, -2.0f}, {1.7320508f, 0.0f, 1.0f}, {-1.7320508f, 0.0f, 1.0f}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(children[i]->mPos.x, expected[i][0], 1e-5f) << i;
        EXPECT_NEAR(children[i]->mPos.y, expected[i][1], 1e-5f) << i;
        EXPECT_NEAR(children[i]->mPos.z, expected[i][2], 1e-5f) << i;
    }
}

TEST_F(EmitterControlPaths, AMoverPlacesAndTurnsTheEmitterAndItsChildrenFollow)
{
    CParticle* p = Emitter({"Emit_Per_Turn 1 NONE", "Particle_Descriptor S", "Mover M"},
                           {{1, "S", {"Life 1000"}},
                            {9, "M", {"Pos_Active 1", "Pos_X 5 NONE", "Pos_Y 1 NONE", "Pos_Z -2 NONE"}}});
    ASSERT_NE(p, nullptr);
    // Starts the emitter turned a quarter turn so the test can see the mover reset the turn.
    p->mOrientation = FTMatrix{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};
    mpEmitter->ProcessParticle(p);
    EXPECT_EQ(p->mPos.x, 5.0f);
    EXPECT_EQ(p->mPos.y, 1.0f);
    EXPECT_EQ(p->mPos.z, -2.0f);
    // The default mover puts the rotation back to the identity.
    EXPECT_EQ(p->mOrientation.m[0][0], 1.0f);
    EXPECT_EQ(p->mOrientation.m[0][1], 0.0f);
    const std::vector<CParticle*> children = Children(p);
    ASSERT_EQ(children.size(), 1u);
    // The child is made after the mover has run, so it starts at the mover's position, not at (0,
    // 0, 10).
    EXPECT_EQ(children[0]->mPos.x, 5.0f);
    EXPECT_EQ(children[0]->mPos.y, 1.0f);
    EXPECT_EQ(children[0]->mPos.z, -2.0f);
    // m[1][1] is 0 in the turned matrix and 1 in the identity. This shows the child took the reset
    // orientation.
    EXPECT_EQ(children[0]->mOrientation.m[1][1], 1.0f);
}

} // namespace
