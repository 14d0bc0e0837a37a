#include "foundation/threads/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "tests/support/threaded_tests.h"

namespace
{

// Records what its thread sees, and keeps running until asked to stop.
class cRecordingThread : public cFxThread
{
public:
    explicit cRecordingThread(const cFxThreadParams& params) : cFxThread(params) {}
    ~cRecordingThread() override {}

    void run() override
    {
        mIdSeenInside.store(getCallerThreadId());
        mRunning.store(true);
        while (!mStop.load())
        {
            sleep(true);
        }
        mLeftRun.store(true);
    }

    std::atomic<OSThread*> mIdSeenInside{nullptr};
    std::atomic<bool> mRunning{false};
    static inline std::atomic<bool> mLeftRun{false};
};

bool waitFor(const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag.load() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return flag.load();
}

ENGINE_TEST_STARTS_THREADS(FxThreadTest, RunsOnItsOwnThreadWhichRecordsItsId);
TEST(FxThreadTest, RunsOnItsOwnThreadWhichRecordsItsId)
{
    cRecordingThread thread({1, 65536});
    EXPECT_EQ(thread.getThreadId(), nullptr);
    EXPECT_FALSE(thread.mStop.load());
    EXPECT_EQ(thread.getParams().mPriority, 1);
    EXPECT_EQ(thread.getParams().mStackSize, 65536);
    thread.start();
    ASSERT_TRUE(waitFor(thread.mRunning));
    EXPECT_NE(thread.getThreadId(), nullptr);
    EXPECT_EQ(thread.getThreadId(), thread.mIdSeenInside.load());
    EXPECT_NE(thread.getThreadId(), cFxThread::getCallerThreadId());
    thread.mStop.store(true);
}

ENGINE_TEST_STARTS_THREADS(FxThreadTest, DestructorSetsStopAndWaitsForRun);
TEST(FxThreadTest, DestructorSetsStopAndWaitsForRun)
{
    cRecordingThread::mLeftRun.store(false);
    {
        cRecordingThread thread({1, 65536});
        thread.start();
        ASSERT_TRUE(waitFor(thread.mRunning));
    }
    // run() only leaves once the stop flag is set; the destructor waited for it.
    EXPECT_TRUE(cRecordingThread::mLeftRun.load());
}

// The destructor joins its thread; one that never started must not be waited
// for (the test would hang) or joined (it would crash).
TEST(FxThreadTest, ThreadNeverStartedIsDestroyedCleanly)
{
    cRecordingThread thread({1, 65536});
}

// The console's 64 KB stack is far too small for host code; the thread must
// still be able to use a sizeable stack.
class cDeepStackThread : public cFxThread
{
public:
    cDeepStackThread() : cFxThread({1, 65536}) {}
    void run() override
    {
        volatile char big[256 * 1024];
        std::memset(const_cast<char*>(big), 1, sizeof(big));
        mSum.store(big[0] + big[sizeof(big) - 1]);
        mDone.store(true);
    }
    std::atomic<int> mSum{0};
    std::atomic<bool> mDone{false};
};

ENGINE_TEST_STARTS_THREADS(FxThreadTest, HostStackIsLargerThanTheConsoleFigure);
TEST(FxThreadTest, HostStackIsLargerThanTheConsoleFigure)
{
    cDeepStackThread thread;
    thread.start();
    ASSERT_TRUE(waitFor(thread.mDone));
    EXPECT_EQ(thread.mSum.load(), 2);
}

TEST(FxThreadTest, SleepTrueLastsAboutOneMillisecondAndFalseReturnsAtOnce)
{
    cRecordingThread thread({1, 65536});
    const OSTime before = OSGetTime();
    thread.sleep(false);
    const OSTime afterNoSleep = OSGetTime();
    thread.sleep(true);
    const OSTime afterSleep = OSGetTime();
    EXPECT_LT(afterNoSleep - before, OSMillisecondsToTicks(1));
    EXPECT_GE(afterSleep - afterNoSleep, OSMillisecondsToTicks(1));
    EXPECT_LT(afterSleep - afterNoSleep, OSMillisecondsToTicks(100));
}

} // namespace
