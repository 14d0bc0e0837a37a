#include "foundation/threads/semaphore.h"

#include <gtest/gtest.h>

#include "tests/support/blocking_probe.h"

namespace
{

TEST(FxSemaphoreTest, WaitBlocksAtZeroUntilARelease)
{
    cFxSemaphore semaphore(1, 0);
    cBlockingProbe waiter([&] { semaphore.wait(); });
    EXPECT_TRUE(waiter.staysBlocked());
    semaphore.release();
    EXPECT_TRUE(waiter.finishes());
}

TEST(FxSemaphoreTest, ReleaseAtTheMaximumKeepsTheCount)
{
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

} // namespace
