// The records a visit collects. Stand-in until the collision queries land:
// storage and a count, which nothing fills yet.
#pragma once

#include "foundation/maths/vector2.h"
#include "foundation/maths/vector4.h"

class cHcBaseMaterial;

struct sHcVisitorResult
{
    cFxVector4 mPoint;
    cFxVector4 mNormal;
    cHcBaseMaterial* mMaterial = nullptr;
    cFxVector2 mUV{0.0f, 0.0f};
};

class cHcVisitorResultSet
{
public:
    cHcVisitorResultSet(unsigned int flags, sHcVisitorResult* records, int capacity)
        : mFlags(flags), mRecords(records), mCapacity(capacity)
    {
    }
    cHcVisitorResultSet(const cHcVisitorResultSet&) = delete;
    cHcVisitorResultSet& operator=(const cHcVisitorResultSet&) = delete;

    int getCount() const { return mCount; }
    int getCapacity() const { return mCapacity; }
    unsigned int getFlags() const { return mFlags; }
    const sHcVisitorResult& getResult(int i) const { return mRecords[i]; }
    // False when the set is full.
    bool add(const sHcVisitorResult& result)
    {
        if (mCount == mCapacity)
            return false;
        mRecords[mCount++] = result;
        return true;
    }

private:
    unsigned int mFlags;
    sHcVisitorResult* mRecords;
    int mCapacity;
    int mCount = 0;
};

template <int tCapacity> class tHcVisitorResultSet : public cHcVisitorResultSet
{
public:
    explicit tHcVisitorResultSet(unsigned int flags) : cHcVisitorResultSet(flags, mStorage, tCapacity) {}

private:
    sHcVisitorResult mStorage[tCapacity];
};
