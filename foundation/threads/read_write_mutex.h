// Many readers or one writer. Readers take one of n slots; a writer takes all
// of them. The writer may nest its write locks and take read locks of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os/os.h"

// The slots and the writer's claim live in one atomic word, so that the
// uncontended paths are one atomic step each: a reader takes or returns one
// slot, a writer takes every slot together with the claim when no reader holds
// one, and returns them all at once. Only a thread that must wait sleeps on
// the word. A writer that finds readers inside claims the lock first (keeping
// other writers out) and then gathers the slots as readers return them,
// competing with arriving readers for each one: writers are not preferred.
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
    static constexpr int32_t kWriterClaim = 1 << 30;
    static constexpr int32_t kSlotMask = kWriterClaim - 1;

    void gatherSlots();
    void sleepWhile(int32_t state);
    void wakeSleepers();

    std::atomic<int32_t> mState; // free slots | kWriterClaim
    std::atomic<int32_t> mSleepers;
    int32_t mSlotCount;
    int32_t mWriteDepth; // touched only by the writer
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
