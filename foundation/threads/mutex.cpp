#include "foundation/threads/mutex.h"

cFxMutex::cFxMutex()
{
    OSInitMutex(&mMutex);
}

// The host mutex holds no resource that needs returning.
cFxMutex::~cFxMutex() = default;

void cFxMutex::wait()
{
    OSLockMutex(&mMutex);
}

void cFxMutex::release()
{
    OSUnlockMutex(&mMutex);
}
