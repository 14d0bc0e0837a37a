// Services that exist once per program, reached through a class-level pointer.
#pragma once

#include <cstring>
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
// never constructs again.
template <class T> class tFxAutoCreateSingleton : public tFxSingleton<T>
{
public:
    static T* getIt()
    {
        // Zero-initialised static storage with no guard or destructor: the first
        // call can come from any static initialiser.
        alignas(T) static unsigned char it[sizeof(T)];
        if (firstTime)
        {
            std::memset(it, 0, sizeof(T));
            ::new (static_cast<void*>(it)) T;
            firstTime = 0;
        }
        return tFxSingleton<T>::mIt;
    }

private:
    static inline unsigned char firstTime = 1;
};
