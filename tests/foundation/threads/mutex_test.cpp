#include "foundation/threads/mutex.h"

#include <gtest/gtest.h>

#include "tests/support/blocking_probe.h"

namespace
{

TEST(FxMutexTest, OwnerMayLockAgainAndOthersWaitForTheLastRelease)
{
    cFxMutex mutex;
    mutex.wait();
    mutex.wait();
    cBlockingProbe other(
        [&]
        {
            mutex.wait();
            mutex.release();
        });
    EXPECT_TRUE(other.staysBlocked());
    mutex.release();
    EXPECT_TRUE(other.staysBlocked());
    mutex.release();
    EXPECT_TRUE(other.finishes());
}

} // namespace
