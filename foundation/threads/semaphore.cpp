#include "foundation/threads/semaphore.h"

cFxSemaphore::cFxSemaphore(unsigned int maximum, unsigned int initial) : mMaximum(maximum)
{
    OSInitSemaphore(&mSemaphore, static_cast<int32_t>(initial));
}

cFxSemaphore::~cFxSemaphore() = default;

void cFxSemaphore::wait()
{
    OSWaitSemaphore(&mSemaphore);
}

void cFxSemaphore::release()
{
    // Test and signal as one step, so no other release slips in between and
    // lifts the count past the maximum.
    const int level = OSDisableInterrupts();
    if (static_cast<unsigned int>(OSGetSemaphoreCount(&mSemaphore)) < mMaximum)
    {
        OSSignalSemaphore(&mSemaphore);
    }
    OSRestoreInterrupts(level);
}
