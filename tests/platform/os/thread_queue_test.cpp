// Sleeping on a thread queue and being woken, under the interrupt lock.

#include "platform/os/thread_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/os/os.h"
#include "tests/support/blocking_probe.h"
#include "tests/support/threaded_tests.h"

namespace
{

ENGINE_TEST_SUITE_STARTS_THREADS(ThreadQueueTest);
TEST(ThreadQueueTest, ASleeperWakesOnlyWhenWoken)
{
    OSThreadQueue queue;
    OSInitThreadQueue(&queue);
    cBlockingProbe sleeper([&] { OSSleepThread(&queue); });
    EXPECT_TRUE(sleeper.staysBlocked());
    OSWakeupThread(&queue);
    EXPECT_TRUE(sleeper.finishes());
}

// The console's pattern: test a condition with interrupts disabled, sleep,
// and be woken by a callback that changes it under the same lock. The sleeper
// gives the lock up while asleep and holds it again when it returns.
TEST(ThreadQueueTest, SleepingWithInterruptsDisabledGivesTheLockUpAndTakesItBack)
{
    OSThreadQueue queue;
    OSInitThreadQueue(&queue);
    std::atomic<bool> ready{false};
    std::atomic<bool> heldAfterWaking{false};
    cBlockingProbe sleeper(
        [&]
        {
            const int level = OSDisableInterrupts();
            while (!ready.load())
                OSSleepThread(&queue);
            // Disabling again inside reports "already disabled by this thread".
            heldAfterWaking = OSDisableInterrupts() == 0;
            OSRestoreInterrupts(level);
        });
    EXPECT_TRUE(sleeper.staysBlocked());
    const int level = OSDisableInterrupts(); // would block if the sleeper kept the lock
    ready = true;
    OSWakeupThread(&queue);
    OSRestoreInterrupts(level);
    EXPECT_TRUE(sleeper.finishes());
    EXPECT_TRUE(heldAfterWaking);
}

TEST(ThreadQueueTest, OneWakeUpWakesEverySleeper)
{
    OSThreadQueue queue;
    OSInitThreadQueue(&queue);
    cBlockingProbe first([&] { OSSleepThread(&queue); });
    cBlockingProbe second([&] { OSSleepThread(&queue); });
    EXPECT_TRUE(first.staysBlocked());
    EXPECT_TRUE(second.staysBlocked());
    OSWakeupThread(&queue);
    EXPECT_TRUE(first.finishes());
    EXPECT_TRUE(second.finishes());
}

} // namespace
