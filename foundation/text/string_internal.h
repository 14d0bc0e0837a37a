#pragma once

// Record management shared by the string kinds, names and the string
// functions. Not for use outside the string library.

#include <cstdint>

#include "foundation/text/base_string.h"

// Releases one holder of a record (nothing for the null handle); the last
// holder's release unlinks a name's record from its bucket and frees it.
template <typename T> void FxReleaseStringHandle(FxCompactingHandle handle);

struct sFxStringAccess
{
    template <typename T> static FxCompactingHandle handle(const cFxBaseString<T>& s) { return s.mHandle; }
    // Installs a handle in an object that holds none.
    template <typename T> static void setHandle(cFxBaseString<T>& s, FxCompactingHandle handle)
    {
        s.mHandle = handle;
    }
    // Installs a handle made from a source first, then releases the record the
    // object held before, so assigning a string from itself keeps its text.
    template <typename T> static void replaceHandle(cFxBaseString<T>& s, FxCompactingHandle handle)
    {
        FxCompactingHandle old = s.mHandle;
        s.mHandle = handle;
        FxReleaseStringHandle<T>(old);
    }
};

// Where characters are copied from when a record is made. A source inside a
// compacting-memory block is addressed through the block's handle after the
// new record's allocation, which may move every block of the array heap.
template <typename S> struct tFxCharSource
{
    const S* mPointer = nullptr;
    FxCompactingHandle mHandle = 0;
    unsigned long mByteOffset = 0; // from the block's data address

    static tFxCharSource fromPointer(const S* p) { return {p, 0, 0}; }
    // The characters of a string from index `index` on.
    static tFxCharSource fromString(const cFxBaseString<S>& s, int index = 0)
    {
        const FxCompactingHandle handle = sFxStringAccess::handle(s);
        if (handle == 0)
        {
            return fromPointer(s.getCStr());
        }
        return {nullptr, handle,
                tFxStringInstance<S>::kCharsOffset + static_cast<unsigned long>(index) * sizeof(S)};
    }
    // A C string that may lie inside owner's own record (an assignment from its
    // own getCStr()).
    static tFxCharSource fromPointerInto(const cFxBaseString<S>& owner, const S* p)
    {
        const S* chars = owner.getCStr();
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        const auto first = reinterpret_cast<std::uintptr_t>(chars);
        const auto last = reinterpret_cast<std::uintptr_t>(chars + owner.length());
        if (sFxStringAccess::handle(owner) != 0 && at >= first && at <= last)
        {
            return fromString(owner, static_cast<int>((at - first) / sizeof(S)));
        }
        return fromPointer(p);
    }
    // Characters at the start of a plain compacting-memory block.
    static tFxCharSource fromBlock(FxCompactingHandle block) { return {nullptr, block, 0}; }

    const S* get() const
    {
        if (mHandle == 0)
        {
            return mPointer;
        }
        const void* data = tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getAddress(mHandle);
        return reinterpret_cast<const S*>(static_cast<const unsigned char*>(data) + mByteOffset);
    }
};

// A record of n characters (n > 0) with count 1, its own handle as link word
// and NULs at index 0 and index n; the null handle for n = 0. Exhausted
// compacting memory ends in the fatal stop.
template <typename T> FxCompactingHandle FxMakeStringRecord(int n);

// A record of exactly n characters copied from src (converted across
// widths), NUL-terminated.
template <typename T, typename S>
FxCompactingHandle FxMakeStringRecordFrom(int n, const tFxCharSource<S>& src);

// A block of the compacting array heap for the string library's own use (the
// format buffers); fatal stop when exhausted.
FxCompactingHandle FxAllocateStringBlock(unsigned long bytes);

// A record of a's la characters followed by b's lb characters.
template <typename T>
FxCompactingHandle FxJoinStrings(const tFxCharSource<T>& a, int la, const tFxCharSource<T>& b, int lb);

// The registered names of one width by their full text hash, beside the
// intern buckets: a look-up compares the 32-bit hash before it reads a
// record, so it reads about one record per name found instead of every
// record of the bucket's chain. The buckets keep their chains in full.
//
// Interning, the release of a record's last holder and this index are
// guarded by the compacting memory's lock, which must be held anyway while
// records are read, since another thread's allocation may move them. Lock
// order: format mutex, compacting memory.
template <typename T> struct tFxNameIndex
{
    // The handle of the registered record of the n characters at text (the
    // null handle when there is none).
    static FxCompactingHandle find(uint32_t hash, const T* text, int n);
    static void insert(uint32_t hash, FxCompactingHandle handle);
    // Nothing when the handle is not in the index.
    static void remove(uint32_t hash, FxCompactingHandle handle);
};
