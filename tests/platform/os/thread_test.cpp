#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/os/os.h"
#include "tests/support/threaded_tests.h"

namespace
{

bool waitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// Counts as fast as it can until told to stop; shows whether it is running.
struct sCounter
{
    std::atomic<uint64_t> mCount{0};
    std::atomic<bool> mStop{false};
    std::atomic<OSThread*> mSelf{nullptr};

    static void* run(void* param)
    {
        sCounter* counter = static_cast<sCounter*>(param);
        counter->mSelf.store(OSGetCurrentThread());
        while (!counter->mStop.load())
        {
            counter->mCount.fetch_add(1);
            // A suspension point, where a suspended thread stops.
            OSSleepTicks(0);
        }
        return param;
    }

    bool advances()
    {
        const uint64_t before = mCount.load();
        return waitUntil([&] { return mCount.load() > before; });
    }

    bool standsStill()
    {
        const uint64_t before = mCount.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return mCount.load() == before;
    }
};

class OSThreadTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (mThread.mHost)
        {
            mCounter.mStop.store(true);
            while (OSResumeThread(&mThread) > 1)
            {
            }
            OSJoinThread(&mThread, nullptr);
        }
    }

    void startCounter()
    {
        ASSERT_TRUE(OSCreateThread(&mThread, sCounter::run, &mCounter, nullptr, 65536, OS_PRIORITY_MAX, 0));
        OSResumeThread(&mThread);
        ASSERT_TRUE(mCounter.advances());
    }

    OSThread mThread{};
    sCounter mCounter;
};

ENGINE_TEST_SUITE_STARTS_THREADS(OSThreadTest);
TEST_F(OSThreadTest, CreatedThreadWaitsForResumeAndHandsBackItsResult)
{
    ASSERT_TRUE(OSCreateThread(&mThread, sCounter::run, &mCounter, nullptr, 65536, OS_PRIORITY_MAX, 0));
    EXPECT_TRUE(mCounter.standsStill());
    EXPECT_EQ(mCounter.mCount.load(), 0u);
    EXPECT_EQ(OSResumeThread(&mThread), 1);
    EXPECT_TRUE(mCounter.advances());
    EXPECT_EQ(mCounter.mSelf.load(), &mThread);
    EXPECT_FALSE(OSIsThreadTerminated(&mThread));

    mCounter.mStop.store(true);
    void* result = nullptr;
    EXPECT_TRUE(OSJoinThread(&mThread, &result));
    EXPECT_EQ(result, &mCounter);
    EXPECT_EQ(mThread.mHost, nullptr);
    EXPECT_TRUE(OSIsThreadTerminated(&mThread));
}

TEST_F(OSThreadTest, SuspendStopsARunningThreadUntilResumed)
{
    startCounter();
    EXPECT_EQ(OSSuspendThread(&mThread), 0);
    EXPECT_TRUE(mCounter.standsStill());
    EXPECT_EQ(OSSuspendThread(&mThread), 1); // nested
    EXPECT_EQ(OSResumeThread(&mThread), 2);
    EXPECT_TRUE(mCounter.standsStill());
    EXPECT_EQ(OSResumeThread(&mThread), 1);
    EXPECT_TRUE(mCounter.advances());
    EXPECT_EQ(OSResumeThread(&mThread), 0); // not suspended: no effect
    EXPECT_TRUE(mCounter.advances());
}

TEST_F(OSThreadTest, RepeatedSuspendAndResumeKeepsTheThreadUsable)
{
    startCounter();
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_EQ(OSSuspendThread(&mThread), 0);
        ASSERT_EQ(OSResumeThread(&mThread), 1);
    }
    EXPECT_EQ(OSSuspendThread(&mThread), 0);
    EXPECT_TRUE(mCounter.standsStill());
    EXPECT_EQ(OSResumeThread(&mThread), 1);
    EXPECT_TRUE(mCounter.advances());
}

// A thread may suspend itself; another thread resumes it. The main thread,
// which the stand-in did not create, can be suspended the same way.
ENGINE_TEST_SUITE_STARTS_THREADS(OSThreadSelfTest);
TEST(OSThreadSelfTest, ThreadSuspendsItselfAndAnotherResumesIt)
{
    OSThread* main = OSGetCurrentThread();
    EXPECT_EQ(OSGetCurrentThread(), main);
    EXPECT_TRUE(OSHostIsMainThread());
    std::atomic<bool> otherIsMain{true};
    std::atomic<bool> resumed{false};
    std::thread resumer(
        [&]
        {
            otherIsMain.store(OSHostIsMainThread());
            EXPECT_NE(OSGetCurrentThread(), main);
            while (OSResumeThread(main) == 0)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            resumed.store(true);
        });
    EXPECT_EQ(OSSuspendThread(main), 0);
    EXPECT_TRUE(resumed.load() || waitUntil([&] { return resumed.load(); }));
    resumer.join();
    EXPECT_FALSE(otherIsMain.load());
}

TEST(OSThreadSelfTest, AnotherThreadSuspendsAndResumesTheMainThread)
{
    OSThread* main = OSGetCurrentThread();
    std::atomic<uint64_t> mainProgress{0};
    std::atomic<bool> checked{false};
    std::atomic<bool> stoodStill{false};
    std::thread controller(
        [&]
        {
            waitUntil([&] { return mainProgress.load() > 0; });
            OSSuspendThread(main);
            const uint64_t before = mainProgress.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            stoodStill.store(mainProgress.load() == before);
            OSResumeThread(main);
            checked.store(true);
        });
    while (!checked.load())
    {
        mainProgress.fetch_add(1);
        OSSleepTicks(0);
    }
    controller.join();
    EXPECT_TRUE(stoodStill.load());
}

// A thread suspended while it holds a lock runs on until it has released it,
// so the suspending thread can take the lock: a thread stopped inside a lock
// would keep it from everyone.
ENGINE_TEST_SUITE_STARTS_THREADS(OSThreadSuspendTest);
TEST(OSThreadSuspendTest, ThreadHoldingAMutexStopsOnlyOnceItHasReleasedIt)
{
    struct sState
    {
        OSMutex mMutex;
        std::atomic<bool> mHolding{false};
        std::atomic<bool> mRelease{false};
        std::atomic<bool> mStop{false};
        std::atomic<uint64_t> mProgress{0};
    } state;
    OSInitMutex(&state.mMutex);
    auto body = [](void* param) -> void*
    {
        sState* s = static_cast<sState*>(param);
        OSLockMutex(&s->mMutex);
        s->mHolding.store(true);
        while (!s->mRelease.load())
        {
            OSSleepTicks(0); // no stop here: the mutex is held
        }
        OSUnlockMutex(&s->mMutex);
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
    ASSERT_TRUE(waitUntil([&] { return state.mHolding.load(); }));

    EXPECT_EQ(OSSuspendThread(&thread), 0); // returns although the thread cannot stop yet
    state.mRelease.store(true);
    OSLockMutex(&state.mMutex); // the thread went on and released it
    OSUnlockMutex(&state.mMutex);
    const uint64_t before = state.mProgress.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(state.mProgress.load(), before); // stopped where it released the mutex

    EXPECT_EQ(OSResumeThread(&thread), 1);
    EXPECT_TRUE(waitUntil([&] { return state.mProgress.load() > before; }));
    state.mStop.store(true);
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
}

// A thread that reaches no suspension point does not hold the suspending
// thread for ever; it stops at the first one it reaches.
TEST(OSThreadSuspendTest, SuspendOfAThreadThatReachesNoSuspensionPointReturns)
{
    std::atomic<bool> spinning{false};
    std::atomic<bool> leaveSpin{false};
    std::atomic<bool> pastSpin{false};
    OSThread thread{};
    struct sState
    {
        std::atomic<bool>* spinning;
        std::atomic<bool>* leaveSpin;
        std::atomic<bool>* pastSpin;
    } state{&spinning, &leaveSpin, &pastSpin};
    auto body = [](void* param) -> void*
    {
        const sState* s = static_cast<const sState*>(param);
        s->spinning->store(true);
        while (!s->leaveSpin->load())
        {
        }
        OSSleepTicks(0);
        s->pastSpin->store(true);
        return nullptr;
    };
    ASSERT_TRUE(OSCreateThread(&thread, body, &state, nullptr, 65536, OS_PRIORITY_MAX, 0));
    OSResumeThread(&thread);
    ASSERT_TRUE(waitUntil([&] { return spinning.load(); }));

    EXPECT_EQ(OSSuspendThread(&thread), 0);
    leaveSpin.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(pastSpin.load()); // stopped at the sleep

    EXPECT_EQ(OSResumeThread(&thread), 1);
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
    EXPECT_TRUE(pastSpin.load());
}

// Host code needs far more stack than the console figure the caller passes.
ENGINE_TEST_STARTS_THREADS(OSThreadStackTest, ThreadGetsAHostSizedStack);
TEST(OSThreadStackTest, ThreadGetsAHostSizedStack)
{
    OSThread thread{};
    auto deep = [](void*) -> void*
    {
        volatile char big[256 * 1024]; // four times the console figure
        std::memset(const_cast<char*>(big), 3, sizeof(big));
        return reinterpret_cast<void*>(static_cast<uintptr_t>(big[0] + big[sizeof(big) - 1]));
    };
    ASSERT_TRUE(OSCreateThread(&thread, deep, nullptr, nullptr, 65536, OS_PRIORITY_MAX, 0));
    OSResumeThread(&thread);
    void* result = nullptr;
    ASSERT_TRUE(OSJoinThread(&thread, &result));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(result), 6u);
}

TEST(OSThreadStackTest, JoinRefusesThreadsItCannotJoin)
{
    OSThread none{};
    EXPECT_FALSE(OSJoinThread(&none, nullptr));
    EXPECT_FALSE(OSJoinThread(OSGetCurrentThread(), nullptr));
    EXPECT_EQ(OSSuspendThread(&none), 0);
    EXPECT_EQ(OSResumeThread(&none), 0);
}

// A task handed to the main thread ends the process: it says which thread ran
// it, after a suspension point of its own, where it must not stop.
[[noreturn]] void reportTheThreadAndEnd()
{
    OSHostTakingLock();
    OSHostLockReleased();
    std::fprintf(stderr, "task on the %s thread\n", OSHostIsMainThread() ? "main" : "other");
    std::fflush(stderr);
    std::_Exit(7);
}

// The main thread takes the task at its next suspension point, whether it
// runs between them or another thread has it suspended and stopped at one
// (as the error screens park it), and runs it there.
ENGINE_TEST_SUITE_STARTS_THREADS(OSRunOnMainThreadDeathTest);
TEST(OSRunOnMainThreadDeathTest, TheMainThreadRunsTheTaskAtItsNextSuspensionPoint)
{
    for (const bool parked : {false, true})
    {
        SCOPED_TRACE(parked ? "parked" : "running");
        EXPECT_EXIT(
            {
                OSThread* main = OSGetCurrentThread();
                std::thread other(
                    [main, parked]
                    {
                        if (parked)
                            OSSuspendThread(main);
                        OSHostRunOnMainThread(reportTheThreadAndEnd, 60000);
                    });
                other.detach();
                // Frames that are one piece each, as the frame loop's.
                for (;;)
                {
                    OSHostTakingLock();
                    OSHostLockReleased();
                }
            },
            ::testing::ExitedWithCode(7), "^task on the main thread\n$");
    }
}

ENGINE_TEST_SUITE_STARTS_THREADS(OSRunOnMainThreadTest);
TEST(OSRunOnMainThreadTest, TheMainThreadHandsNothingToItself)
{
    OSGetCurrentThread();
    EXPECT_FALSE(OSHostRunOnMainThread(reportTheThreadAndEnd, 0));
    OSSleepTicks(0); // nothing waits at this suspension point
}

// A main thread that reaches no suspension point takes nothing: the task is
// withdrawn, and the main thread, suspended, goes on once resumed.
TEST(OSRunOnMainThreadTest, ATaskTheMainThreadDoesNotTakeInTimeIsWithdrawn)
{
    OSThread* main = OSGetCurrentThread();
    std::atomic<int> taken{-1};
    std::thread other(
        [&]
        {
            const bool handed = OSHostRunOnMainThread(reportTheThreadAndEnd, 1);
            OSResumeThread(main);
            taken.store(handed ? 1 : 0);
        });
    while (taken.load() == -1)
    {
    }
    other.join();
    EXPECT_EQ(taken.load(), 0);
    OSSleepTicks(0); // neither stops nor runs the task
}

} // namespace
