// Dispatch key sets and dispatch tables: a key set numbers the reflected
// classes of one family densely (0, 1, 2, ...) by name, and a dispatch table
// holds one entry per key, so a visitor finds the function for a node with
// one array index once the node knows its key.
//
// Key sets and tables are built during draw start-up and destroyed at draw
// shutdown, on the main thread; in between they are only read.
#pragma once

#include <cstddef>

#include "foundation/containers/hash_table.h"
#include "foundation/containers/heap_array.h"
#include "foundation/containers/intrusive_list.h"
#include "foundation/memory/memory_config.h"
#include "foundation/text/name.h"
#include "reflection/types/delta_class.h"

class cHcDispatchTableKeySet
{
public:
    static constexpr int kBucketCount = 128;
    // What getIndexForKey answers for a name outside the set.
    static constexpr int kNoKey = -1;

    // h = h * 37 + c over the name's characters as signed 8-bit values, with
    // 32-bit wrap-around; the bucket is |h| mod kBucketCount.
    static int getKeyHash(const cFxName<char>& name);

    // Entries come from the heap gHcMainMemory designates now.
    cHcDispatchTableKeySet();
    cHcDispatchTableKeySet(const cHcDispatchTableKeySet&) = delete;
    cHcDispatchTableKeySet& operator=(const cHcDispatchTableKeySet&) = delete;
    // Releases every entry into the set's heap.
    virtual ~cHcDispatchTableKeySet();

    // The key of the name (names compare by identity); kNoKey for a name
    // outside the set.
    int getIndexForKey(const cFxName<char>& key) const;
    int getCount() const { return mTable.getCount(); }

protected:
    // At the front of the name's bucket; false when the heap has no room.
    bool addKey(const cFxName<char>& name, int key);

private:
    cFxMemoryHeap* mHeap;
    cFxUnintrusiveFixedHashTable<int, cFxName<char>, &cHcDispatchTableKeySet::getKeyHash, kBucketCount>
        mTable;
};

// One key per registered class that isA the base (the base included), in the
// type registry's enumeration order.
class cHcDispatchTableClassKeySet : public cHcDispatchTableKeySet
{
public:
    explicit cHcDispatchTableClassKeySet(cDeltaClass base);

    cDeltaClass mBaseClass;
};

// The part of a dispatch table that the registry of all tables sees.
class cHcDispatchTableBase
{
public:
    // Tables come from the main heap.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

    cHcDispatchTableBase(const cHcDispatchTableKeySet& keys, const char* ownerName);
    cHcDispatchTableBase(const cHcDispatchTableBase&) = delete;
    cHcDispatchTableBase& operator=(const cHcDispatchTableBase&) = delete;
    // Leaves the registry when linked.
    virtual ~cHcDispatchTableBase();

    sFxIntrusiveDListLink mRegistryLink;
    const cHcDispatchTableKeySet* mKeySet;
    // The class that owns the table (for reports).
    const char* mOwnerName;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline constexpr int kHcDispatchTableLinkOffset =
    static_cast<int>(offsetof(cHcDispatchTableBase, mRegistryLink));
#pragma GCC diagnostic pop

using cHcDispatchTableRegistry = cFxIntrusiveDList<cHcDispatchTableBase, kHcDispatchTableLinkOffset>;
// Every dispatch table in existence, in creation order.
extern cHcDispatchTableRegistry gHcDispatchTableRegistry;

// F is a function pointer type; every entry starts null.
template <class F> class tHcDispatchTable : public cHcDispatchTableBase
{
public:
    tHcDispatchTable(const cHcDispatchTableKeySet& keys, const char* ownerName)
        : cHcDispatchTableBase(keys, ownerName), mEntries(gHcMainMemory, true)
    {
        if (mEntries.reserve(keys.getCount(), nullptr))
            mEntries.resize(keys.getCount());
    }
    ~tHcDispatchTable() override { mEntries.reserve(0, nullptr); }

    int getCount() const { return mEntries.getCount(); }
    // Null for a key outside the table.
    F get(int key) const { return key >= 0 && key < mEntries.getCount() ? mEntries[key] : nullptr; }
    // False for a key outside the table.
    bool set(int key, F function)
    {
        if (key < 0 || key >= mEntries.getCount())
            return false;
        mEntries[key] = function;
        return true;
    }
    // The entry of a class name of the key set; false for a name outside it.
    bool setByName(const cFxName<char>& className, F function)
    {
        return set(mKeySet->getIndexForKey(className), function);
    }
    // Copies the other table's entries one by one over the first entries.
    void copyFrom(const tHcDispatchTable& other)
    {
        for (int i = 0; i < other.getCount() && i < getCount(); ++i)
            mEntries[i] = other.mEntries[i];
    }

private:
    // From the main heap, zero-filled.
    cFxHeapArray<F> mEntries;
};
