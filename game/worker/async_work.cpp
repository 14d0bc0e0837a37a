#include "game/worker/async_work.h"

#include <chrono>

#include "game/frame_loop.h"
#include "game/gamestates/always_on.h"
#include "platform/os/os.h"

namespace AsyncWork
{

namespace
{

struct sGlobals
{
    tJob mJob = nullptr;
    cThread* mJobThread = nullptr;
    cThread* mDiscThread = nullptr;
    // Main-thread data: only the poster reads and writes it.
    int mState = eState_none;
};

sGlobals gGlobals;
std::atomic<int> gDiscChecks{0};
bool gDiscThreadChecks = true;

constexpr int kDiscCheckIntervalMs = 100;

// Stops a thread and destroys it when it leaves its loop in time. A thread
// caught in a job that never ends is left behind rather than waited on for
// ever or cancelled (it may hold a heap lock).
void stopThread(cThread*& thread)
{
    if (thread == nullptr)
        return;
    thread->requestStop();
    thread->waitUntilExited(kStopWaitMs);
    if (thread->hasExited())
        delete thread;
    thread = nullptr;
}

} // namespace

cThread::cThread() : cFxThread(cFxThreadParams{1, kStackSize})
{
    // No pause for the thread to come up: a job handed over before it waits
    // is found by its first check.
    start();
}

cThread::~cThread()
{
    requestStop();
}

void cThread::execute(tJob fn, void* arg)
{
    std::lock_guard<std::mutex> lock(mLock);
    mArg = arg;
    mIdle.store(false, std::memory_order_relaxed);
    mDone.store(false, std::memory_order_relaxed);
    mFunc.store(fn, std::memory_order_release);
    mWake.notify_all();
}

void cThread::run()
{
    std::unique_lock<std::mutex> lock(mLock);
    while (!mStop.load())
    {
        // Idle threads sleep instead of spinning: on the host they would take
        // a core from the frame loop.
        mWake.wait(lock,
                   [this] { return mStop.load() || (!mHeld && mFunc.load(std::memory_order_acquire)); });
        if (mStop.load())
            break;
        const tJob fn = mFunc.load(std::memory_order_acquire);
        void* arg = mArg;
        lock.unlock();
        fn(arg);
        lock.lock();
        mArg = nullptr;
        mFunc.store(nullptr, std::memory_order_relaxed);
        mDone.store(true, std::memory_order_release);
        mFinished.notify_all();
    }
    mExited.store(true, std::memory_order_release);
    mFinished.notify_all();
}

void cThread::hold(bool held)
{
    std::lock_guard<std::mutex> lock(mLock);
    mHeld = held;
    mWake.notify_all();
}

bool cThread::isHeld() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mHeld;
}

void cThread::waitWhileHeld()
{
    std::unique_lock<std::mutex> lock(mLock);
    if (!mHeld || mStop.load())
        return;
    mWaitingHeld.store(true);
    mWake.wait(lock, [this] { return !mHeld || mStop.load(); });
    mWaitingHeld.store(false);
}

void cThread::waitFor(int ms)
{
    std::unique_lock<std::mutex> lock(mLock);
    mWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return mStop.load(); });
}

void cThread::waitUntilDone(int ms)
{
    // The waiting thread is between frames: the main thread shows an error
    // screen of the job from here, and any other waiting thread may be
    // parked here for one (before the wait and after it).
    mainThreadSafePoint();
    OSHostSuspensionPoint();
    {
        std::unique_lock<std::mutex> lock(mLock);
        mFinished.wait_for(lock, std::chrono::milliseconds(ms),
                           [this] { return mDone.load(std::memory_order_acquire) || mExited.load(); });
    }
    mainThreadSafePoint();
    OSHostSuspensionPoint();
}

void cThread::waitUntilExited(int ms)
{
    std::unique_lock<std::mutex> lock(mLock);
    mFinished.wait_for(lock, std::chrono::milliseconds(ms), [this] { return mExited.load(); });
}

void cThread::requestStop()
{
    std::lock_guard<std::mutex> lock(mLock);
    mStop.store(true);
    mWake.notify_all();
}

void init()
{
    if (gGlobals.mState != eState_none)
        return;
    gGlobals.mJobThread = new cThread();
    gGlobals.mDiscThread = new cThread();
    gGlobals.mJob = nullptr;
    gGlobals.mState = eState_idle;
}

void deinit()
{
    if (gGlobals.mJobThread != nullptr)
        gGlobals.mJobThread->hold(false);
    stopThread(gGlobals.mJobThread);
    stopThread(gGlobals.mDiscThread);
    gGlobals.mJob = nullptr;
    gGlobals.mState = eState_none;
}

bool tryBegin(tJob fn, void* arg)
{
    if (gGlobals.mState != eState_idle || fn == nullptr)
        return false;
    gGlobals.mJob = fn;
    gGlobals.mState = eState_running;
    gGlobals.mJobThread->execute(fn, arg);
    return true;
}

bool begin(tJob fn, void* arg)
{
    return tryBegin(fn, arg);
}

int getState(tJob)
{
    switch (gGlobals.mState)
    {
    case eState_none:
        return eState_notInitialised;
    case eState_idle:
        return eState_idle;
    default:
        break;
    }
    if (!gGlobals.mJobThread->isDone())
        return eState_running;
    gGlobals.mJobThread->setIdle();
    gGlobals.mJob = nullptr;
    gGlobals.mState = eState_idle;
    return eState_finished;
}

void waitForJob(int ms)
{
    if (gGlobals.mState == eState_running)
        gGlobals.mJobThread->waitUntilDone(ms);
}

void waitForJobToEnd()
{
    // The bound only has the hold looked at again now and then.
    constexpr int kHoldCheckMs = 100;
    while (gGlobals.mState == eState_running && !gGlobals.mJobThread->isDone() && !gGlobals.mJobThread->isHeld())
        gGlobals.mJobThread->waitUntilDone(kHoldCheckMs);
}

bool isDoingWork()
{
    return gGlobals.mState != eState_idle;
}

void pauseBackgroundThread()
{
    if (gGlobals.mState == eState_none)
        return;
    gGlobals.mDiscThread->hold(false);
    if (gDiscThreadChecks && gGlobals.mDiscThread->isIdle())
        gGlobals.mDiscThread->execute(checkForDiscErrors, gGlobals.mDiscThread);
    gGlobals.mJobThread->hold(true);
}

void resumeBackgroundThread()
{
    if (gGlobals.mState == eState_none)
        return;
    gGlobals.mJobThread->hold(false);
    gGlobals.mDiscThread->hold(true);
}

void setDiscThreadChecks(bool checks)
{
    gDiscThreadChecks = checks;
}

void checkForDiscErrors(void* thread)
{
    auto* self = static_cast<cThread*>(thread);
    while (!self->mStop.load())
    {
        self->waitWhileHeld();
        if (self->mStop.load())
            break;
        Gamestate::cAlwaysOn::checkDisc(1.1f);
        gDiscChecks.fetch_add(1);
        self->waitFor(kDiscCheckIntervalMs);
    }
}

void safePoint()
{
    cThread* job = gGlobals.mJobThread;
    if (job != nullptr && job->getThreadId() == OSGetCurrentThread())
        job->waitWhileHeld();
}

bool testIsJobThreadWaitingHeld()
{
    return gGlobals.mJobThread != nullptr && gGlobals.mJobThread->isWaitingHeld();
}

int testDiscChecks()
{
    return gDiscChecks.load();
}

} // namespace AsyncWork
