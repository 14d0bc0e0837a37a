/*
 * Checks how an animated number gets its value. A number with no function gives its bare value.
 * Otherwise the result is the value times a curve of one input, chosen by miInput: the argument,
 * the particle's age in cycles, or a channel of the particle's frame. ParticleFunction supplies
 * the curve kinds and the range modes. A function's parameters are numbers themselves, so they can
 * be animated too, even in a circle. The fixture restores the manager's global time after each
 * test because the age tests overwrite it, and the last test pins down the grid and the ends of
 * FRAND.
 */
#include "particles/descriptors/control/function_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/number.h"
#include "particles/runtime/particle.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/particle_test_interface.h"

#include "foundation/maths/random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Values for a function's Clip field. The range test shows that any other value, such as 7, leaves
// x unchanged, as kNoRange does.
constexpr int kClamp = 0;
constexpr int kWrap = 1;
constexpr int kNoRange = 2;

// A number of the given value shaped by function f over input.
CNumber shaped(float value, CPDFunction& f, int input = 0)
{
    CNumber n(value);
    // Only the address of f is stored, so f must outlive every evaluation of the returned number.
    n.mpFunction = &f;
    n.miInput = input;
    return n;
}

// A function y = x (kind 0, A 1, B 1, C 0, D 0) with the given range mode.
struct SIdentity : CPDFunction
{
    explicit SIdentity(int range)
    {
        Param_Function = 0;
        Clip = range;
    }
};

class AnimatedNumber : public ::testing::Test
{
protected:
    // The time is saved here and restored in TearDown, so a test that sets the manager's time does
    // not change the time the next test starts from.
    void SetUp() override { mSavedTime = PARTICLE_MANAGER.mTime; }
    void TearDown() override { PARTICLE_MANAGER.mTime = mSavedTime; }

    float mSavedTime = 0.0f;
};

TEST_F(AnimatedNumber, WithoutAFunctionTheValueIsBare)
{
    CParticle p;
    const CNumber n(2.5f);
    for (float t : {-3.0f, 0.0f, 0.5f, 100.0f})
    {
        // With or without a particle, and at negative or large inputs, the value comes back
        // untouched.
        EXPECT_EQ(n.GetVal(t, nullptr), 2.5f);
        EXPECT_EQ(n.GetVal(t, &p), 2.5f);
    }
}

TEST_F(AnimatedNumber, AClampedLineFollowsTheInputWithinOneAndStopsThere)
{
    // Clamping holds x to [-1, 1] before the value scales it: 0.25 gives 3 * 0.25 = 0.75, while 2
    // and -7 stop at 3 and -3.
    SIdentity f(kClamp);
    const CNumber n = shaped(3.0f, f);
    EXPECT_FLOAT_EQ(n.GetVal(-1.0f, nullptr), -3.0f);
    EXPECT_FLOAT_EQ(n.GetVal(0.25f, nullptr), 0.75f);
    EXPECT_FLOAT_EQ(n.GetVal(1.0f, nullptr), 3.0f);
    EXPECT_FLOAT_EQ(n.GetVal(2.0f, nullptr), 3.0f);
    EXPECT_FLOAT_EQ(n.GetVal(-7.0f, nullptr), -3.0f);
}

TEST_F(AnimatedNumber, RangeModes)
{
    const CNumber one(1.0f);
    const CNumber zero(0.0f);
    struct Case
    {
        float x;
        int range;
        float y;
    };
    // Wrapping moves x by multiples of 2 into the range: 1.5 - 2 = -0.5 and 3.25 - 4 = -0.75. Each
    // end maps to the other, so 1 gives -1 and -1 gives 1.
    const Case cases[] = {
        {1.5f, kWrap, -0.5f},   {-1.5f, kWrap, 0.5f}, {1.0f, kWrap, -1.0f}, {-1.0f, kWrap, 1.0f},
        {3.25f, kWrap, -0.75f}, {0.5f, kWrap, 0.5f},  {1.5f, kClamp, 1.0f}, {-1.5f, kClamp, -1.0f},
        {1.5f, kNoRange, 1.5f}, {-9.0f, 7, -9.0f},
    };
    for (const Case& c : cases)
    {
        // With A and B at 1 and C and D at 0 the curve is y = x, so only the range mode changes
        // the result.
        EXPECT_FLOAT_EQ(ParticleFunction(c.x, one, one, zero, zero, 0, c.range, nullptr), c.y)
            << c.x << " range " << c.range;
    }
}

TEST_F(AnimatedNumber, CurveKinds)
{
    CParticle p;
    p.mRandom = 0.375f;
    const CNumber one(1.0f);
    const CNumber zero(0.0f);
    const CNumber two(2.0f);
    struct Case
    {
        int kind;
        float x;
        CParticle* particle;
        float y;
    };
    // Kind 1 squares (0.25). Kind 5 takes the reciprocal but gives 0 at 0. Kind 8 is the
    // particle's random value, or 1 without a particle. An unknown kind such as 42 leaves x as it
    // is.
    const Case cases[] = {
        {0, 0.5f, nullptr, 0.5f},           {1, 0.5f, nullptr, 0.25f},
        {2, 0.5f, nullptr, std::exp(0.5f)}, {3, 0.5f, nullptr, std::sin(0.5f)},
        {4, 0.5f, nullptr, std::cos(0.5f)}, {5, 0.5f, nullptr, 2.0f},
        {5, 0.0f, nullptr, 0.0f},           {6, 0.5f, nullptr, std::log(0.5f)},
        {8, 0.5f, nullptr, 1.0f},           {8, 0.5f, &p, 0.375f},
        {42, 0.5f, nullptr, 0.5f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(ParticleFunction(c.x, one, one, zero, zero, c.kind, kNoRange, c.particle), c.y)
            << "kind " << c.kind << " at " << c.x;
    }
    // y = A * kind(B * x + C) + D.
    EXPECT_FLOAT_EQ(ParticleFunction(1.0f, two, two, one, one, 1, kNoRange, nullptr), 19.0f);

    // Kind 7 draws a random value. The fixed seed makes the 1000 draws repeat from run to run, and
    // every draw must lie in [-1, 1).
    FxSRand(3);
    for (int i = 0; i < 1000; ++i)
    {
        const float y = ParticleFunction(0.5f, one, one, zero, zero, 7, kNoRange, nullptr);
        ASSERT_GE(y, -1.0f);
        ASSERT_LT(y, 1.0f);
    }
}

TEST_F(AnimatedNumber, TheParametersOfAFunctionAreAnimatedToo)
{
    // A = x itself, so y = x * x.
    SIdentity inner(kNoRange);
    SIdentity outer(kNoRange);
    outer.Param_A = shaped(1.0f, inner);
    const CNumber n = shaped(1.0f, outer);
    // A evaluates to 0.5 at x 0.5, so y = 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(n.GetVal(0.5f, nullptr), 0.25f);
}

TEST_F(AnimatedNumber, AgeInCycles)
{
    SIdentity f(kNoRange);
    CParticle p;
    p.mBirthTime = 5.0f;
    p.mRandom = 0.25f;
    PARTICLE_MANAGER.mTime = 30.0f;

    // Input 1 is the particle's age in cycles. Born at 5 and now 30, the particle is 25 old; over
    // a period of 10 that is 2.5 cycles, and the 0.5 left over is the input whatever the argument
    // 0.9 is.
    CNumber n = shaped(1.0f, f, 1);
    n.mPeriod = 10.0f;
    EXPECT_FLOAT_EQ(n.GetVal(0.9f, &p), 0.5f);
    n.mbRandomPhase = 1;
    // With a random phase, the particle's random value of 0.25 moves the result from 0.5 to 0.25.
    EXPECT_FLOAT_EQ(n.GetVal(0.9f, &p), 0.25f);
    n.mPeriod = 0.0f;
    // A period of 0 gives exactly 0.
    EXPECT_EQ(n.GetVal(0.9f, &p), 0.0f);

    // Without a particle the age counts from time 0 and nothing shifts it.
    n.mPeriod = 10.0f;
    PARTICLE_MANAGER.mTime = 25.0f;
    EXPECT_FLOAT_EQ(n.GetVal(0.9f, nullptr), 0.5f);
}

TEST_F(AnimatedNumber, AChannelOfTheParticlesFrame)
{
    CTestParticleInterface pi;
    SIdentity f(kNoRange);
    // Input 2 reads channel miChannel of the particle's frame. With no particle, or with a
    // particle that has no frame, the function is skipped and the bare value 2 comes back, not 2 *
    // 0.5.
    CNumber n = shaped(2.0f, f, 2);
    n.miChannel = 3;
    CParticle p;
    EXPECT_EQ(n.GetVal(0.5f, &p), 2.0f);
    EXPECT_EQ(n.GetVal(0.5f, nullptr), 2.0f);

    auto* frame = new CParticleFoR;
    ASSERT_NE(frame, nullptr);
    frame->mChannels[3] = 0.25f;
    p.mpFoR = frame;
    // Channel 3 holds 0.25, so the result is 2 * 0.25 = 0.5 whatever the argument is.
    EXPECT_FLOAT_EQ(n.GetVal(0.9f, &p), 0.5f);
    // Channels -1, 100 and 1000 give the bare value, and so does the unknown input 3 below.
    for (int channel : {-1, 100, 1000})
    {
        n.miChannel = channel;
        EXPECT_EQ(n.GetVal(0.9f, &p), 2.0f) << channel;
    }
    n.miInput = 3;
    EXPECT_EQ(n.GetVal(0.9f, &p), 2.0f);
    delete frame;
}

TEST_F(AnimatedNumber, OnlyAFunctionDescriptorShapesANumber)
{
    CTestParticleDescriptor sprite(1);
    CNumber n(4.0f);
    // A descriptor that is not a function is ignored, and the value comes back bare.
    n.mpFunction = &sprite;
    EXPECT_EQ(n.GetVal(0.5f, nullptr), 4.0f);
}

TEST_F(AnimatedNumber, FunctionsReferringToEachOtherInACircleStillEvaluate)
{
    SIdentity f(kNoRange);
    // Each parameter refers back to f itself. The test only asks that evaluation ends with a
    // finite result.
    f.Param_A = shaped(1.0f, f);
    f.Param_B = shaped(1.0f, f);
    f.Param_C = shaped(0.0f, f);
    f.Param_D = shaped(0.0f, f);
    const CNumber n = shaped(1.0f, f);
    EXPECT_TRUE(std::isfinite(n.GetVal(0.5f, nullptr)));
}

TEST(ParticleRandom, FrandCoversMinusXToJustBelowX)
{
    FxSRand(9);
    for (int i = 0; i < 5000; ++i)
    {
        // Every value lies in [-x, x) on a grid of 1/8192, so r * 8192 is always a whole number.
        const float r = FRAND(1.0f);
        ASSERT_GE(r, -1.0f);
        ASSERT_LT(r, 1.0f);
        ASSERT_EQ(r * 8192.0f, std::floor(r * 8192.0f));
    }
    unsigned int seed = 0;
    // Finds the first seed whose first draw has its low 14 bits at 0. Re-seeding with that seed
    // replays the same draw, and FRAND then gives exactly -x for both 1 and 3.
    do
    {
        FxSRand(++seed);
    } while ((FxRand() & 0x3FFF) != 0);
    FxSRand(seed);
    EXPECT_EQ(FRAND(1.0f), -1.0f);
    FxSRand(seed);
    EXPECT_EQ(FRAND(3.0f), -3.0f);
}

} // namespace
