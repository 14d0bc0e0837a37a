// A counting semaphore whose count never exceeds its maximum.
#pragma once

#include "platform/os/os.h"

class cFxSemaphore
{
public:
    cFxSemaphore(unsigned int maximum, unsigned int initial);
    ~cFxSemaphore();
    cFxSemaphore(const cFxSemaphore&) = delete;
    cFxSemaphore& operator=(const cFxSemaphore&) = delete;

    // Blocks while the count is 0, then takes one.
    void wait();
    // Gives one back; a release at the maximum is ignored.
    void release();

private:
    OSSemaphore mSemaphore;
    unsigned int mMaximum;
};
