#pragma once

// Small classes described by tests/metadata/schema/generator_cases.py, one
// for each construct the asset schemas use: every value type, enums with a
// default attribute, arrays of each form, owned and referring pointers, a
// class with two bases, an abstract polymorphic base, a vector-like class and
// a conversion operator. The metadata tests generate their records with the
// renderer's generator.

#include <cstdint>

#include "foundation/text/name.h"
#include "foundation/text/string.h"
#include "reflection/values/blob_owner.h"

enum eGenMode : std::int32_t
{
    GEN_MODE_OFF = 0,
    GEN_MODE_ON = 3,
    GEN_MODE_BACK = -2,
};

// Three packed floats.
class cGenVector3
{
public:
    cGenVector3(float x, float y, float z) : mX(x), mY(y), mZ(z) {}
    float mX, mY, mZ;
};

// Reached as a cGenVector3 through its conversion.
class cGenWrapper
{
public:
    operator const cGenVector3&() const { return mVector; }
    cGenVector3 mVector{0.0f, 0.0f, 0.0f};
};

class cGenValues
{
public:
    std::int8_t mSmall = 0;
    std::int16_t mShort = 0;
    std::uint16_t mUShort = 0;
    std::int64_t mLong = 0;
    float mFloat = 0.0f;
    double mDouble = 0.0;
    bool mFlag = false;
    cFxString<char> mText;
    cFxName<char> mName;
    eGenMode mMode = GEN_MODE_OFF;
    cGenVector3 mPoint{0.0f, 0.0f, 0.0f};
    std::int32_t mHidden = 0;

    std::int32_t getFixed() const { return 7; }
    void setHidden(std::int32_t value) { mHidden = value; }

    static constexpr int kFixedCount = 3;
    std::int32_t mTriple[kFixedCount] = {};
    std::int32_t mList[8] = {};
    std::int32_t mListCount = 0;
    void setListCount(int count) { mListCount = count; }
};

class cGenShape
{
public:
    virtual ~cGenShape() = default;
    virtual int corners() const = 0;
    std::int32_t mId = 0;
};

class cGenSquare : public cGenShape
{
public:
    int corners() const override { return 4; }
    std::int32_t mSide = 0;
};

// A shape that also receives a blob, its second base not at its start.
class cGenPicture : public cGenSquare, public cDeltaBlobOwner
{
public:
    void acquireBlob(void*& data, int& size, bool, bool) override
    {
        data = mBytes;
        size = sizeof(mBytes);
    }
    unsigned char mBytes[4] = {};
};

// Owns its shapes; refers to one of them.
class cGenHolder
{
public:
    ~cGenHolder()
    {
        for (int i = 0; i < mShapeCount; ++i)
            delete mShapes[i];
        delete mOwned;
    }
    cGenShape* mShapes[4] = {};
    std::int32_t mShapeCount = 0;
    void insertShape(cGenShape* shape)
    {
        if (mShapeCount < 4)
            mShapes[mShapeCount++] = shape;
    }
    cGenShape* mOwned = nullptr;
    cGenShape* mTarget = nullptr;
    cGenValues mValues[2];
    std::int32_t mValueCount = 0;
};
