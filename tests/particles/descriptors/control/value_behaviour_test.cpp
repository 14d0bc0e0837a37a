/*
 * Checks how the control descriptors change a particle. It covers the modifier's lift of the
 * vertical velocity, the mover's damping, gravity, position and orientation fields loaded from
 * small bodies, and the command descriptor's single send and death report through a recording
 * interface. Each case sets PARTICLE_MANAGER.mStep before the call, because the expected values
 * are worked out for that step. Mover bodies are loaded into files of their own through
 * Mover::Make. The Command fixture installs CCommandInterface in SetUp, so every send, orientation
 * and death lands in its vectors.
 */
#include "particles/descriptors/control/command_descriptor.h"
#include "particles/descriptors/control/modifier_descriptor.h"
#include "particles/descriptors/control/mover_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "tests/particles/descriptors/effect_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace
{

// Used for the heights and for the frame's quarter-turn rotation below.
constexpr float kPi = std::numbers::pi_v<float>;

using ValueBehaviour = EffectTest;

TEST_F(ValueBehaviour, AModifierLiftsByHeightAndStep)
{
    // mGain is the expected change in the y velocity. The rows show it grows with the step: 0.013
    // doubles to 0.026 when the step goes from 1 to 2, and -0.007 halves to -0.0035 when it goes
    // from 1 to 0.5. The height alone decides its sign.
    struct SCase
    {
        float mHeight;
        float mStep;
        float mGain;
    };
    const SCase cases[] = {
        {0.0f, 1.0f, 0.013f},
        {0.0f, 2.0f, 0.026f},
        {kPi / 10.0f, 1.0f, -0.007f},
        {kPi / 10.0f, 0.5f, -0.0035f},
    };
    CPDModifier modifier;
    for (const SCase& c : cases)
    {
        // The lift depends on the global step, so it is set before each fresh particle is made.
        PARTICLE_MANAGER.mStep = c.mStep;
        CParticle p;
        p.mPos = FTVector(3.0f, c.mHeight, 4.0f, 1.0f);
        p.mVelocity = FTVector(1.0f, 0.5f, 2.0f, 0.0f);
        modifier.ApplyToParticle(&p);
        EXPECT_NEAR(p.mVelocity.y, 0.5f + c.mGain, 1e-6f) << c.mHeight << " " << c.mStep;
        // Only y may change: x, z and the position itself are checked to stay exactly as set.
        EXPECT_EQ(p.mVelocity.x, 1.0f);
        EXPECT_EQ(p.mVelocity.z, 2.0f);
        EXPECT_EQ(p.mPos.y, c.mHeight);
    }
}

// The modifier is called with the mover's two-argument form and the mover with the modifier's
// one-argument form. Both calls must leave the velocity and the orientation as set.
TEST_F(ValueBehaviour, AModifierAndAMoverEachIgnoreTheOthersCall)
{
    CPDModifier modifier;
    CPDMover mover;
    CParticle p;
    p.mVelocity = FTVector(1.0f, 2.0f, 3.0f, 0.0f);
    // A non-identity orientation, so a mover that reset it to the identity would be caught.
    p.mOrientation = FTMatrix{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    modifier.ApplyToParticle(&p, 1.0f);
    mover.ApplyToParticle(&p);
    EXPECT_EQ(p.mVelocity.y, 2.0f);
    EXPECT_EQ(p.mOrientation.m[0][2], -1.0f);
}

class Mover : public EffectTest
{
protected:
    // Each call loads a new file, named with the miFiles counter, so earlier movers stay valid.
    // The "Noise" descriptor is loaded alongside so bodies can name it as a function. On a failed
    // load it records a test failure and returns nullptr, which the callers stop on.
    CPDMover* Make(const std::vector<std::string>& body)
    {
        const std::string file = "mover" + std::to_string(miFiles++);
        std::vector<STestPD> pds{{9, "M", body}, {10, "Noise", {"Param_Function 7", "Clip 2"}}};
        if (!Load(file + ".par", pds))
        {
            ADD_FAILURE() << "mover did not load";
            return nullptr;
        }
        return Get<CPDMover>(file.c_str(), "M");
    }
};

TEST_F(Mover, GravityAndDampingScaleWithTheStep)
{
    struct SCase
    {
        const char* mDamp;
        const char* mGravity;
        float mStep;
        FTVector mVelocity;
    };
    // mVelocity is the expected result from a start of (2, -4, 6). The damping-only rows fit a
    // factor of 1 - (1 - damp) × step: damp 0 at step 2 gives -1, which negates. With gravity 2
    // and damp 0.5 the y value is (-4 - 0.5) × 0.5 = -2.25.
    const SCase cases[] = {
        {"1", "0", 1.0f, FTVector(2.0f, -4.0f, 6.0f, 0.0f)},
        {"0", "0", 1.0f, FTVector(0.0f, 0.0f, 0.0f, 0.0f)},
        {"0", "0", 2.0f, FTVector(-2.0f, 4.0f, -6.0f, 0.0f)},
        {"0.5", "0", 1.0f, FTVector(1.0f, -2.0f, 3.0f, 0.0f)},
        // A quarter of the gravity per step, taken before the damping.
        {"1", "2", 1.0f, FTVector(2.0f, -4.5f, 6.0f, 0.0f)},
        {"0.5", "2", 1.0f, FTVector(1.0f, -2.25f, 3.0f, 0.0f)},
    };
    for (const SCase& c : cases)
    {
        // Each case gets its own loaded mover, because damping and gravity come from the body and
        // not from the test.
        CPDMover* m = Make({std::string("MoverVelocityDamp ") + c.mDamp + " NONE",
                            std::string("GravityPC ") + c.mGravity + " NONE"});
        ASSERT_NE(m, nullptr);
        PARTICLE_MANAGER.mStep = c.mStep;
        CParticle p;
        p.mVelocity = FTVector(2.0f, -4.0f, 6.0f, 0.0f);
        m->ApplyToParticle(&p, 0.0f);
        EXPECT_FLOAT_EQ(p.mVelocity.x, c.mVelocity.x) << c.mDamp << " " << c.mGravity << " " << c.mStep;
        EXPECT_FLOAT_EQ(p.mVelocity.y, c.mVelocity.y) << c.mDamp << " " << c.mGravity << " " << c.mStep;
        EXPECT_FLOAT_EQ(p.mVelocity.z, c.mVelocity.z) << c.mDamp << " " << c.mGravity << " " << c.mStep;
    }
}

TEST_F(Mover, PosActiveSetsThePositionEvaluatingZThenYThenX)
{
    CPDMover* m = Make({"Pos_Active 1", "Pos_X 1 Noise", "Pos_Y 1 Noise", "Pos_Z 1 Noise"});
    ASSERT_NE(m, nullptr);
    // Reseeding with 7 before and after drawing the three values makes the mover's own three draws
    // repeat them. The assertions then show the order: the first draw goes to z, the second to y,
    // the third to x.
    FxSRand(7);
    const float first = FRAND(1.0f);
    const float second = FRAND(1.0f);
    const float third = FRAND(1.0f);
    FxSRand(7);
    CParticle p;
    p.mPos = FTVector(9.0f, 9.0f, 9.0f, 0.25f);
    m->ApplyToParticle(&p, 0.0f);
    EXPECT_EQ(p.mPos.z, first);
    EXPECT_EQ(p.mPos.y, second);
    EXPECT_EQ(p.mPos.x, third);
    // Only x, y and z are replaced; w keeps the 0.25 it had.
    EXPECT_EQ(p.mPos.w, 0.25f);

    // Without Pos_Active, a Pos_X line leaves the position alone, so x keeps the third draw and
    // not 5.
    CPDMover* still = Make({"Pos_X 5 NONE"});
    ASSERT_NE(still, nullptr);
    still->ApplyToParticle(&p, 0.0f);
    EXPECT_EQ(p.mPos.x, third);
}

TEST_F(Mover, TheOrientationIsReplacedComposedOrLeft)
{
    // A quarter turn that is not the identity, so "left" and "replaced" results can be told apart.
    const FTMatrix start{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};
    struct SCase
    {
        std::vector<std::string> mBody;
        FTMatrix mExpected;
    };
    const SCase cases[] = {
        // The defaults put back the identity each time.
        {{}, FTMatrix::Identity},
        {{"Yaw_Num 1.5707964 NONE"}, FTMatrix{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0}},
        // start x the quarter turn of yaw.
        {{"Yaw_Num 1.5707964 NONE", "Orientation_Add 1"}, FTMatrix{0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0}},
        {{"Yaw_Num 1.5707964 NONE", "Orientation_Active 0"}, start},
    };
    for (const SCase& c : cases)
    {
        CPDMover* m = Make(c.mBody);
        ASSERT_NE(m, nullptr);
        CParticle p;
        p.mOrientation = start;
        m->ApplyToParticle(&p, 0.0f);
        // Only the 3×3 rotation part is compared, within 1e-6 for the rounded yaw.
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
            {
                EXPECT_NEAR(p.mOrientation.m[i][j], c.mExpected.m[i][j], 1e-6f)
                    << testing::PrintToString(c.mBody) << " row " << i;
            }
        }
    }
}

// The game's side of commands, recorded: each send as "name x y z" or
// "#token x y z", each death report as its handle.
class CCommandInterface : public CTestParticleInterface
{
public:
    // A command sent by name is recorded as its text.
    int HandleCommand(const char* command, const SPSBaseVector& pos,
                      const SPSBaseMatrix& orientation) override
    {
        return Sent(command, pos, orientation);
    }
    // A command sent by token is recorded as "#" and the token, e.g. token 7 at (1, 2, 3) gives
    // "#7 1 2 3".
    int HandleCommand(int token, const SPSBaseVector& pos, const SPSBaseMatrix& orientation) override
    {
        return Sent("#" + std::to_string(token), pos, orientation);
    }
    void CommandDeath(int handle) override { mDeaths.push_back(handle); }

    // Positions are rounded to the nearest integer, so (9.8, 2.2, 0.6) would read "10 2 1". The
    // value returned is the handle the descriptor later reports on death.
    int Sent(const std::string& what, const SPSBaseVector& pos, const SPSBaseMatrix& orientation)
    {
        mSent.push_back(what + " " + std::to_string(std::lround(pos.x)) + " " +
                        std::to_string(std::lround(pos.y)) + " " + std::to_string(std::lround(pos.z)));
        mOrientations.push_back(orientation);
        return miHandle;
    }

    // Handle returned for every send; tests set it per case, including 0.
    int miHandle = 0;
    std::vector<std::string> mSent;
    std::vector<SPSBaseMatrix> mOrientations;
    std::vector<int> mDeaths;
};

class Command : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const SPSInit init = TestParticleInit(1, 8);
        ASSERT_TRUE(mPI.Init(&init));
        // Bounded copy into the fixed-size name field; every command test sends "spark_burst"
        // unless a token is set.
        std::snprintf(mCommand.Command, sizeof mCommand.Command, "%s", "spark_burst");
        // The step and tick are set once here, and Process is then called with the same step of 1.
        PARTICLE_MANAGER.mStep = 1.0f;
        PARTICLE_MANAGER.mbTick = 1;
    }

    // Declared first: the interface's shut-down still finds it.
    CPDCommand mCommand;
    CCommandInterface mPI;
};

TEST_F(Command, AParticleSendsOnceAndReportsItsDeathOnce)
{
    struct SCase
    {
        int miToken;
        int miHandle;
        const char* mSent;
    };
    // A token of -1 sends by name and any other token sends "#token". Whatever handle the send
    // returned is the one reported on death, including 0.
    const SCase cases[] = {
        {-1, 0, "spark_burst 1 2 3"},
        {-1, 42, "spark_burst 1 2 3"},
        {7, 5, "#7 1 2 3"},
    };
    for (const SCase& c : cases)
    {
        // The recorders are cleared so each case checks only its own send and death.
        mPI.mSent.clear();
        mPI.mDeaths.clear();
        mPI.miHandle = c.miHandle;
        mCommand.miCommandToken = c.miToken;
        CParticle* p = PARTICLE_MANAGER.AddParticle(&mCommand, 0, nullptr, nullptr);
        ASSERT_NE(p, nullptr);
        p->mPos = FTVector(1.0f, 2.0f, 3.0f, 1.0f);
        p->mLife = 3.0f;
        // Alive for three steps, marked dead on the fourth and removed.
        for (int frame = 0; frame < 6; ++frame)
        {
            PARTICLE_MANAGER.Process(1.0f, 1);
        }
        // Six frames but exactly one send, so the command is not repeated while the particle
        // lives.
        EXPECT_EQ(mPI.mSent, std::vector<std::string>{c.mSent}) << c.miToken;
        EXPECT_EQ(mPI.mDeaths, std::vector<int>{c.miHandle}) << c.miToken;
        // The dead particle must be gone from the manager before the next case adds its own.
        EXPECT_EQ(PARTICLE_MANAGER.CountParticles(-1), 0);
    }
}

TEST_F(Command, AFramedParticleSendsItsWorldPlacement)
{
    auto* frame = new CParticleFoR;
    ASSERT_NE(frame, nullptr);
    // The frame sits 10 units along x and is turned a quarter turn. The particle at (1, 2, 0)
    // inside it is expected at world (10, 2, 1).
    frame->mPos = FTVector(10.0f, 0.0f, 0.0f, 1.0f);
    frame->mOrientation.MakeRotationF(kPi / 2.0f, 0.0f, 0.0f);
    CParticle p;
    p.mpFoR = frame;
    p.mPos = FTVector(1.0f, 2.0f, 0.0f, 1.0f);
    p.mOrientation = FTMatrix{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};
    mCommand.InitParticle(&p);
    // Both calls return false. The second must not send again, and no death is reported since the
    // particle is never removed.
    EXPECT_FALSE(mCommand.ProcessParticle(&p));
    EXPECT_FALSE(mCommand.ProcessParticle(&p));
    EXPECT_EQ(mPI.mSent, std::vector<std::string>{"spark_burst 10 2 1"});
    ASSERT_EQ(mPI.mOrientations.size(), 1u);
    // The particle's orientation times the frame's.
    const FTMatrix expected{0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_NEAR(mPI.mOrientations[0].m[i][j], expected.m[i][j], 1e-6f) << "row " << i;
        }
    }
    EXPECT_TRUE(mPI.mDeaths.empty());
    // Cleared before the frame is freed, so p holds no pointer to freed memory when it leaves
    // scope.
    p.mpFoR = nullptr;
    delete frame;
}

} // namespace
