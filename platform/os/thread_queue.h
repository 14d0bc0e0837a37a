// Thread queues: a thread sleeps on a queue until another thread (or a
// callback at interrupt time) wakes every sleeper of that queue.
#pragma once

#include <pthread.h>

#include <cstdint>

struct OSThreadQueue
{
    pthread_mutex_t mLock;
    pthread_cond_t mWoken;
    uint32_t mWakeCount; // wake-ups so far; a sleeper waits for it to change
};

void OSInitThreadQueue(OSThreadQueue* queue);

// Called with interrupts disabled, as on the console: the interrupt lock is
// given up while the thread sleeps and held again when it returns, and a
// wake-up issued after the caller disabled interrupts is never missed.
// Called with interrupts enabled it sleeps the same way.
void OSSleepThread(OSThreadQueue* queue);
// Wakes every thread sleeping on the queue.
void OSWakeupThread(OSThreadQueue* queue);
