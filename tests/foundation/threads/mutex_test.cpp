#include "foundation/threads/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/blocking_probe.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Another thread that takes the lock once and lets it go.
cBlockingProbe lockOnceIn(cFxMutex& mutex)
{
    return cBlockingProbe(
        [&mutex]
        {
            mutex.wait();
            mutex.release();
        });
}

ENGINE_TEST_SUITE_STARTS_THREADS(FxMutexTest);
TEST(FxMutexTest, OwnerMayLockAgainAndOthersWaitForTheLastRelease)
{
    cFxMutex mutex;
    mutex.wait();
    mutex.wait();
    cBlockingProbe other = lockOnceIn(mutex);
    EXPECT_TRUE(other.staysBlocked());
    mutex.release();
    EXPECT_TRUE(other.staysBlocked());
    mutex.release();
    EXPECT_TRUE(other.finishes());
}

// As with the OS mutex, a release by a thread that does not own the lock is
// refused: the owner keeps it.
TEST(FxMutexTest, ReleaseByAnotherThreadLeavesTheLockWithItsOwner)
{
    cFxMutex mutex;
    mutex.wait();
    std::thread([&] { mutex.release(); }).join();
    cBlockingProbe other = lockOnceIn(mutex);
    EXPECT_TRUE(other.staysBlocked());
    mutex.release();
    EXPECT_TRUE(other.finishes());
}

// Threads that keep colliding on the lock (so that they spin, sleep and wake
// each other) still never lose an update of what it guards.
TEST(FxMutexTest, ContendedLockKeepsEveryUpdate)
{
    cFxMutex mutex;
    long counter = 0; // guarded by mutex
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    cFxMutexLock lock(mutex);
                    cFxMutexLock again(mutex);
                    ++counter;
                    if (i % 1000 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    cFxMutexLock lock(mutex);
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

// A thread suspended while it holds the lock runs on until its last release,
// and stops there: it never stops holding the lock.
TEST(FxMutexTest, SuspendedHolderStopsOnlyOnceItHasReleasedTheLock)
{
    struct sState
    {
        cFxMutex mMutex;
        std::atomic<bool> mHolding{false};
        std::atomic<bool> mRelease{false};
        std::atomic<bool> mStop{false};
        std::atomic<long> mProgress{0};
    } state;
    auto body = [](void* param) -> void*
    {
        sState* s = static_cast<sState*>(param);
        s->mMutex.wait();
        s->mMutex.wait();
        s->mHolding.store(true);
        while (!s->mRelease.load())
            OSSleepTicks(0); // no stop here: the lock is held
        s->mMutex.release();
        s->mMutex.release();
        while (!s->mStop.load())
        {
            s->mProgress.fetch_add(1);
            OSSleepTicks(0);
        }
        return nullptr;
    };
    OSThread thread{};
    ASSERT_TRUE(OSCreateThread(&thread, body, &state, nullptr, 65536, OS_PRIORITY_MAX, 0));
    OSResumeThread(&thread);
    while (!state.mHolding.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EXPECT_EQ(OSSuspendThread(&thread), 0);
    state.mRelease.store(true);
    state.mMutex.wait(); // the thread went on and released the lock
    state.mMutex.release();
    const long before = state.mProgress.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(state.mProgress.load(), before);

    EXPECT_EQ(OSResumeThread(&thread), 1);
    state.mStop.store(true);
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
}

} // namespace
