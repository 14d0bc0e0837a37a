// Disabling interrupts on a single-core console keeps every other thread out;
// on the host that is one process-wide lock, held by the disabling thread.
#include <pthread.h>

#include "platform/os/os.h"

namespace
{

pthread_mutex_t sInterruptLock = PTHREAD_MUTEX_INITIALIZER;
thread_local bool tInterruptsDisabled = false;

} // namespace

int OSDisableInterrupts()
{
    if (tInterruptsDisabled)
    {
        return 0;
    }
    OSHostSuspensionPoint();
    pthread_mutex_lock(&sInterruptLock);
    OSHostLockTaken();
    tInterruptsDisabled = true;
    return 1;
}

int OSRestoreInterrupts(int level)
{
    const int previous = tInterruptsDisabled ? 0 : 1;
    if (level != 0 && tInterruptsDisabled)
    {
        tInterruptsDisabled = false;
        pthread_mutex_unlock(&sInterruptLock);
        OSHostLockReleased();
    }
    return previous;
}
