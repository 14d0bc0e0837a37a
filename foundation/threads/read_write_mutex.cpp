#include "foundation/threads/read_write_mutex.h"

#include <climits>

#include "foundation/threads/thread.h"

// A sleeper raises the sleeper count before the kernel re-reads the word;
// every change of the word that may let a sleeper in is followed by a read of
// that count. Both sides order their store before their load (the readers'
// read-modify-writes are sequentially consistent; the writer's release is a
// plain store followed by a compiler barrier, paired with the heavy barrier
// the sleeper passes, where the host has one), so one of the two sees the
// other: no wake-up is lost.

namespace
{
constexpr int kReadWriteSpins = 64;

// The caller's identity, asked of the OS once per thread: every lock and
// unlock compares it.
thread_local OSThread* tCaller = nullptr;

OSThread* caller()
{
    OSThread* self = tCaller;
    if (self == nullptr)
        self = tCaller = cFxThread::getCallerThreadId();
    return self;
}
} // namespace

cFxReadWriteMutex::cFxReadWriteMutex(unsigned int n)
    : mState(static_cast<int32_t>(n & kSlotMask)), mSleepers(0),
      mSlotCount(static_cast<int32_t>(n & kSlotMask)), mWriteDepth(0), mWriter(nullptr)
{
}

cFxReadWriteMutex::~cFxReadWriteMutex() = default;

void cFxReadWriteMutex::sleepWhile(int32_t state)
{
    // Holders keep the lock for tens of nanoseconds: a short spin usually sees
    // the word change without a system call.
    for (int spin = 0; spin < kReadWriteSpins; ++spin)
    {
        if (mState.load(std::memory_order_relaxed) != state)
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    mSleepers.fetch_add(1);
    OSHostHeavyBarrier();
    OSHostSleepWhileEqual(&mState, state);
    mSleepers.fetch_sub(1);
}

void cFxReadWriteMutex::wakeSleepers()
{
    // Readers and writers sleep on the same word, and one returned slot may be
    // what a gathering writer or any reader waits for: wake them all.
    if (mSleepers.load() != 0)
        OSHostWake(&mState, INT_MAX);
}

void cFxReadWriteMutex::lockRead()
{
    if (mWriter.load(std::memory_order_relaxed) == caller())
        return;
    int32_t state = mState.load(std::memory_order_relaxed);
    for (;;)
    {
        if ((state & kSlotMask) != 0)
        {
            if (mState.compare_exchange_weak(state, state - 1, std::memory_order_acquire,
                                             std::memory_order_relaxed))
                return;
            continue;
        }
        sleepWhile(state);
        state = mState.load(std::memory_order_relaxed);
    }
}

void cFxReadWriteMutex::unlockRead()
{
    if (mWriter.load(std::memory_order_relaxed) == caller())
        return;
    int32_t state = mState.load(std::memory_order_relaxed);
    do
    {
        // A surplus release is ignored, as the slot semaphore's is.
        if ((state & kSlotMask) >= mSlotCount)
            return;
    } while (!mState.compare_exchange_weak(state, state + 1));
    wakeSleepers();
}

void cFxReadWriteMutex::lockWrite()
{
    OSThread* const self = caller();
    if (mWriter.load(std::memory_order_relaxed) == self)
    {
        ++mWriteDepth;
        return;
    }
    int32_t allFree = mSlotCount;
    if (!mState.compare_exchange_strong(allFree, kWriterClaim, std::memory_order_acquire,
                                        std::memory_order_relaxed))
        gatherSlots();
    mWriter.store(self, std::memory_order_relaxed);
    mWriteDepth = 1;
}

void cFxReadWriteMutex::gatherSlots()
{
    int32_t taken = 0;
    int32_t state = mState.load(std::memory_order_relaxed);
    // First the claim, with whatever slots are free at that moment.
    for (;;)
    {
        if ((state & kWriterClaim) != 0)
        {
            sleepWhile(state);
            state = mState.load(std::memory_order_relaxed);
            continue;
        }
        if (mState.compare_exchange_weak(state, kWriterClaim, std::memory_order_acquire,
                                         std::memory_order_relaxed))
        {
            taken = state;
            break;
        }
    }
    // Then every slot a reader gives back, until all are held.
    state = mState.load(std::memory_order_relaxed);
    while (taken < mSlotCount)
    {
        const int32_t free = state & kSlotMask;
        if (free == 0)
        {
            sleepWhile(state);
            state = mState.load(std::memory_order_relaxed);
            continue;
        }
        if (mState.compare_exchange_weak(state, kWriterClaim, std::memory_order_acquire,
                                         std::memory_order_relaxed))
        {
            taken += free;
            state = kWriterClaim;
        }
    }
}

void cFxReadWriteMutex::unlockWrite()
{
    if (--mWriteDepth != 0)
        return;
    mWriter.store(nullptr, std::memory_order_relaxed);
    if (OSHostHasHeavyBarrier())
    {
        mState.store(mSlotCount, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    else
    {
        mState.store(mSlotCount);
    }
    wakeSleepers();
}
