// Services that exist once per program, reached through a class-level pointer.
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

// T derives from tFxSingleton<T>. Constructing a T records it; destroying it
// clears the pointer. The last instance constructed wins.
template <class T> class tFxSingleton
{
public:
    tFxSingleton() { mIt = static_cast<T*>(this); }
    ~tFxSingleton() { mIt = nullptr; }

    // Constant-initialised, so valid before any dynamic initialiser runs.
    static inline T* mIt = nullptr;
};

// Creates the instance in static storage on the first getIt, so that static
// initialisers running before main can use it. The storage is never destroyed
// automatically; once the owner destroys the instance, getIt returns null and
// never constructs again. Threads whose first calls meet construct the
// instance once: the others wait until it is complete. The constructor must
// not call getIt of its own class.
template <class T> class tFxAutoCreateSingleton : public tFxSingleton<T>
{
public:
    static T* getIt()
    {
        if (!mBuilt.load(std::memory_order_acquire))
        {
            build();
        }
        return tFxSingleton<T>::mIt;
    }

private:
    static void build()
    {
        std::lock_guard<std::mutex> hold(mBuildLock);
        if (mBuilt.load(std::memory_order_relaxed))
        {
            return;
        }
        // Zero-initialised static storage with no guard or destructor.
        alignas(T) static unsigned char it[sizeof(T)];
        std::memset(it, 0, sizeof(T));
        ::new (static_cast<void*>(it)) T;
        mBuilt.store(true, std::memory_order_release);
    }

    // Both constant-initialised: the first call can come from any static
    // initialiser.
    static inline std::atomic<bool> mBuilt{false};
    static inline std::mutex mBuildLock;
};
