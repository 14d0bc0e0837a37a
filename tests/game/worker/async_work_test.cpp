// The background worker: one job slot, completion consumed once, and the
// cooperative hold of pause and resume.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game/worker/async_work.h"
#include "platform/os/os.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Polls about once per millisecond for up to ms tries. The extra check after the loop catches a
// condition that turned true during the last sleep. Because each sleep may take longer than 1 ms,
// the bound counts polls rather than measuring wall time.
template <class tCondition> bool waitUntil(tCondition condition, int ms = 5000)
{
    for (int waited = 0; waited < ms; ++waited)
    {
        if (condition())
            return true;
        OSSleepTicks(OSMillisecondsToTicks(1));
    }
    return condition();
}

// A job whose progress the test steps through by hand. It sets mStarted and spins until mRelease,
// then passes AsyncWork::safePoint, where a paused worker holds it, and sets mPastSafePoint only
// after that. The fields are atomics because the worker thread writes them while the test thread
// reads them.
struct sGatedJob
{
    std::atomic<bool> mStarted{false};
    std::atomic<bool> mRelease{false};
    std::atomic<bool> mPastSafePoint{false};

    static void run(void* arg)
    {
        auto* job = static_cast<sGatedJob*>(arg);
        job->mStarted.store(true);
        while (!job->mRelease.load())
            OSSleepTicks(OSMillisecondsToTicks(1));
        AsyncWork::safePoint();
        job->mPastSafePoint.store(true);
    }
};

// Used wherever the function argument does not matter; getState, for one, reports the posted job
// whatever function it is given.
void noJob(void*) {}

class AsyncWorkTest : public ::testing::Test
{
protected:
    void SetUp() override { AsyncWork::init(); }
    void TearDown() override { AsyncWork::deinit(); }

    int waitForFinish()
    {
        // Returns the state read inside the loop rather than reading it again. A finished job is
        // reported as finished only once and as idle after that, so a second read would miss it.
        int state = AsyncWork::eState_running;
        waitUntil([&] { return (state = AsyncWork::getState(sGatedJob::run)) != AsyncWork::eState_running; });
        return state;
    }

    // Starts the job and has the worker hold it at its next safe point.
    static void startHeld(sGatedJob& job)
    {
        // The order matters: the pause is requested only once the job is known to be running, and
        // before its release, so the job's next safePoint is the one that holds it. Waiting for
        // testIsJobThreadWaitingHeld makes sure the hold is in place before the caller goes on.
        ASSERT_TRUE(AsyncWork::tryBegin(sGatedJob::run, &job));
        ASSERT_TRUE(waitUntil([&] { return job.mStarted.load(); }));
        AsyncWork::pauseBackgroundThread();
        job.mRelease.store(true);
        ASSERT_TRUE(waitUntil([] { return AsyncWork::testIsJobThreadWaitingHeld(); }));
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(AsyncWorkTest);
TEST_F(AsyncWorkTest, BeforeInitTheStateIsFourAndWorkIsReported)
{
    // The fixture's SetUp already initialised the worker; this undoes it to see the uninitialised
    // answers: notInitialised, work reported, and begin refused.
    AsyncWork::deinit();
    EXPECT_EQ(AsyncWork::getState(noJob), AsyncWork::eState_notInitialised);
    EXPECT_TRUE(AsyncWork::isDoingWork());
    EXPECT_FALSE(AsyncWork::tryBegin(noJob, nullptr));
}

TEST_F(AsyncWorkTest, OneJobSlotTheSecondTryBeginIsRefused)
{
    sGatedJob job;
    EXPECT_EQ(AsyncWork::getState(noJob), AsyncWork::eState_idle);
    EXPECT_FALSE(AsyncWork::isDoingWork());
    ASSERT_TRUE(AsyncWork::tryBegin(sGatedJob::run, &job));
    // While the gated job spins in the one slot, both tryBegin and begin refuse another job.
    EXPECT_FALSE(AsyncWork::tryBegin(noJob, nullptr));
    EXPECT_FALSE(AsyncWork::begin(noJob, nullptr));
    EXPECT_TRUE(AsyncWork::isDoingWork());
    // The function is not compared: the posted job is reported.
    EXPECT_EQ(AsyncWork::getState(noJob), AsyncWork::eState_running);
    // Releasing the job lets it finish before TearDown's deinit.
    job.mRelease.store(true);
    EXPECT_EQ(waitForFinish(), AsyncWork::eState_finished);
}

TEST_F(AsyncWorkTest, AFinishedJobGivesThreeOnceThenOne)
{
    sGatedJob job;
    // Released before it starts, the job runs straight through without waiting.
    job.mRelease.store(true);
    ASSERT_TRUE(AsyncWork::tryBegin(sGatedJob::run, &job));
    ASSERT_TRUE(waitUntil([&] { return job.mPastSafePoint.load(); }));
    EXPECT_EQ(waitForFinish(), AsyncWork::eState_finished);
    // The finished state was consumed by the read in waitForFinish, so this read gives idle.
    EXPECT_EQ(AsyncWork::getState(sGatedJob::run), AsyncWork::eState_idle);
    EXPECT_FALSE(AsyncWork::isDoingWork());
    // The slot is free again.
    sGatedJob second;
    second.mRelease.store(true);
    EXPECT_TRUE(AsyncWork::tryBegin(sGatedJob::run, &second));
    EXPECT_EQ(waitForFinish(), AsyncWork::eState_finished);
}

TEST_F(AsyncWorkTest, WaitForJobEndsWithTheJobAndLeavesTheFinishToGetState)
{
    // Nothing runs: the wait returns at once.
    AsyncWork::waitForJob(60000);
    EXPECT_EQ(AsyncWork::getState(noJob), AsyncWork::eState_idle);

    sGatedJob job;
    job.mRelease.store(true);
    ASSERT_TRUE(AsyncWork::tryBegin(sGatedJob::run, &job));
    // The wait returns as soon as the job ends, well inside its bound, yet leaves the finished
    // state for the first getState to report.
    AsyncWork::waitForJob(60000);
    EXPECT_TRUE(job.mPastSafePoint.load()) << "the wait ended before the job did";
    EXPECT_EQ(AsyncWork::getState(sGatedJob::run), AsyncWork::eState_finished);
    EXPECT_EQ(AsyncWork::getState(sGatedJob::run), AsyncWork::eState_idle);
}

TEST_F(AsyncWorkTest, WaitForAHeldJobEndsAtItsBoundWithTheJobStillRunning)
{
    sGatedJob job;
    ASSERT_NO_FATAL_FAILURE(startHeld(job));
    // A held job cannot end, so this short wait runs out its bound and the job is still running.
    AsyncWork::waitForJob(5);
    EXPECT_EQ(AsyncWork::getState(sGatedJob::run), AsyncWork::eState_running);
    AsyncWork::resumeBackgroundThread();
    AsyncWork::waitForJob(60000);
    EXPECT_EQ(AsyncWork::getState(sGatedJob::run), AsyncWork::eState_finished);
}

TEST_F(AsyncWorkTest, WaitForJobToEndOutlastsItsChecksAndReturnsForAHeldJob)
{
    AsyncWork::waitForJobToEnd();
    EXPECT_EQ(AsyncWork::getState(noJob), AsyncWork::eState_idle);

    // Released from another thread after several of the wait's checks of
    // the hold: the wait ends with the job, not at a check.
    sGatedJob job;
    ASSERT_TRUE(AsyncWork::tryBegin(sGatedJob::run, &job));
    // The releaser waits 350 ms, long enough for waitForJobToEnd to go through several checks of
    // the hold before the job can move on.
    std::thread releaser(
        [&job]
        {
            OSSleepTicks(OSMillisecondsToTicks(350));
            job.mRelease.store(true);
        });
    AsyncWork::waitForJobToEnd();
    EXPECT_TRUE(job.mPastSafePoint.load()) << "the wait ended before the job did";
    releaser.join();
    EXPECT_EQ(AsyncWork::getState(sGatedJob::run), AsyncWork::eState_finished);

    // A held job cannot end before the hold does: the wait returns.
    sGatedJob held;
    ASSERT_NO_FATAL_FAILURE(startHeld(held));
    // Here the job is held, so the wait returns while it is still running instead of blocking
    // until the hold ends.
    AsyncWork::waitForJobToEnd();
    EXPECT_EQ(AsyncWork::getState(sGatedJob::run), AsyncWork::eState_running);
    AsyncWork::resumeBackgroundThread();
    AsyncWork::waitForJobToEnd();
    EXPECT_EQ(AsyncWork::getState(sGatedJob::run), AsyncWork::eState_finished);
}

TEST_F(AsyncWorkTest, PauseHoldsTheJobAtItsNextSafePointUntilResume)
{
    sGatedJob job;
    ASSERT_TRUE(AsyncWork::tryBegin(sGatedJob::run, &job));
    ASSERT_TRUE(waitUntil([&] { return job.mStarted.load(); }));
    // The disc-check count taken before the pause; it must grow while the job is held.
    const int checksBefore = AsyncWork::testDiscChecks();
    AsyncWork::pauseBackgroundThread();
    job.mRelease.store(true);
    ASSERT_TRUE(waitUntil([] { return AsyncWork::testIsJobThreadWaitingHeld(); }));
    // Held at its safe point, the job has not yet passed it and is still reported as running.
    EXPECT_FALSE(job.mPastSafePoint.load());
    EXPECT_EQ(AsyncWork::getState(sGatedJob::run), AsyncWork::eState_running);
    // The disc-check thread takes over meanwhile.
    EXPECT_TRUE(waitUntil([&] { return AsyncWork::testDiscChecks() > checksBefore; }));

    AsyncWork::resumeBackgroundThread();
    EXPECT_EQ(waitForFinish(), AsyncWork::eState_finished);
    EXPECT_TRUE(job.mPastSafePoint.load());
}

TEST_F(AsyncWorkTest, DeinitDuringAPauseReleasesTheHeldJob)
{
    sGatedJob job;
    ASSERT_NO_FATAL_FAILURE(startHeld(job));
    // Once deinit returns, the held job has passed its safe point, so deinit has both released the
    // hold and waited for the job.
    AsyncWork::deinit();
    EXPECT_TRUE(job.mPastSafePoint.load());
    EXPECT_EQ(AsyncWork::getState(noJob), AsyncWork::eState_notInitialised);
}

} // namespace
