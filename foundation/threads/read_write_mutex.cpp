#include "foundation/threads/read_write_mutex.h"

#include "foundation/threads/thread.h"

cFxReadWriteMutex::cFxReadWriteMutex(unsigned int n)
    : mReaderSlots(n, n), mSlotCount(n), mWriteDepth(0), mWriter(nullptr)
{
}

cFxReadWriteMutex::~cFxReadWriteMutex() = default;

void cFxReadWriteMutex::lockRead()
{
    if (mWriter.load(std::memory_order_relaxed) == cFxThread::getCallerThreadId())
    {
        return;
    }
    mReaderSlots.wait();
}

void cFxReadWriteMutex::unlockRead()
{
    if (mWriter.load(std::memory_order_relaxed) == cFxThread::getCallerThreadId())
    {
        return;
    }
    mReaderSlots.release();
}

void cFxReadWriteMutex::lockWrite()
{
    mWriterLock.wait();
    if (mWriteDepth == 0)
    {
        for (unsigned int i = 0; i < mSlotCount; ++i)
        {
            mReaderSlots.wait();
        }
        mWriter.store(cFxThread::getCallerThreadId(), std::memory_order_relaxed);
    }
    ++mWriteDepth;
}

void cFxReadWriteMutex::unlockWrite()
{
    if (--mWriteDepth == 0)
    {
        mWriter.store(nullptr, std::memory_order_relaxed);
        for (unsigned int i = 0; i < mSlotCount; ++i)
        {
            mReaderSlots.release();
        }
    }
    mWriterLock.release();
}
