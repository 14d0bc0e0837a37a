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
