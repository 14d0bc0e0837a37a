#include "foundation/threads/mutex.h"

// A thread that finds the lock held marks it 2 before it sleeps, and the
// kernel sleeps only while the word still reads 2; a release swaps the word
// to 0 and wakes a sleeper when it took a 2 out. The woken thread marks the
// word 2 again as it takes the lock, since other sleepers may remain, so no
// wake-up is lost (at worst one release makes a call that finds nobody).

namespace
{
constexpr int kSpinsBeforeSleeping = 64;
} // namespace

void cFxMutex::waitContended()
{
    // Holders keep the lock briefly: a short spin usually sees it free
    // without a system call.
    for (int spin = 0; spin < kSpinsBeforeSleeping; ++spin)
    {
        int32_t expected = 0;
        if (mState.load(std::memory_order_relaxed) == 0 &&
            mState.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    while (mState.exchange(2, std::memory_order_acquire) != 0)
        OSHostSleepWhileEqual(&mState, 2);
}

void cFxMutex::wakeWaiter()
{
    OSHostWake(&mState, 1);
}
