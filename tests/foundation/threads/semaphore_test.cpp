/*
 * Checks the counting semaphore, built with a maximum count first and a starting count second.
 * Wait blocks at zero until a release, and releases past the maximum are dropped, even when two
 * threads race to release. Producers and consumers that sleep on it hand over every unit. Each
 * test ends with a probe wait that must block until one more release, which shows the count is
 * back at zero.
 */
#include "foundation/threads/semaphore.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/blocking_probe.h"
#include "tests/support/threaded_tests.h"

namespace
{

ENGINE_TEST_SUITE_STARTS_THREADS(FxSemaphoreTest);
TEST(FxSemaphoreTest, WaitBlocksAtZeroUntilARelease)
{
    // Maximum 1, starting at 0, so the first wait has nothing to take.
    cFxSemaphore semaphore(1, 0);
    cBlockingProbe waiter([&] { semaphore.wait(); });
    EXPECT_TRUE(waiter.staysBlocked());
    semaphore.release();
    EXPECT_TRUE(waiter.finishes());
}

TEST(FxSemaphoreTest, ReleaseAtTheMaximumKeepsTheCount)
{
    // Starting at its maximum of 2, the count has no room for the two releases that follow.
    cFxSemaphore semaphore(2, 2);
    semaphore.release(); // surplus: ignored
    semaphore.release();
    semaphore.wait();
    semaphore.wait();
    // Had a surplus release counted, this wait would pass.
    cBlockingProbe third([&] { semaphore.wait(); });
    EXPECT_TRUE(third.staysBlocked());
    semaphore.release();
    EXPECT_TRUE(third.finishes());
}

TEST(FxSemaphoreTest, ConcurrentReleasesNeverPassTheMaximum)
{
    // Two threads release 1000 times each against a maximum of 3; only three units may remain, so
    // three waits pass and the fourth blocks.
    cFxSemaphore semaphore(3, 0);
    {
        cBlockingProbe a(
            [&]
            {
                for (int i = 0; i < 1000; ++i)
                    semaphore.release();
            });
        cBlockingProbe b(
            [&]
            {
                for (int i = 0; i < 1000; ++i)
                    semaphore.release();
            });
        EXPECT_TRUE(a.finishes());
        EXPECT_TRUE(b.finishes());
    }
    for (int i = 0; i < 3; ++i)
    {
        semaphore.wait();
    }
    cBlockingProbe fourth([&] { semaphore.wait(); });
    EXPECT_TRUE(fourth.staysBlocked());
    semaphore.release();
    EXPECT_TRUE(fourth.finishes());
}

// Consumers that often find the count at 0 and sleep, producers that wake
// them: every unit given is taken, so no wake-up is lost.
TEST(FxSemaphoreTest, ProducersAndSleepingConsumersHandOverEveryUnit)
{
    constexpr int kPairs = 3;
    constexpr int kUnits = 5000;
    // The maximum equals all 3 × 5000 = 15000 releases, so none is dropped at the ceiling and the
    // consumers' 15000 waits must all be met.
    cFxSemaphore semaphore(kPairs * kUnits, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kPairs; ++i)
    {
        threads.emplace_back(
            [&]
            {
                for (int n = 0; n < kUnits; ++n)
                    semaphore.wait();
            });
        threads.emplace_back(
            [&]
            {
                for (int n = 0; n < kUnits; ++n)
                    semaphore.release();
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    cBlockingProbe extra([&] { semaphore.wait(); });
    EXPECT_TRUE(extra.staysBlocked());
    semaphore.release();
    EXPECT_TRUE(extra.finishes());
}

} // namespace
