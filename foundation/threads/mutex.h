// A recursive lock: the owning thread may lock again and unlocks as often.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os/os.h"

// The lock is one atomic word (0 free, 1 held, 2 held and another thread may
// sleep on it): taking a free lock and releasing one nobody waits for are one
// atomic step each, and only a thread that finds the lock held sleeps, on the
// word. The owner's identity sits beside the word; only the owner itself can
// match it, so comparing it without the lock never lets another thread in.
// Towards thread suspension the lock behaves like the OS mutex: a thread
// stops only at its first lock or last release, never while it holds one.
class cFxMutex
{
public:
    constexpr cFxMutex() = default;
    ~cFxMutex() = default;
    cFxMutex(const cFxMutex&) = delete;
    cFxMutex& operator=(const cFxMutex&) = delete;

    // Blocks while another thread owns the lock.
    void wait()
    {
        const void* self = &tFxMutexIdentity;
        if (mOwner.load(std::memory_order_relaxed) == self)
        {
            ++mDepth;
            return;
        }
        // Taking a first lock is a suspension point; from here on the thread
        // counts as holding a lock, so it no longer stops.
        OSHostTakingLock();
        int32_t expected = 0;
        if (!mState.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            waitContended();
        mOwner.store(self, std::memory_order_relaxed);
        mDepth = 1;
    }
    // Unlocks one level. A release by a thread that does not own the lock is
    // refused and has no effect.
    void release()
    {
        if (mOwner.load(std::memory_order_relaxed) != &tFxMutexIdentity)
            return;
        if (--mDepth > 0)
            return;
        mOwner.store(nullptr, std::memory_order_relaxed);
        if (mState.exchange(0, std::memory_order_release) == 2)
            wakeWaiter();
        // Releasing the last lock a thread holds is a suspension point.
        OSHostLockReleased();
    }

private:
    // Its address identifies the calling thread: unique among the living
    // threads, and read without a call.
    static inline thread_local char tFxMutexIdentity = 0;

    void waitContended();
    void wakeWaiter();

    std::atomic<int32_t> mState{0};
    std::atomic<const void*> mOwner{nullptr};
    int32_t mDepth = 0; // touched only by the owner
};

// Holds a mutex for its scope. A null mutex (a lock not created yet, or
// thread safety switched off) is not taken.
class cFxMutexLock
{
public:
    explicit cFxMutexLock(cFxMutex* mutex) : mMutex(mutex)
    {
        if (mMutex != nullptr)
            mMutex->wait();
    }
    explicit cFxMutexLock(cFxMutex& mutex) : cFxMutexLock(&mutex) {}
    ~cFxMutexLock()
    {
        if (mMutex != nullptr)
            mMutex->release();
    }
    cFxMutexLock(const cFxMutexLock&) = delete;
    cFxMutexLock& operator=(const cFxMutexLock&) = delete;

private:
    cFxMutex* mMutex;
};
