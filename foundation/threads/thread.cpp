#include "foundation/threads/thread.h"

// What the thread runs on: the owner, the operating system's control block
// and the stack.
struct cFxThread::sThreadBlock
{
    cFxThread* mOwner;
    OSThread mOSThread;
    uint8_t* mStackBase;
    int32_t mStackSize;
};

cFxThread::cFxThread(const cFxThreadParams& params)
    : mStop(false), mParams(params), mBlock(new sThreadBlock()), mThreadId(nullptr), mStarted(false)
{
    mBlock->mOwner = this;
    mBlock->mStackSize = params.mStackSize > 0 ? params.mStackSize : 0;
    mBlock->mStackBase = new uint8_t[static_cast<size_t>(mBlock->mStackSize)];
}

cFxThread::~cFxThread()
{
    mStop.store(true);
    // Joined rather than cancelled: a thread stopped at an arbitrary point
    // would leave the locks it holds taken for ever.
    if (mStarted)
    {
        OSJoinThread(&mBlock->mOSThread, nullptr);
    }
    delete[] mBlock->mStackBase;
    delete mBlock;
}

void cFxThread::start()
{
    if (mStarted)
    {
        return;
    }
    if (!OSCreateThread(&mBlock->mOSThread, threadProc, mBlock, mBlock->mStackBase + mBlock->mStackSize,
                        static_cast<uint32_t>(mBlock->mStackSize), OS_PRIORITY_MAX, 0))
    {
        return;
    }
    mStarted = true;
    OSResumeThread(&mBlock->mOSThread);
}

void* cFxThread::threadProc(void* block)
{
    cFxThread* owner = static_cast<sThreadBlock*>(block)->mOwner;
    owner->mThreadId.store(OSGetCurrentThread(), std::memory_order_release);
    owner->run();
    return nullptr;
}

void cFxThread::sleep(bool doSleep)
{
    if (doSleep)
    {
        OSSleepTicks(OSMillisecondsToTicks(1));
    }
}

OSThread* cFxThread::getCallerThreadId()
{
    return OSGetCurrentThread();
}
