/*
 * Checks the host's OS mutex and semaphore. The mutex lets its owner lock it again and holds other
 * threads out until every nested lock is undone. The semaphore's wait and signal return the count
 * from before the change. Each blocking case runs its body on a cBlockingProbe thread, which
 * reports whether the body stays blocked or finishes, and the threaded-test macros mark the tests
 * that start threads.
 */
#include <gtest/gtest.h>

#include "platform/os/os.h"
#include "tests/support/blocking_probe.h"
#include "tests/support/threaded_tests.h"

namespace
{

ENGINE_TEST_SUITE_STARTS_THREADS(OSMutexTest);
TEST(OSMutexTest, RecursiveForItsOwnerExclusiveForOthers)
{
    OSMutex mutex;
    OSInitMutex(&mutex);
    OSLockMutex(&mutex);
    OSLockMutex(&mutex);
    cBlockingProbe other(
        [&]
        {
            OSLockMutex(&mutex);
            OSUnlockMutex(&mutex);
        });
    EXPECT_TRUE(other.staysBlocked());
    OSUnlockMutex(&mutex);
    // One unlock still leaves a nested lock held, so the other thread stays blocked.
    EXPECT_TRUE(other.staysBlocked());
    OSUnlockMutex(&mutex);
    EXPECT_TRUE(other.finishes());
}

TEST(OSSemaphoreTest, CountsAndReturnsThePreviousCount)
{
    OSSemaphore semaphore;
    OSInitSemaphore(&semaphore, 2);
    EXPECT_EQ(OSGetSemaphoreCount(&semaphore), 2);
    // Each wait returns the count from before the decrement: 2, then 1.
    EXPECT_EQ(OSWaitSemaphore(&semaphore), 2);
    EXPECT_EQ(OSWaitSemaphore(&semaphore), 1);
    EXPECT_EQ(OSGetSemaphoreCount(&semaphore), 0);
    EXPECT_EQ(OSSignalSemaphore(&semaphore), 0);
    EXPECT_EQ(OSGetSemaphoreCount(&semaphore), 1);
}

ENGINE_TEST_STARTS_THREADS(OSSemaphoreTest, WaitAtZeroBlocksUntilSignalled);
TEST(OSSemaphoreTest, WaitAtZeroBlocksUntilSignalled)
{
    OSSemaphore semaphore;
    OSInitSemaphore(&semaphore, 0);
    cBlockingProbe waiter([&] { OSWaitSemaphore(&semaphore); });
    EXPECT_TRUE(waiter.staysBlocked());
    OSSignalSemaphore(&semaphore);
    EXPECT_TRUE(waiter.finishes());
    // The waiter used up the single signal, so the count goes back to 0.
    EXPECT_EQ(OSGetSemaphoreCount(&semaphore), 0);
}

} // namespace
