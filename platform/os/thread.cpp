// Threads over the host's threads.
//
// Suspension is cooperative. Stopping a host thread wherever it is (by a
// signal) could stop it inside a lock, the C library's allocator lock
// included, and any thread that needed that lock would then wait for ever.
// So a suspended thread stops at its next suspension point instead: a call
// into these stand-ins made while it holds no mutex and no interrupt lock
// (sleeping, waiting on a semaphore, taking its first mutex, releasing its
// last). There it waits on its record's condition variable until resumed.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/os/os.h"

struct OSThreadHost
{
    OSThread* mThread = nullptr; // the control block this record serves
    pthread_t mPthread{};
    bool mCreated = false; // started by OSCreateThread (and so joinable)
    pthread_mutex_t mLock;
    pthread_cond_t mChanged; // on the monotonic clock
    // Written under mLock; read without it at suspension points.
    std::atomic<int32_t> mSuspendCount{0};
    bool mRunning = false; // past the start gate
    bool mTerminated = false;
    bool mStopped = false; // waiting at a suspension point
    // Under mLock: a task handed over by OSHostRunOnMainThread, and whether
    // the thread runs one (it then no longer stops).
    void (*mTask)() = nullptr;
    bool mRunningTask = false;
    OSThreadStartFunction mFunction = nullptr;
    void* mParam = nullptr;
    void* mResult = nullptr;
    OSThreadHost* mNextAdopted = nullptr;
    OSThreadHost* mPrevAdopted = nullptr;
    OSThread mOwnBlock{}; // control block of a thread not created here
};

namespace
{

thread_local OSThread* tCurrent = nullptr;
// Mutexes and the interrupt lock held by this thread: it never stops while
// it holds one.
thread_local int32_t tLocksHeld = 0;

// How long OSSuspendThread waits for another thread to reach a suspension
// point before it returns anyway (the thread then stops at its next one).
constexpr long kStopWaitMilliseconds = 100;

// The thread sanitizer keeps about 800 KB of per-thread state at the top of
// each thread's stack; without this extra room it would eat the thread's own.
#if defined(__SANITIZE_THREAD__)
constexpr size_t kSanitizerStackAllowance = 1024 * 1024;
#else
constexpr size_t kSanitizerStackAllowance = 0;
#endif

pthread_once_t sSetupOnce = PTHREAD_ONCE_INIT;
pthread_key_t sAdoptedKey;
pthread_mutex_t sAdoptedLock = PTHREAD_MUTEX_INITIALIZER;
// Keeps adopted records reachable (and listed) while their threads live.
OSThreadHost* sAdopted = nullptr;
// The record of the thread that entered main, once it has one.
std::atomic<OSThreadHost*> sMainHost{nullptr};

OSThreadHost* newHost()
{
    void* memory = std::calloc(1, sizeof(OSThreadHost));
    if (!memory)
    {
        return nullptr;
    }
    OSThreadHost* host = ::new (memory) OSThreadHost();
    pthread_mutex_init(&host->mLock, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&host->mChanged, &attributes);
    pthread_condattr_destroy(&attributes);
    return host;
}

void deleteHost(OSThreadHost* host)
{
    pthread_cond_destroy(&host->mChanged);
    pthread_mutex_destroy(&host->mLock);
    host->~OSThreadHost();
    std::free(host);
}

// Runs a task handed to the calling thread, which never returns from it.
// Caller holds host->mLock.
[[noreturn]] void runTask(OSThreadHost* host)
{
    void (*task)() = host->mTask;
    host->mTask = nullptr;
    host->mRunningTask = true;
    host->mStopped = false;
    pthread_cond_broadcast(&host->mChanged);
    pthread_mutex_unlock(&host->mLock);
    task();
    std::fprintf(stderr, "OS: a task handed to the main thread returned\n");
    std::abort();
}

// The calling thread waits here while its suspend count is above 0. Caller
// holds host->mLock.
void stopWhileSuspended(OSThreadHost* host)
{
    if (host->mRunningTask)
    {
        return;
    }
    host->mStopped = true;
    pthread_cond_broadcast(&host->mChanged);
    while (host->mSuspendCount.load() > 0)
    {
        if (host->mTask != nullptr)
        {
            runTask(host);
        }
        pthread_cond_wait(&host->mChanged, &host->mLock);
    }
    host->mStopped = false;
}

void releaseAdopted(void* value)
{
    OSThreadHost* host = static_cast<OSThreadHost*>(value);
    pthread_mutex_lock(&sAdoptedLock);
    if (host->mPrevAdopted)
    {
        host->mPrevAdopted->mNextAdopted = host->mNextAdopted;
    }
    else
    {
        sAdopted = host->mNextAdopted;
    }
    if (host->mNextAdopted)
    {
        host->mNextAdopted->mPrevAdopted = host->mPrevAdopted;
    }
    pthread_mutex_unlock(&sAdoptedLock);
    OSThreadHost* main = host;
    sMainHost.compare_exchange_strong(main, nullptr);
    tCurrent = nullptr;
    deleteHost(host);
}

void setup()
{
    pthread_key_create(&sAdoptedKey, releaseAdopted);
}

OSThread* adoptCurrentThread()
{
    pthread_once(&sSetupOnce, setup);
    OSThreadHost* host = newHost();
    if (!host)
    {
        // Nothing of the thread's work can run without its record.
        std::fprintf(stderr, "OS: no memory for the record of a thread\n");
        std::abort();
    }
    host->mThread = &host->mOwnBlock;
    host->mOwnBlock.mHost = host;
    host->mPthread = pthread_self();
    host->mRunning = true;
    pthread_mutex_lock(&sAdoptedLock);
    host->mNextAdopted = sAdopted;
    if (sAdopted)
    {
        sAdopted->mPrevAdopted = host;
    }
    sAdopted = host;
    pthread_mutex_unlock(&sAdoptedLock);
    pthread_setspecific(sAdoptedKey, host);
    if (OSHostIsMainThread())
    {
        sMainHost.store(host);
    }
    tCurrent = &host->mOwnBlock;
    return tCurrent;
}

void* threadEntry(void* value)
{
    OSThreadHost* host = static_cast<OSThreadHost*>(value);
    tCurrent = host->mThread;
    pthread_mutex_lock(&host->mLock);
    while (host->mSuspendCount.load() > 0)
    {
        pthread_cond_wait(&host->mChanged, &host->mLock);
    }
    host->mRunning = true;
    pthread_mutex_unlock(&host->mLock);

    void* result = host->mFunction(host->mParam);

    pthread_mutex_lock(&host->mLock);
    host->mResult = result;
    host->mRunning = false;
    host->mTerminated = true;
    pthread_cond_broadcast(&host->mChanged);
    pthread_mutex_unlock(&host->mLock);
    return result;
}

timespec deadlineAfter(long milliseconds)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += (milliseconds % 1000) * 1000000;
    if (deadline.tv_nsec >= 1000000000)
    {
        deadline.tv_nsec -= 1000000000;
        deadline.tv_sec += 1;
    }
    return deadline;
}

// The suspension point of a thread that holds no lock. The common case (not
// suspended) is a few loads, inlined into the lock paths.
__attribute__((noinline)) void stopHere(OSThreadHost* host)
{
    pthread_mutex_lock(&host->mLock);
    stopWhileSuspended(host);
    pthread_mutex_unlock(&host->mLock);
}

inline void stopIfSuspended()
{
    OSThread* self = tCurrent;
    if (!self)
    {
        return;
    }
    OSThreadHost* host = self->mHost;
    if (host && host->mSuspendCount.load() != 0)
    {
        stopHere(host);
    }
}

} // namespace

void OSHostSuspensionPoint()
{
    if (tLocksHeld == 0)
    {
        stopIfSuspended();
    }
}

void OSHostLockTaken()
{
    ++tLocksHeld;
}

void OSHostTakingLock()
{
    if (tLocksHeld == 0)
    {
        stopIfSuspended();
    }
    ++tLocksHeld;
}

void OSHostLockReleased()
{
    if (--tLocksHeld == 0)
    {
        stopIfSuspended();
    }
}

bool OSHostIsThreadStopped(OSThread* thread)
{
    OSThreadHost* host = thread ? thread->mHost : nullptr;
    if (!host)
    {
        return false;
    }
    pthread_mutex_lock(&host->mLock);
    const bool stopped = host->mStopped;
    pthread_mutex_unlock(&host->mLock);
    return stopped;
}

bool OSCreateThread(OSThread* thread, OSThreadStartFunction function, void* param, void*, uint32_t stackSize,
                    int32_t, uint16_t)
{
    pthread_once(&sSetupOnce, setup);
    thread->mHost = nullptr;
    OSThreadHost* host = newHost();
    if (!host)
    {
        return false;
    }
    host->mThread = thread;
    host->mCreated = true;
    host->mFunction = function;
    host->mParam = param;
    host->mSuspendCount.store(1);

    size_t hostStackSize =
        stackSize < OS_HOST_MIN_THREAD_STACK_SIZE ? OS_HOST_MIN_THREAD_STACK_SIZE : stackSize;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    hostStackSize = (hostStackSize + kSanitizerStackAllowance + page - 1) / page * page;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, hostStackSize);
    // The record is published before the thread exists, so that the thread
    // finds it through its control block.
    thread->mHost = host;
    const int error = pthread_create(&host->mPthread, &attributes, threadEntry, host);
    pthread_attr_destroy(&attributes);
    if (error != 0)
    {
        thread->mHost = nullptr;
        deleteHost(host);
        return false;
    }
    return true;
}

OSThread* OSGetCurrentThread()
{
    OSThread* current = tCurrent;
    return current ? current : adoptCurrentThread();
}

int32_t OSSuspendThread(OSThread* thread)
{
    OSThreadHost* host = thread ? thread->mHost : nullptr;
    if (!host)
    {
        return 0;
    }
    pthread_mutex_lock(&host->mLock);
    const int32_t previous = host->mSuspendCount.load();
    if (host->mTerminated)
    {
        pthread_mutex_unlock(&host->mLock);
        return previous;
    }
    host->mSuspendCount.store(previous + 1);
    if (previous == 0 && host->mRunning)
    {
        if (thread == tCurrent)
        {
            stopWhileSuspended(host);
        }
        else
        {
            // Wait, for a bounded time, for the thread to stop: callers expect
            // it stopped on return, as on the console.
            const timespec deadline = deadlineAfter(kStopWaitMilliseconds);
            while (!host->mStopped && !host->mTerminated && host->mSuspendCount.load() > 0)
            {
                if (pthread_cond_timedwait(&host->mChanged, &host->mLock, &deadline) == ETIMEDOUT)
                {
                    break;
                }
            }
        }
    }
    pthread_mutex_unlock(&host->mLock);
    return previous;
}

int32_t OSResumeThread(OSThread* thread)
{
    OSThreadHost* host = thread ? thread->mHost : nullptr;
    if (!host)
    {
        return 0;
    }
    pthread_mutex_lock(&host->mLock);
    const int32_t previous = host->mSuspendCount.load();
    if (previous > 0)
    {
        host->mSuspendCount.store(previous - 1);
        if (previous == 1)
        {
            pthread_cond_broadcast(&host->mChanged);
        }
    }
    pthread_mutex_unlock(&host->mLock);
    return previous;
}

bool OSIsThreadTerminated(OSThread* thread)
{
    OSThreadHost* host = thread ? thread->mHost : nullptr;
    if (!host)
    {
        return true;
    }
    pthread_mutex_lock(&host->mLock);
    const bool terminated = host->mTerminated;
    pthread_mutex_unlock(&host->mLock);
    return terminated;
}

bool OSJoinThread(OSThread* thread, void** result)
{
    OSThreadHost* host = thread ? thread->mHost : nullptr;
    if (!host || !host->mCreated || thread == tCurrent)
    {
        return false;
    }
    if (pthread_join(host->mPthread, nullptr) != 0)
    {
        return false;
    }
    if (result)
    {
        *result = host->mResult;
    }
    thread->mHost = nullptr;
    deleteHost(host);
    return true;
}

bool OSHostIsMainThread()
{
    return syscall(SYS_gettid) == getpid();
}

bool OSHostRunOnMainThread(void (*task)(), int64_t waitMilliseconds)
{
    OSThreadHost* host = sMainHost.load();
    if (!host || !task || OSHostIsMainThread())
    {
        return false;
    }
    pthread_mutex_lock(&host->mLock);
    // Suspended, it stops at its next suspension point, and the task is
    // waiting for it there.
    host->mTask = task;
    host->mSuspendCount.store(host->mSuspendCount.load() + 1);
    pthread_cond_broadcast(&host->mChanged);
    const timespec deadline = deadlineAfter(static_cast<long>(waitMilliseconds));
    while (host->mTask != nullptr)
    {
        if (pthread_cond_timedwait(&host->mChanged, &host->mLock, &deadline) == ETIMEDOUT)
        {
            break;
        }
    }
    const bool taken = host->mTask == nullptr;
    host->mTask = nullptr;
    pthread_mutex_unlock(&host->mLock);
    return taken;
}
