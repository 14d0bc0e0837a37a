/*
 * Tests the fast generator: its exact draws from known seeds, the 32-bit wrap of its state, the
 * range of its integer and float draws, and the stop it raises when the bound is not positive.
 * Each test builds its own generator and writes mSeed directly, so no test depends on draws made
 * by another.
 */
#include "foundation/maths/fast_random_number_generator.h"

#include "foundation/debug/debug_stream.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

TEST(FastRandomNumberGenerator, FreshGeneratorFirstStep)
{
    cFxFastRandomNumberGenerator g;
    EXPECT_EQ(g.mSeed, 0u);
    // With bound 32768 the result is the raw draw, 38 for the first step from state 0.
    EXPECT_EQ(g.nextInt32(32768), 38); // r itself
    EXPECT_EQ(g.mSeed, 2531011u);

    cFxFastRandomNumberGenerator h;
    // A second fresh generator makes the same first draw, and 38 modulo 10 is 8.
    EXPECT_EQ(h.nextInt32(10), 8);
}

TEST(FastRandomNumberGenerator, SequencesFromKnownSeeds)
{
    struct Case
    {
        std::uint32_t seed;
        int values[4];
    };
    const Case cases[] = {
        {0u, {38, 7719, 21238, 2437}},
        {1u, {41, 18467, 6334, 26500}},
    };
    for (const Case& c : cases)
    {
        cFxFastRandomNumberGenerator g;
        g.mSeed = c.seed;
        for (int expected : c.values)
        {
            EXPECT_EQ(g.nextInt32(32768), expected) << "seed " << c.seed;
        }
    }
}

TEST(FastRandomNumberGenerator, StateWrapsModulo2To32)
{
    cFxFastRandomNumberGenerator g;
    g.mSeed = 0xFFFFFFFFu;
    g.nextInt32(2);
    // The product is formed in 64 bits and then cut to 32, which gives the value the state must
    // hold after it wraps.
    EXPECT_EQ(g.mSeed, static_cast<std::uint32_t>(0xFFFFFFFFull * 214013ull + 2531011ull));
}

TEST(FastRandomNumberGenerator, NextInt32StaysBelowTheBound)
{
    for (int n : {1, 2, 7, 100, 32768, 1 << 30})
    {
        cFxFastRandomNumberGenerator g;
        for (int i = 0; i < 2000; ++i)
        {
            const int v = g.nextInt32(n);
            // ASSERT ends the loop at the first bad value instead of reporting up to 2000
            // failures.
            ASSERT_GE(v, 0) << "n = " << n;
            ASSERT_LT(v, n) << "n = " << n;
        }
    }
}

TEST(FastRandomNumberGenerator, NextFloat32CoversZeroToScaleInclusive)
{
    // Seeds whose next step yields r = 32767 and r = 0.
    constexpr std::uint32_t kSeedGivingMax = 0xF01BF641u;
    constexpr std::uint32_t kSeedGivingZero = 0xA170F641u;
    for (float scale : {1.0f, 10.0f, 3.7f, -2.0f})
    {
        cFxFastRandomNumberGenerator g;
        g.mSeed = kSeedGivingMax;
        // Exact equality: the largest draw must map to scale itself, for a negative scale too.
        EXPECT_EQ(g.nextFloat32(scale), scale);
        g.mSeed = kSeedGivingZero;
        EXPECT_EQ(g.nextFloat32(scale), 0.0f * scale);
    }

    cFxFastRandomNumberGenerator fresh;
    // A fresh generator's first draw is 38, as FreshGeneratorFirstStep shows, so the float is 38
    // times the factor written out here.
    EXPECT_EQ(fresh.nextFloat32(1.0f), 38.0f * 3.0518509447574615e-05f);
}

void printStopText()
{
    // The stop text goes to standard error so that EXPECT_EXIT can match it against the expected
    // pattern.
    std::fputs(cDebugStream::mStopBuf, stderr);
}

TEST(FastRandomNumberGeneratorDeathTest, NonPositiveBoundStops)
{
    for (int n : {0, -3})
    {
        cFxFastRandomNumberGenerator g;
        // The callback is set inside the death statement, so only the child process that stops is
        // changed. The child must exit with code 255 and print the failed condition followed by
        // the source file.
        EXPECT_EXIT(
            {
                cDebugStream::mTidyupCallback = printStopText;
                g.nextInt32(n);
            },
            testing::ExitedWithCode(255), "ERROR: n > 0\nFILE: fast_random_number_generator.cpp")
            << "n = " << n;
    }
}

} // namespace
