// Threads over the host's threads.
//
// Suspension: the console can stop any thread wherever it is. The host does
// the same with a signal whose handler parks the thread until it is resumed;
// a thread that suspends itself, or one that has not yet been let run, waits
// on its record's condition variable instead.
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/os/os.h"

struct OSThreadHost
{
    OSThread* mThread = nullptr; // the control block this record serves
    pthread_t mPthread{};
    bool mCreated = false; // started by OSCreateThread (and so joinable)
    pthread_mutex_t mLock;
    pthread_cond_t mChanged;
    std::atomic<int32_t> mSuspendCount{0};
    // Where the signal handler stands: 0 not parked, 1 parked, 2 parked and
    // claimed by a later suspension before the handler woke from the resume.
    std::atomic<int32_t> mParkState{0};
    bool mRunning = false; // past the start gate
    bool mTerminated = false;
    sem_t mParked; // posted by the handler once the thread is parked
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

// The thread sanitizer keeps about 800 KB of per-thread state at the top of
// each thread's stack; without this extra room it would eat the thread's own.
#if defined(__SANITIZE_THREAD__)
constexpr size_t kSanitizerStackAllowance = 1024 * 1024;
#else
constexpr size_t kSanitizerStackAllowance = 0;
#endif

pthread_once_t sSetupOnce = PTHREAD_ONCE_INIT;
int sSuspendSignal = 0;
int sResumeSignal = 0;
pthread_key_t sAdoptedKey;
pthread_mutex_t sAdoptedLock = PTHREAD_MUTEX_INITIALIZER;
// Keeps adopted records reachable (and listed) while their threads live.
OSThreadHost* sAdopted = nullptr;

OSThreadHost* newHost()
{
    void* memory = std::calloc(1, sizeof(OSThreadHost));
    if (!memory)
    {
        return nullptr;
    }
    OSThreadHost* host = ::new (memory) OSThreadHost();
    pthread_mutex_init(&host->mLock, nullptr);
    pthread_cond_init(&host->mChanged, nullptr);
    sem_init(&host->mParked, 0, 0);
    return host;
}

void deleteHost(OSThreadHost* host)
{
    sem_destroy(&host->mParked);
    pthread_cond_destroy(&host->mChanged);
    pthread_mutex_destroy(&host->mLock);
    host->~OSThreadHost();
    std::free(host);
}

void suspendHandler(int)
{
    const int savedErrno = errno;
    OSThreadHost* host = tCurrent->mHost;
    host->mParkState.store(1);
    sem_post(&host->mParked);
    sigset_t waitMask;
    sigfillset(&waitMask);
    sigdelset(&waitMask, sResumeSignal);
    for (;;)
    {
        if (host->mSuspendCount.load() == 0)
        {
            int expected = 1;
            if (host->mParkState.compare_exchange_strong(expected, 0))
            {
                break;
            }
            // A new suspension claimed the parked thread; stay parked for it.
            host->mParkState.store(1);
            continue;
        }
        sigsuspend(&waitMask);
    }
    errno = savedErrno;
}

void resumeHandler(int) {}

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
    tCurrent = nullptr;
    deleteHost(host);
}

void setup()
{
    sSuspendSignal = SIGRTMIN + 2;
    sResumeSignal = SIGRTMIN + 3;

    struct sigaction action = {};
    action.sa_handler = suspendHandler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Held back while the handler runs, except inside its sigsuspend, so that a
    // resume sent between its test and its sleep is not lost.
    sigaddset(&action.sa_mask, sResumeSignal);
    sigaction(sSuspendSignal, &action, nullptr);

    action.sa_handler = resumeHandler;
    sigemptyset(&action.sa_mask);
    sigaction(sResumeSignal, &action, nullptr);

    pthread_key_create(&sAdoptedKey, releaseAdopted);
}

OSThread* adoptCurrentThread()
{
    pthread_once(&sSetupOnce, setup);
    OSThreadHost* host = newHost();
    if (!host)
    {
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

} // namespace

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
            while (host->mSuspendCount.load() > 0)
            {
                pthread_cond_wait(&host->mChanged, &host->mLock);
            }
        }
        else
        {
            // A thread still parked from an earlier suspension (its handler not
            // yet woken) is claimed instead of being signalled again: its handler
            // has the signal blocked and could not answer.
            int32_t state = host->mParkState.load();
            bool claimed = false;
            while (state != 0 && !(claimed = host->mParkState.compare_exchange_weak(state, 2)))
            {
            }
            if (!claimed)
            {
                // Not parked: stop it, and return only once it is stopped, as the
                // console does.
                pthread_kill(host->mPthread, sSuspendSignal);
                while (sem_wait(&host->mParked) != 0 && errno == EINTR)
                {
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
            if (host->mParkState.load() != 0)
            {
                pthread_kill(host->mPthread, sResumeSignal);
            }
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
