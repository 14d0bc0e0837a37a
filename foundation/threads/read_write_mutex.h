// Many readers or one writer. Readers take one of n slots; a writer takes all
// of them. The writer may nest its write locks and take read locks of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/threads/mutex.h"
#include "foundation/threads/semaphore.h"

class cFxReadWriteMutex
{
public:
    explicit cFxReadWriteMutex(unsigned int n);
    ~cFxReadWriteMutex();
    cFxReadWriteMutex(const cFxReadWriteMutex&) = delete;
    cFxReadWriteMutex& operator=(const cFxReadWriteMutex&) = delete;

    void lockRead();
    void unlockRead();
    void lockWrite();
    void unlockWrite();

private:
    cFxSemaphore mReaderSlots;
    cFxMutex mWriterLock;
    unsigned int mSlotCount;
    int32_t mWriteDepth; // touched only by the writer lock's owner
    // Compared without a lock by every caller: only the writer itself can match
    // its own identity, so a stale value never lets another thread through.
    std::atomic<OSThread*> mWriter;
};

// Hold a read-write mutex for reading or writing for their scope.
class cFxReadLock
{
public:
    explicit cFxReadLock(cFxReadWriteMutex& mutex) : mMutex(mutex) { mMutex.lockRead(); }
    ~cFxReadLock() { mMutex.unlockRead(); }
    cFxReadLock(const cFxReadLock&) = delete;
    cFxReadLock& operator=(const cFxReadLock&) = delete;

private:
    cFxReadWriteMutex& mMutex;
};

class cFxWriteLock
{
public:
    explicit cFxWriteLock(cFxReadWriteMutex& mutex) : mMutex(mutex) { mMutex.lockWrite(); }
    ~cFxWriteLock() { mMutex.unlockWrite(); }
    cFxWriteLock(const cFxWriteLock&) = delete;
    cFxWriteLock& operator=(const cFxWriteLock&) = delete;

private:
    cFxReadWriteMutex& mMutex;
};
