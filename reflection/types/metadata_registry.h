#pragma once

// cDeltaMetaDataRegistry: the one registry of reflected types. It resolves
// the static records as they are registered, finds a type by name and a
// class by run-time type, keeps pseudonyms (old class names that still
// denote a current class, so that files written before a rename still load)
// and lets callers enumerate the registered classes.
//
// The registry takes no lock: registration runs during single-threaded
// start-up, and afterwards it is only read (apart from shutdown).

#include <cstdint>
#include <typeinfo>

#include "foundation/containers/name_to_item_table.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/singleton.h"
#include "foundation/text/name.h"
#include "reflection/types/delta_records.h"
#include "reflection/types/delta_type.h"

class cDeltaMetaDataRegistry : public tFxAutoCreateSingleton<cDeltaMetaDataRegistry>
{
public:
    static constexpr int kBucketCount = 4096;

    cDeltaMetaDataRegistry();
    cDeltaMetaDataRegistry(const cDeltaMetaDataRegistry&) = delete;
    cDeltaMetaDataRegistry& operator=(const cDeltaMetaDataRegistry&) = delete;

    // The registry with every record of the program registered: runs the
    // once-only set-up functions (setupDeltaMetaData, setupDrawMetaData)
    // before handing it out, so registration precedes every lookup whatever
    // the order of static initialisation. The library's lookups go through
    // here; the set-up functions themselves use getIt().
    static cDeltaMetaDataRegistry& getRegistered();

    // Resolves the record and enters it under its name. Returns the record
    // registered under that name: this one, or an earlier one of the same
    // name, in which case this one is resolved but never found by name.
    sDeltaType& registerMetaData(sDeltaType& type);

    // One-time resolution: getters become record pointers, bit 0x8000 is
    // set, and a resolved class enters the class buckets.
    void resolveMetaData(sDeltaType& type);
    void resolveMetaData(sDeltaClass& clazz);

    // Null when no type has the name; pseudonyms are not consulted.
    sDeltaType* findType(const cFxName<char>& name) const;
    // Changes whenever a type enters the name buckets, so an answer of
    // findType that was kept is known to be stale.
    static std::uint32_t getTypeGeneration();
    // The resolved class whose run-time type has the same name, or null.
    sDeltaClass* findClass(const std::type_info& type) const;

    // Takes the pseudonym table's nodes from heap; pseudonym lookups answer
    // null until then.
    void initPseudonyms(cFxMemoryHeap& heap);
    // The pseudonym denotes the class named current (a null type when there
    // is no such class). A later entry for the same pseudonym hides an earlier.
    void addPseudonym(const cFxName<char>& pseudonym, const cFxName<char>& current);
    cDeltaType findTypeForPseudonym(const cFxName<char>& pseudonym) const;

    // Releases the pseudonyms. Types and classes stay registered.
    void shutdown();

    // h = h * 37 + c over the characters as signed 8-bit values, low 12 bits.
    static int getBucket(const char* text, int length);

private:
    friend class cDeltaTypeEnumerator;

    sDeltaType* mTypeBuckets[kBucketCount];
    sDeltaClass* mClassBuckets[kBucketCount];
    tFxNameToItemTable<cDeltaType, cFxName<char>> mPseudonyms;
};

// Walks the registered classes (type records of kind 6) in ascending bucket
// order, newest registration first within a bucket. Vector-like classes,
// enums, pointers and values are skipped. After the last class every
// further call returns false.
class cDeltaTypeEnumerator
{
public:
    cDeltaTypeEnumerator() = default;

    bool moveNextClass();
    cDeltaType getCurrent() const { return cDeltaType(mCurrent); }

private:
    int mNextBucket = 0;
    sDeltaType* mCurrent = nullptr;
};
