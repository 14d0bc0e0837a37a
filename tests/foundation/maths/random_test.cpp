/*
 * Tests the shared generator behind FxSRand and FxRand: the fixed sequence from seed 1, the range
 * of the values, and one state step per draw when threads draw at once.
 */
#include "foundation/maths/random.h"
#include "tests/support/threaded_tests.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

TEST(Random, SeedOneStartsTheProgramSequence)
{
    FxSRand(1);
    // These are the same values that the fast generator produces from seed 1 in its own test.
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected)
    {
        EXPECT_EQ(FxRand(), value);
    }
    // Reseeding restarts the sequence from its start.
    FxSRand(1);
    EXPECT_EQ(FxRand(), 41);
}

TEST(Random, ValuesStayInFifteenBits)
{
    FxSRand(12345);
    int lowest = kFxRandMax;
    int highest = 0;
    // Over 200000 draws both ends of the range are expected to appear, which shows the full 15
    // bits are reached.
    for (int i = 0; i < 200000; ++i)
    {
        const int value = FxRand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, kFxRandMax);
        lowest = value < lowest ? value : lowest;
        highest = value > highest ? value : highest;
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, kFxRandMax);
}

// Threads drawing at once advance the one state exactly once per draw: the
// state after all draws is the one a single thread reaches with as many draws.
ENGINE_TEST_STARTS_THREADS(Random, ConcurrentDrawsAdvanceTheStateOncePerDraw);
TEST(Random, ConcurrentDrawsAdvanceTheStateOncePerDraw)
{
    constexpr int kThreads = 4;
    constexpr int kDraws = 10000;
    FxSRand(7);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            []
            {
                for (int i = 0; i < kDraws; ++i)
                {
                    FxRand();
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    // This is the value that follows all 40000 threaded draws.
    const int afterThreads = FxRand();

    FxSRand(7);
    for (int i = 0; i < kThreads * kDraws; ++i)
    {
        FxRand();
    }
    // A lost or doubled state update in any thread would shift the sequence, and the two values
    // would then differ.
    EXPECT_EQ(FxRand(), afterThreads);
}

} // namespace
