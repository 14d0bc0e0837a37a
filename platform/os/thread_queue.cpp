#include "platform/os/thread_queue.h"

#include "platform/os/os.h"

void OSInitThreadQueue(OSThreadQueue* queue)
{
    pthread_mutex_init(&queue->mLock, nullptr);
    pthread_cond_init(&queue->mWoken, nullptr);
    queue->mWakeCount = 0;
}

void OSSleepThread(OSThreadQueue* queue)
{
    // Taking the queue's lock before giving up the interrupt lock closes the
    // gap in which a waker (who holds the interrupt lock) could come and go.
    const int level = OSDisableInterrupts();
    pthread_mutex_lock(&queue->mLock);
    const uint32_t seen = queue->mWakeCount;
    OSRestoreInterrupts(1);
    while (queue->mWakeCount == seen)
        pthread_cond_wait(&queue->mWoken, &queue->mLock);
    pthread_mutex_unlock(&queue->mLock);
    // One lock order everywhere: interrupts, then the queue.
    if (level == 0)
        OSDisableInterrupts();
}

void OSWakeupThread(OSThreadQueue* queue)
{
    pthread_mutex_lock(&queue->mLock);
    ++queue->mWakeCount;
    pthread_cond_broadcast(&queue->mWoken);
    pthread_mutex_unlock(&queue->mLock);
}
