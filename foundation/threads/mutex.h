// A recursive lock: the owning thread may lock again and unlocks as often.
#pragma once

#include "platform/os/os.h"

class cFxMutex
{
public:
    cFxMutex();
    ~cFxMutex();
    cFxMutex(const cFxMutex&) = delete;
    cFxMutex& operator=(const cFxMutex&) = delete;

    // Blocks while another thread owns the lock.
    void wait();
    // Unlocks one level.
    void release();

private:
    OSMutex mMutex;
};

// Holds a mutex for its scope. A null mutex (a lock not created yet, or
// thread safety switched off) is not taken.
class cFxMutexLock
{
public:
    explicit cFxMutexLock(cFxMutex* mutex) : mMutex(mutex)
    {
        if (mMutex != nullptr)
            mMutex->wait();
    }
    explicit cFxMutexLock(cFxMutex& mutex) : cFxMutexLock(&mutex) {}
    ~cFxMutexLock()
    {
        if (mMutex != nullptr)
            mMutex->release();
    }
    cFxMutexLock(const cFxMutexLock&) = delete;
    cFxMutexLock& operator=(const cFxMutexLock&) = delete;

private:
    cFxMutex* mMutex;
};
