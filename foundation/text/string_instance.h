#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/memory/compacting/compacting_memory.h"

// The 16-bit character width is a 16-bit unit on every host (the console's
// wchar_t is 16 bits wide, Linux's is 32): strings of user-visible text hold
// UTF-16 code units in char16_t.

template <typename T> struct tFxOtherWidth;
template <> struct tFxOtherWidth<char>
{
    using type = char16_t;
};
template <> struct tFxOtherWidth<char16_t>
{
    using type = char;
};

// 8 to 16 bits sign-extends each byte (0x80-0xFF become 0xFF80-0xFFFF);
// 16 to 8 bits keeps the low byte, so a round trip through 16 bits keeps
// every 8-bit text unchanged.
inline char16_t FxWidenChar(char c)
{
    return static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c)));
}
inline char FxNarrowChar(char16_t c)
{
    return static_cast<char>(c & 0xFF);
}

template <typename To, typename From> inline To FxConvertChar(From c)
{
    if constexpr (sizeof(To) == sizeof(From))
    {
        return static_cast<To>(c);
    }
    else if constexpr (sizeof(To) == 2)
    {
        return FxWidenChar(c);
    }
    else
    {
        return FxNarrowChar(c);
    }
}

// The value a character contributes to hashing and ordering: 8-bit
// characters are signed, 16-bit characters unsigned.
inline int32_t FxCharValue(char c)
{
    return static_cast<signed char>(c);
}
inline int32_t FxCharValue(char16_t c)
{
    return static_cast<int32_t>(c);
}

// The character record behind every string kind and every interned name.
// One block of the compacting array heap holding n characters is exactly
// n * sizeof(T) + 16 bytes:
//   +0   link word: the record's own handle for a plain string; for a name
//        the next record of its intern bucket (0 at the end of the chain)
//   +4   reference count (number of string objects holding the handle)
//   +8   reserved, -1
//   +12  the n characters, then a NUL
// The length is not stored: it is (allocation size - 16) / sizeof(T).
// Handles are 32-bit slot numbers of the compacting memory, so the link word
// and the bucket heads hold them directly.
template <typename T> struct tFxStringInstance
{
    static constexpr int kOverhead = 16;
    static constexpr int kCharsOffset = 12;
    static constexpr int kBucketCount = 4096;

    FxCompactingHandle mLink;
    int32_t mReferenceCount;
    int32_t mReserved;

    T* getChars() { return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(this) + kCharsOffset); }
    const T* getChars() const
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(this) + kCharsOffset);
    }

    // Character count of the record, from its block's allocation size.
    int getSize() const
    {
        const unsigned long bytes =
            cFxCompactingMemoryManager::getAllocationSize(const_cast<tFxStringInstance*>(this));
        return static_cast<int>((bytes - kOverhead) / sizeof(T));
    }

    // The record's current address; valid until the next allocation in the
    // compacting array heap. The handle must not be null.
    static tFxStringInstance* fromHandle(FxCompactingHandle handle)
    {
        return static_cast<tFxStringInstance*>(
            tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getAddress(handle));
    }

    // h = h * 37 + c over n characters, wrapping in 32 bits (8-bit characters
    // signed, 16-bit unsigned). Interning, the release of a name and the
    // name-keyed tables all hash with it.
    // Four characters a step: h * 37^4 + c0 * 37^3 + c1 * 37^2 + c2 * 37 + c3
    // is the same sum modulo 2^32, with one multiplication on the chain from
    // step to step instead of four.
    static uint32_t hashText(const T* text, int n)
    {
        uint32_t h = 0;
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            h = h * 1874161u + static_cast<uint32_t>(FxCharValue(text[i])) * 50653u +
                static_cast<uint32_t>(FxCharValue(text[i + 1])) * 1369u +
                static_cast<uint32_t>(FxCharValue(text[i + 2])) * 37u +
                static_cast<uint32_t>(FxCharValue(text[i + 3]));
        }
        for (; i < n; ++i)
        {
            h = h * 37u + static_cast<uint32_t>(FxCharValue(text[i]));
        }
        return h;
    }

    // |h| & 4095, |h| the two's-complement magnitude (-2^31 keeps its value).
    static int bucketOf(uint32_t h)
    {
        uint32_t magnitude = (h & 0x80000000u) ? 0u - h : h;
        return static_cast<int>(magnitude & (kBucketCount - 1));
    }

    // Adds a holder to the record of a non-null handle.
    static void addHolder(FxCompactingHandle handle)
    {
        std::atomic_ref<int32_t>(fromHandle(handle)->mReferenceCount).fetch_add(1, std::memory_order_relaxed);
    }

    // Drops a holder of a non-null handle's record unless it is the last one,
    // which only the full release (under the compacting memory's lock) may drop: true when
    // dropped.
    static bool dropHolderUnlessLast(FxCompactingHandle handle)
    {
        std::atomic_ref<int32_t> count(fromHandle(handle)->mReferenceCount);
        int32_t current = count.load(std::memory_order_relaxed);
        while (current > 1)
        {
            if (count.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel,
                                            std::memory_order_relaxed))
                return true;
        }
        return false;
    }

    // Heads of the intern buckets of names of this width.
    static inline FxCompactingHandle mHash[kBucketCount] = {};
    // What getCStr() of every empty string of this width points at. Writable,
    // like the record characters that getModCStr() hands out, although nothing
    // may write anything but a NUL there.
    static inline T mEmptyChars[1] = {};
};

static_assert(sizeof(tFxStringInstance<char>) == tFxStringInstance<char>::kCharsOffset);
static_assert(sizeof(tFxStringInstance<char16_t>) == tFxStringInstance<char16_t>::kCharsOffset);
