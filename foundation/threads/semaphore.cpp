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
    const int32_t maximum = mMaximum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(mMaximum);
    OSHostSignalSemaphoreBelow(&mSemaphore, maximum);
}
