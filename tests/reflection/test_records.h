#pragma once

// Hand-written reflection records for the reflection tests, in the shape the
// metadata generator emits: a value class, a class tree with two polymorphic
// bases, an enum with a negative member and a gap, a container with
// owning-pointer arrays and a reference pointer, pointer and reference types
// to one class, the three vector-like classes, a class with a conversion
// operator, a blob owner and a class known only through its pointer type.
//
// This test program's setupDrawMetaData (test_records.cpp) registers them,
// so they are in the registry before the first lookup of any test.

#include <cstdint>

#include "foundation/maths/matrix4x4.h"
#include "foundation/text/string.h"
#include "foundation/maths/vector2.h"
#include "foundation/maths/vector4.h"
#include "reflection/values/blob_owner.h"
#include "reflection/types/delta_records.h"
#include "reflection/types/delta_type.h"

namespace test_records
{

enum eTestMode : int
{
    TEST_MODE_FIRST = 0,
    TEST_MODE_NONE = -1,
    TEST_MODE_SECOND = 1,
    TEST_MODE_FAR = 5, // 2 to 4 have no member
    TEST_MODE_DEFAULT = 0,
};

// A plain value class (not polymorphic); a fresh one is opaque white.
class cTestColour
{
public:
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

// "Count" sInt32, "Scale" sFloat32, "Enabled" bool, "Label" cDeltaString,
// "Mode" eTestMode, "Tint" cTestColour (set hook only).
class cTestValue
{
public:
    std::int32_t mCount = 0;
    float mScale = 0.0f;
    bool mEnabled = false;
    cFxString<char16_t> mLabel;
    eTestMode mMode = TEST_MODE_FIRST;
    cTestColour mTint;
};

// Two polymorphic bases; cTestBaseB is the target of the pointer types and
// is not the first base of cTestDerived.
class cTestBaseA
{
public:
    virtual ~cTestBaseA() = default;
    std::int32_t mA = 0; // "A"
};

class cTestBaseB
{
public:
    virtual ~cTestBaseB() = default;
    std::int32_t mValue = 0; // "Value"
};

// Lists "A", cTestBaseB's "Value", and a "Value" of its own.
class cTestDerived : public cTestBaseA, public cTestBaseB
{
public:
    std::int32_t mOwnValue = 0;
};

// Two levels below cTestBaseB; adds "Extra".
class cTestMoreDerived : public cTestDerived
{
public:
    std::int32_t mExtra = 0;
};

// "Items": owning array of cTestBaseB* with an insert hook (appends).
// "Children": owning array of cTestBaseB* with count, get and set hooks.
// "Target": a reference pointer to cTestBaseB. Owns its items and children.
class cTestContainer
{
public:
    static constexpr int kCapacity = 8;

    cTestContainer() = default;
    cTestContainer(const cTestContainer&) = delete;
    cTestContainer& operator=(const cTestContainer&) = delete;
    ~cTestContainer();

    cTestBaseB* mItems[kCapacity] = {};
    std::int32_t mItemCount = 0;
    cTestBaseB* mChildren[kCapacity] = {};
    std::int32_t mChildCount = 0;
    cTestBaseB* mTarget = nullptr;
};

// A wrapper reached as cFxVector4 through its conversion operator only.
class cTestRVector4
{
public:
    operator const cFxVector4&() const { return mVector; }
    cFxVector4 mVector;
};

// Receives blobs into a fixed buffer.
class cTestBlob : public cDeltaBlobOwner
{
public:
    virtual ~cTestBlob() = default;
    void acquireBlob(void*& data, int& size, bool, bool) override
    {
        data = mBuffer;
        size = static_cast<int>(sizeof(mBuffer));
    }
    unsigned char mBuffer[16] = {};
};

// Registered only through its pointer type "cTestOnlyByPointer*".
class cTestOnlyByPointer
{
public:
    std::int32_t mUnused = 0;
};

// An old class name that still denotes cTestValue, for addPseudonym.
inline constexpr const char* kTestPseudonym = "cTestOldValue";
inline constexpr const char* kTestPseudonymTarget = "cTestValue";

// Type records (kind 6 unless stated).
sDeltaType* getTypeMetaData_cTestColour();
sDeltaType* getTypeMetaData_cTestValue();
sDeltaType* getTypeMetaData_eTestMode(); // kind 7
sDeltaType* getTypeMetaData_cTestBaseA();
sDeltaType* getTypeMetaData_cTestBaseB();
sDeltaType* getTypeMetaData_cTestDerived();
sDeltaType* getTypeMetaData_cTestMoreDerived();
sDeltaType* getTypeMetaData_cTestContainer();
sDeltaType* getTypeMetaData_cTestRVector4();
sDeltaType* getTypeMetaData_cTestBlob();
sDeltaType* getTypeMetaData_cTestBaseBPointer();   // kind 8, "cTestBaseB*", registered first
sDeltaType* getTypeMetaData_cTestBaseBReference(); // kind 8, "cTestBaseB*", registered second
sDeltaType* getTypeMetaData_cTestOnlyByPointer();  // never registered itself
sDeltaType* getTypeMetaData_cTestOnlyByPointerPointer();
sDeltaType* getTypeMetaData_cFxVector2();   // kind 10
sDeltaType* getTypeMetaData_cFxVector4();   // kind 10
sDeltaType* getTypeMetaData_cFxMatrix4x4(); // kind 10

sDeltaClass* getMetaData_cTestValue();
sDeltaClass* getMetaData_cTestDerived();
sDeltaEnum* getMetaData_eTestMode();

// Registers every record above that is meant to be registered, pointer
// before reference; safe to call again.
void registerTestRecords();

// The kind-6 classes registerTestRecords registers by their own type.
inline constexpr const char* kTestClassNames[] = {
    "cTestColour",      "cTestValue",     "cTestBaseA",    "cTestBaseB", "cTestDerived",
    "cTestMoreDerived", "cTestContainer", "cTestRVector4", "cTestBlob",
};

// The registered type of that name (null when none).
cDeltaType typeNamed(const char* name);

} // namespace test_records
