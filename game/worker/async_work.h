// The background worker: one job at a time on a thread of its own while the
// frame loop goes on, plus a disc-check thread that takes over the disc check
// while the job thread is held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "foundation/threads/thread.h"

namespace AsyncWork
{

using tJob = void (*)(void*);

// The stack charged to the current heap, as on the console; the host thread
// itself gets at least OS_HOST_MIN_THREAD_STACK_SIZE (1 MB), which a Lua load
// needs on a 64-bit host.
constexpr int kStackSize = 65536;
// How long deinit waits for a thread to leave its loop before abandoning it.
constexpr int kStopWaitMs = 2000;

enum eState : int
{
    eState_none = 0,
    eState_idle = 1,
    eState_running = 2,
    eState_finished = 3,
    eState_notInitialised = 4,
};

class cThread : public cFxThread
{
public:
    cThread();
    ~cThread() override;

    // Hands a job to the thread; the function is published last.
    void execute(tJob fn, void* arg);
    void run() override;

    bool isDone() const { return mDone.load(std::memory_order_acquire); }
    bool hasExited() const { return mExited.load(std::memory_order_acquire); }
    void setIdle() { mIdle.store(true, std::memory_order_relaxed); }
    bool isIdle() const { return mIdle.load(std::memory_order_relaxed); }

    // The cooperative stand-in for suspending the thread: while held it stops
    // at its next safe point (between jobs, or where a job calls safePoint).
    void hold(bool held);
    bool isHeld() const;
    // Blocks the calling thread while this thread is held and not stopping.
    void waitWhileHeld();
    // Waits up to ms milliseconds; returns early when the thread is to stop.
    void waitFor(int ms);
    void requestStop();
    bool isWaitingHeld() const { return mWaitingHeld.load(); }
    // Wait up to ms milliseconds for the current job to finish, or for the
    // thread to leave its loop; they return at once when it has happened.
    void waitUntilDone(int ms);
    void waitUntilExited(int ms);

private:
    mutable std::mutex mLock;
    std::condition_variable mWake;
    std::condition_variable mFinished; // a job finished or the loop ended
    bool mHeld = false;
    std::atomic<bool> mIdle{true};
    std::atomic<bool> mDone{false};
    std::atomic<bool> mExited{false};
    std::atomic<bool> mWaitingHeld{false};
    std::atomic<tJob> mFunc{nullptr};
    void* mArg = nullptr;
};

void init();
void deinit();
bool tryBegin(tJob fn, void* arg);
bool begin(tJob fn, void* arg);
// 1 idle, 2 running, 3 finished (consumed by this call), 4 before init. The
// function is not compared: there is one job slot.
int getState(tJob fn);
// Blocks up to ms milliseconds until the running job finishes; returns at
// once when no job runs. getState still reports and consumes the finish.
void waitForJob(int ms);
// Blocks until the running job finishes, however long it takes; returns at
// once when no job runs, and when the worker is held (the job would not end
// before the hold does). getState still reports and consumes the finish.
void waitForJobToEnd();
bool isDoingWork();
void pauseBackgroundThread();
void resumeBackgroundThread();
// Never returns while the disc-check thread runs; arg is that thread.
void checkForDiscErrors(void* thread);
// Whether a pause sets the disc-check thread to its checks (yes at first).
// A run whose game time is the video clock's says no: a check at a moment
// of the wall clock would fall in a different frame on every run, and the
// main thread looks at the drive itself in every frame of the pause (the
// boot's splash screens).
void setDiscThreadChecks(bool checks);

// Called by jobs between their steps: holds the job thread here while the
// worker is paused. Does nothing on any other thread.
void safePoint();

// Test support.
bool testIsJobThreadWaitingHeld();
int testDiscChecks();

} // namespace AsyncWork
