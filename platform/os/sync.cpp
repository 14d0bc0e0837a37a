// Mutexes and semaphores.
//
// Semaphores take and give their count with atomic steps and sleep on a futex
// only when the count is 0; a signaller makes the wake-up call only when a
// thread has said it sleeps. The sleeper raises its mark before the kernel
// re-reads the count, and the signaller reads the mark after changing the
// count (both sequentially consistent), so one of the two always sees the
// other: no wake-up is lost.
#include <linux/futex.h>
#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/os/os.h"

namespace
{

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) && std::atomic<int32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit integer");

int* futexWord(std::atomic<int32_t>* word)
{
    return reinterpret_cast<int*>(word);
}

void sleepOnCount(OSSemaphore* semaphore)
{
    semaphore->mSleepers.fetch_add(1);
    OSHostSleepWhileEqual(&semaphore->mCount, 0);
    semaphore->mSleepers.fetch_sub(1);
}

void wakeOne(OSSemaphore* semaphore)
{
    if (semaphore->mSleepers.load() != 0)
    {
        OSHostWake(&semaphore->mCount, 1);
    }
}

} // namespace

std::atomic<int32_t> gOSHostBarrierMode{0};

int32_t OSHostFindBarrierMode()
{
    static const int32_t mode =
        syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 ? 1 : 2;
    gOSHostBarrierMode.store(mode, std::memory_order_relaxed);
    return mode;
}

void OSHostHeavyBarrier()
{
    if (OSHostHasHeavyBarrier())
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

void OSHostSleepWhileEqual(std::atomic<int32_t>* word, int32_t expected)
{
    syscall(SYS_futex, futexWord(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void OSHostWake(std::atomic<int32_t>* word, int32_t count)
{
    syscall(SYS_futex, futexWord(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

void OSInitMutex(OSMutex* mutex)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex->mHost, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void OSLockMutex(OSMutex* mutex)
{
    OSHostSuspensionPoint();
    pthread_mutex_lock(&mutex->mHost);
    OSHostLockTaken();
}

// An unlock by a thread that does not own the mutex is refused by the host
// and has no effect, as on the console.
void OSUnlockMutex(OSMutex* mutex)
{
    if (pthread_mutex_unlock(&mutex->mHost) == 0)
    {
        OSHostLockReleased();
    }
}

void OSInitSemaphore(OSSemaphore* semaphore, int32_t count)
{
    semaphore->mCount.store(count);
    semaphore->mSleepers.store(0);
}

int32_t OSWaitSemaphore(OSSemaphore* semaphore)
{
    int32_t count = semaphore->mCount.load(std::memory_order_relaxed);
    for (;;)
    {
        if (count > 0)
        {
            if (semaphore->mCount.compare_exchange_weak(count, count - 1, std::memory_order_acquire,
                                                        std::memory_order_relaxed))
            {
                OSHostSuspensionPoint();
                return count;
            }
            continue;
        }
        sleepOnCount(semaphore);
        count = semaphore->mCount.load(std::memory_order_relaxed);
    }
}

int32_t OSSignalSemaphore(OSSemaphore* semaphore)
{
    const int32_t previous = semaphore->mCount.fetch_add(1);
    wakeOne(semaphore);
    return previous;
}

int32_t OSHostSignalSemaphoreBelow(OSSemaphore* semaphore, int32_t maximum)
{
    int32_t count = semaphore->mCount.load(std::memory_order_relaxed);
    do
    {
        if (count >= maximum)
        {
            return count;
        }
    } while (!semaphore->mCount.compare_exchange_weak(count, count + 1));
    wakeOne(semaphore);
    return count;
}

int32_t OSGetSemaphoreCount(OSSemaphore* semaphore)
{
    return semaphore->mCount.load();
}
