/*
 * Adds and finds result records: addNew asks the owner for its record size, checks slot and
 * storage room, lets the owner initialise the record in place, then stamps the header and
 * registers it.
 */
#include "scene/visitors/visitor_result_set.h"

void* cHcVisitorResultSet::addNew(const cHcVisitorPrimitive* owner)
{
    if (owner == nullptr || mCount >= getSlotCount())
        return nullptr;
    // Called with null, createNewResult only returns the size. A 40-byte kind takes 48 bytes.
    const uint32_t size = roundedSize(owner->createNewResult(nullptr));
    // Written as a subtraction from the room left, so the test cannot overflow while mStorageUsed
    // stays within mStorageSize.
    if (size > kRecordSize || size > mStorageSize - mStorageUsed)
        return nullptr;
    void* record = mStorage + mStorageUsed;
    owner->createNewResult(record);
    mStorageUsed += size;
    auto* header = static_cast<sHcResultHeader*>(record);
    // The header is written after the owner's initialisation, so it overrides anything the owner
    // put in the first two words.
    header->mFlags = 0;
    header->mUserWord = mUserWord;
    mResults[mCount] = record;
    mOwners[mCount] = owner;
    ++mCount;
    return record;
}

void* cHcVisitorResultSet::findResult(const cHcVisitorPrimitive* owner) const
{
    for (uint32_t i = 0; i < mCount; ++i)
        if (mOwners[i] == owner)
            return mResults[i];
    return nullptr;
}
