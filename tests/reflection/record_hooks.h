#pragma once

// The parts of hand-written reflection records that both test fixtures share:
// the value-slot conversions generated property hooks perform between a
// member and a slot of its type's working size, the plain property hooks, and
// the class hooks that do not depend on how a fixture builds its objects.
//
// getHook and setHook find the conversions for a fixture's own classes and
// enums by argument-dependent lookup, so a fixture declares those beside its
// types (in the types' namespace), not here. Nothing here depends on the test
// framework: the fuzz targets build these records as well.

#include <cstdint>
#include <cstring>
#include <new>

#include "foundation/text/string.h"

namespace record_hooks
{

template <class V> V loadSlot(const void* slot)
{
    V value;
    std::memcpy(&value, slot, sizeof(value));
    return value;
}
template <class V> void storeSlot(void* slot, V value)
{
    std::memcpy(slot, &value, sizeof(value));
}

inline void writeSlot(void* slot, const std::int32_t& member)
{
    storeSlot<std::int64_t>(slot, member);
}
inline void readSlot(const void* slot, std::int32_t& member)
{
    member = static_cast<std::int32_t>(loadSlot<std::int64_t>(slot));
}
inline void writeSlot(void* slot, const float& member)
{
    storeSlot<double>(slot, member);
}
inline void readSlot(const void* slot, float& member)
{
    member = static_cast<float>(loadSlot<double>(slot));
}
inline void writeSlot(void* slot, const bool& member)
{
    storeSlot<std::uint8_t>(slot, member ? 1 : 0);
}
inline void readSlot(const void* slot, bool& member)
{
    member = loadSlot<std::uint8_t>(slot) != 0;
}
inline void writeSlot(void* slot, const cFxString<char16_t>& member)
{
    ::new (slot) cFxString<char16_t>(member);
}
inline void readSlot(const void* slot, cFxString<char16_t>& member)
{
    member = *static_cast<const cFxString<char16_t>*>(slot);
}
template <class T> void writeSlot(void* slot, T* const& member)
{
    storeSlot<void*>(slot, member);
}
template <class T> void readSlot(const void* slot, T*& member)
{
    member = static_cast<T*>(loadSlot<void*>(slot));
}

// Property hooks.
template <class C, auto Member> void getHook(void* object, void* slot, int)
{
    if (slot != nullptr)
        writeSlot(slot, static_cast<C*>(object)->*Member);
}
template <class C, auto Member> void setHook(void* object, void* slot, int)
{
    readSlot(slot, static_cast<C*>(object)->*Member);
}
template <class C, auto Count> std::int32_t getCountHook(void* object)
{
    return static_cast<C*>(object)->*Count;
}

// Class hooks.
template <class T> void destructHook(void* object)
{
    static_cast<T*>(object)->~T();
}
template <class T> void deleteHook(void* object)
{
    delete static_cast<T*>(object);
}
template <class T> void* identity(void* object)
{
    return object;
}

} // namespace record_hooks
