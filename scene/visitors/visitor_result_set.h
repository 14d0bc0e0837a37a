// What a visit produces: records in a result set that the caller provides,
// one record per result-producing visitor (cHcVisitorPrimitive), added the
// first time the visitor has something to report.
//
// Every record begins with two 32-bit words, its flags (0 when added) and
// the set's user word, and takes a multiple of 16 bytes of the storage, so
// records start on 16-byte boundaries; no record kind exceeds kRecordSize.
// A set belongs to the visit that fills it (one thread).
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/visitors/visitor_graph_node.h"

class cHcVisitorResultSet;

// A visitor that reports through a result set.
class cHcVisitorPrimitive : public cHcVisitorGraphNode
{
public:
    using cHcVisitorGraphNode::cHcVisitorGraphNode;

    // Initialises a record of this visitor's kind at `record` when it is not
    // null; always returns the size of that record kind in bytes.
    virtual unsigned int createNewResult(void* record) const = 0;
};

// The two words that begin every record.
struct sHcResultHeader
{
    uint32_t mFlags;
    uint32_t mUserWord;
};

class cHcVisitorResultSet
{
public:
    // Room one slot gives a record.
    static constexpr uint32_t kRecordSize = 128;
    static constexpr uint32_t kRecordAlignment = 16;
    // mRequestFlags bit 0: hits should carry their texture coordinate.
    static constexpr uint32_t kRequestTexCoords = 0x1;

    // The storage a record kind takes: its size rounded up to 16.
    static constexpr uint32_t roundedSize(std::size_t size)
    {
        return static_cast<uint32_t>((size + kRecordAlignment - 1) & ~std::size_t{kRecordAlignment - 1});
    }

    cHcVisitorResultSet(const cHcVisitorResultSet&) = delete;
    cHcVisitorResultSet& operator=(const cHcVisitorResultSet&) = delete;

    // A new record owned by `owner`, initialised by its createNewResult, at
    // the end of the storage. Null, with nothing added, when every slot is
    // taken or the record would run past the storage.
    void* addNew(const cHcVisitorPrimitive* owner);
    // The first record, in order of addition, owned by `owner`; null if none.
    void* findResult(const cHcVisitorPrimitive* owner) const;

    uint32_t getCount() const { return mCount; }
    uint32_t getSlotCount() const { return mStorageSize / kRecordSize; }
    // Record i as the record kind its owner writes; null outside the count.
    template <class tRecord> tRecord* getResult(uint32_t i) const
    {
        return i < mCount ? static_cast<tRecord*>(mResults[i]) : nullptr;
    }
    const cHcVisitorPrimitive* getOwner(uint32_t i) const { return i < mCount ? mOwners[i] : nullptr; }

    uint32_t mCount = 0;
    void** mResults;
    uint8_t* mStorage;
    uint32_t mStorageUsed = 0;
    uint32_t mStorageSize;
    uint32_t mRequestFlags;
    const cHcVisitorPrimitive** mOwners;
    // Copied into the second word of every record added.
    uint32_t mUserWord = 0;

protected:
    // `storage` is 16-byte aligned and holds slots × kRecordSize bytes; the
    // two arrays hold `slots` entries.
    cHcVisitorResultSet(void** results, uint8_t* storage, uint32_t slots, const cHcVisitorPrimitive** owners,
                        uint32_t flags)
        : mResults(results), mStorage(storage), mStorageSize(slots * kRecordSize), mRequestFlags(flags),
          mOwners(owners)
    {
    }
    ~cHcVisitorResultSet() = default;
};

// A result set with its own room for tSlots records.
template <unsigned int tSlots> class tHcVisitorResultSet : public cHcVisitorResultSet
{
public:
    static_assert(tSlots > 0);

    explicit tHcVisitorResultSet(unsigned int flags)
        : cHcVisitorResultSet(mResultArray, mStorageArray, tSlots, mOwnerArray, flags)
    {
    }

private:
    alignas(cHcVisitorResultSet::kRecordAlignment) uint8_t mStorageArray[tSlots * kRecordSize];
    void* mResultArray[tSlots];
    const cHcVisitorPrimitive* mOwnerArray[tSlots];
};

// Every record kind fits a slot (checked where each kind is declared).
template <class tRecord> constexpr bool hcFitsResultSlot()
{
    return cHcVisitorResultSet::roundedSize(sizeof(tRecord)) <= cHcVisitorResultSet::kRecordSize &&
           alignof(tRecord) <= cHcVisitorResultSet::kRecordAlignment;
}
