// Many readers or one writer. Readers take one of n slots; a writer takes all
// of them. The writer may nest its write locks and take read locks of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/mutex.h"
#include "foundation/semaphore.h"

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
