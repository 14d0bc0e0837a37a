#include "foundation/text/name.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "foundation/debug/debug_stream.h"
#include "foundation/text/string.h"
#include "foundation/text/string_functions.h"
#include "foundation/text/string_internal.h"

namespace
{

// One slot of a name index: the text hash and the record's handle (the null
// handle marks an empty slot). Linear probing from a mix of the hash, with
// removal by moving later entries back, so no slot is ever a tombstone.
struct sNameIndexSlot
{
    uint32_t mHash;
    FxCompactingHandle mHandle;
};

template <typename T> struct tNameIndexTable
{
    static inline sNameIndexSlot* mSlots = nullptr;
    static inline uint32_t mMask = 0; // slot count - 1
    static inline uint32_t mCount = 0;
};

// Consecutive texts differ in their last characters, so the plain hash
// differs in its low bits only; the mix spreads them over the table.
uint32_t nameIndexHome(uint32_t hash, uint32_t mask)
{
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    hash ^= hash >> 16;
    return hash & mask;
}

template <typename T> void placeInNameIndex(uint32_t hash, FxCompactingHandle handle)
{
    using tTable = tNameIndexTable<T>;
    uint32_t i = nameIndexHome(hash, tTable::mMask);
    while (tTable::mSlots[i].mHandle != 0)
        i = (i + 1) & tTable::mMask;
    tTable::mSlots[i] = {hash, handle};
    ++tTable::mCount;
}

// At most half full, so runs stay short and a search always meets an empty
// slot. The table lives in the C library's memory: it is bookkeeping of the
// string library, not a record any heap's accounting should show, and it
// grows by doubling, so only a few allocations are ever made.
template <typename T> void growNameIndex()
{
    using tTable = tNameIndexTable<T>;
    constexpr uint32_t kFirstSlots = 4096;
    const uint32_t oldSlots = tTable::mSlots != nullptr ? tTable::mMask + 1 : 0;
    const uint32_t slots = oldSlots == 0 ? kFirstSlots : 2 * oldSlots;
    auto* table = static_cast<sNameIndexSlot*>(std::calloc(slots, sizeof(sNameIndexSlot)));
    if (table == nullptr)
    {
        FxAssertMsg(false, "Out of memory: cannot grow the name index to %u slots", slots);
        std::abort();
    }
    sNameIndexSlot* old = tTable::mSlots;
    tTable::mSlots = table;
    tTable::mMask = slots - 1;
    tTable::mCount = 0;
    for (uint32_t i = 0; i < oldSlots; ++i)
    {
        if (old[i].mHandle != 0)
            placeInNameIndex<T>(old[i].mHash, old[i].mHandle);
    }
    std::free(old);
}

// The handle of the one registered record of the n characters at src,
// holding one more reference; a new record at the front of its bucket when
// the text is not yet registered. The empty text is the null handle.
template <typename T> FxCompactingHandle intern(int n, const tFxCharSource<T>& src)
{
    if (n == 0)
    {
        return 0;
    }
    using tInstance = tFxStringInstance<T>;
    // A plain pointer is hashed before the lock; characters inside the
    // compacting memory only under it.
    uint32_t hash = src.mHandle == 0 ? tInstance::hashText(src.mPointer, n) : 0;
    cFxCompactingMemoryLock guard(*tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt());
    const T* text = src.get();
    if (src.mHandle != 0)
        hash = tInstance::hashText(text, n);
    if (const FxCompactingHandle found = tFxNameIndex<T>::find(hash, text, n))
    {
        // Under the lock a registered record always has a holder, so it cannot
        // be freed between this increment and the caller taking the handle.
        std::atomic_ref<int32_t>(tInstance::fromHandle(found)->mReferenceCount)
            .fetch_add(1, std::memory_order_relaxed);
        return found;
    }
    const FxCompactingHandle handle = FxMakeStringRecordFrom<T, T>(n, src);
    const int bucket = tInstance::bucketOf(hash);
    tInstance::fromHandle(handle)->mLink = tInstance::mHash[bucket];
    tInstance::mHash[bucket] = handle;
    tFxNameIndex<T>::insert(hash, handle);
    return handle;
}

} // namespace

template <typename T> FxCompactingHandle tFxNameIndex<T>::find(uint32_t hash, const T* text, int n)
{
    using tTable = tNameIndexTable<T>;
    using tInstance = tFxStringInstance<T>;
    if (tTable::mSlots == nullptr)
        return 0;
    for (uint32_t i = nameIndexHome(hash, tTable::mMask);; i = (i + 1) & tTable::mMask)
    {
        const sNameIndexSlot slot = tTable::mSlots[i];
        if (slot.mHandle == 0)
            return 0;
        if (slot.mHash != hash)
            continue;
        const tInstance* record = tInstance::fromHandle(slot.mHandle);
        if (record->getSize() == n &&
            std::memcmp(record->getChars(), text, static_cast<size_t>(n) * sizeof(T)) == 0)
            return slot.mHandle;
    }
}

template <typename T> void tFxNameIndex<T>::insert(uint32_t hash, FxCompactingHandle handle)
{
    using tTable = tNameIndexTable<T>;
    if (tTable::mSlots == nullptr || 2 * (tTable::mCount + 1) > tTable::mMask + 1)
        growNameIndex<T>();
    placeInNameIndex<T>(hash, handle);
}

template <typename T> void tFxNameIndex<T>::remove(uint32_t hash, FxCompactingHandle handle)
{
    using tTable = tNameIndexTable<T>;
    if (tTable::mSlots == nullptr)
        return;
    const uint32_t mask = tTable::mMask;
    sNameIndexSlot* slots = tTable::mSlots;
    uint32_t hole = nameIndexHome(hash, mask);
    for (; slots[hole].mHandle != handle; hole = (hole + 1) & mask)
    {
        if (slots[hole].mHandle == 0)
            return;
    }
    slots[hole].mHandle = 0;
    --tTable::mCount;
    // Entries after the hole whose home lies at or before it move into it.
    for (uint32_t next = (hole + 1) & mask; slots[next].mHandle != 0; next = (next + 1) & mask)
    {
        const uint32_t home = nameIndexHome(slots[next].mHash, mask);
        if (((next - home) & mask) >= ((next - hole) & mask))
        {
            slots[hole] = slots[next];
            slots[next].mHandle = 0;
            hole = next;
        }
    }
}

template struct tFxNameIndex<char>;
template struct tFxNameIndex<char16_t>;

template <typename T> cFxName<T>::cFxName(const T* s) : cFxBaseString<T>()
{
    this->mHandle = intern(FxStringLength(s), tFxCharSource<T>::fromPointer(s));
}

template <typename T> cFxName<T>::cFxName(const cFxBaseString<T>& s) : cFxBaseString<T>()
{
    this->mHandle = intern(s.length(), tFxCharSource<T>::fromString(s));
}

template <typename T> cFxName<T>::cFxName(const cFxBaseString<tOther>& s) : cFxBaseString<T>()
{
    const cFxString<T> converted(s);
    this->mHandle = intern(converted.length(), tFxCharSource<T>::fromString(converted));
}

template <typename T>
cFxName<T>::cFxName(const tOther* s) requires std::is_same_v<T, char> : cFxBaseString<T>()
{
    const cFxString<T> converted(s);
    this->mHandle = intern(converted.length(), tFxCharSource<T>::fromString(converted));
}

template <typename T> cFxName<T>& cFxName<T>::operator=(const cFxBaseString<T>& s)
{
    sFxStringAccess::replaceHandle<T>(*this, intern(s.length(), tFxCharSource<T>::fromString(s)));
    return *this;
}

template <typename T> cFxName<T>& cFxName<T>::operator=(const T* s)
{
    sFxStringAccess::replaceHandle<T>(*this,
                                      intern(FxStringLength(s), tFxCharSource<T>::fromPointerInto(*this, s)));
    return *this;
}

template class cFxName<char>;
template class cFxName<char16_t>;
