// Mutexes and semaphores.
#include <pthread.h>

#include "platform/os/os.h"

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
    pthread_mutex_init(&semaphore->mLock, nullptr);
    pthread_cond_init(&semaphore->mAvailable, nullptr);
    semaphore->mCount = count;
}

int32_t OSWaitSemaphore(OSSemaphore* semaphore)
{
    pthread_mutex_lock(&semaphore->mLock);
    while (semaphore->mCount <= 0)
    {
        pthread_cond_wait(&semaphore->mAvailable, &semaphore->mLock);
    }
    const int32_t previous = semaphore->mCount--;
    pthread_mutex_unlock(&semaphore->mLock);
    OSHostSuspensionPoint();
    return previous;
}

int32_t OSSignalSemaphore(OSSemaphore* semaphore)
{
    pthread_mutex_lock(&semaphore->mLock);
    const int32_t previous = semaphore->mCount++;
    pthread_cond_signal(&semaphore->mAvailable);
    pthread_mutex_unlock(&semaphore->mLock);
    return previous;
}

int32_t OSGetSemaphoreCount(OSSemaphore* semaphore)
{
    pthread_mutex_lock(&semaphore->mLock);
    const int32_t count = semaphore->mCount;
    pthread_mutex_unlock(&semaphore->mLock);
    return count;
}
