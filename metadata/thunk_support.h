#pragma once

// What the generated hooks and thunks share: value slots read and written
// byte-wise (slots carry no alignment promise), and allocation by the class's
// own operator new where it has one, which reports failure as null.

#include <cstring>
#include <new>

template <class V> V hcLoadSlot(const void* slot)
{
    V value;
    std::memcpy(&value, slot, sizeof(value));
    return value;
}

template <class V> void hcStoreSlot(void* slot, V value)
{
    std::memcpy(slot, &value, sizeof(value));
}

inline void hcCopyFloat(void* to, const void* from)
{
    std::memcpy(to, from, sizeof(float));
}

// A new default T, or null when its allocation fails.
template <class T, class... Args> T* hcDeltaNew(Args... args)
{
    if constexpr (requires { T::operator new(sizeof(T)); })
        return new T(args...);
    else
        return new (std::nothrow) T(args...);
}
