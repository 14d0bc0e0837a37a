#pragma once

// cDeltaType: the handle on one type record, through which every other part
// of the library reads a type's kind, name and sizes. A null handle answers
// 0, false, null or the empty name to every query.

#include "foundation/text/name.h"
#include "reflection/delta_enum.h"
#include "reflection/delta_records.h"

class cDeltaClass;

class cDeltaType
{
public:
    cDeltaType() = default;
    explicit cDeltaType(sDeltaType* record) : mType(record) {}
    // The registered type of that name, or null; pseudonyms are not consulted.
    explicit cDeltaType(const cFxName<char>& name);

    bool getExists() const { return mType != nullptr; }
    sDeltaType* getRecord() const { return mType; }

    // eDeltaKind; 0 for a null handle.
    int getKind() const { return mType != nullptr ? static_cast<int>(mType->mKind & kDeltaKindMask) : 0; }

    // Built from the kind: "sInt16", "bool", a class or enum name, the type
    // pointed to followed by "*". Interned, so equal names are one record.
    // Every call builds the name again; callers that need it often keep it.
    cFxName<char> getName() const;
    // Whether getName() would equal the name, found without building it.
    bool hasName(const cFxName<char>& name) const;

    // The width of a value slot, and the width of the value inside an object.
    int getWorkingSize() const;
    int getDeclaredSize() const;

    // Kind 8: the type pointed to; otherwise null.
    cDeltaType getBaseType() const;
    // Kind 7: the enum record; otherwise null.
    cDeltaEnum getEnum() const;
    // Kinds 6 and 10: the class record; otherwise null.
    cDeltaClass getClass() const;

    bool getIsNumeric() const
    {
        const int kind = getKind();
        return kind >= DELTA_KIND_SIGNED && kind <= DELTA_KIND_BOOL;
    }
    bool getIsFloat() const { return getKind() == DELTA_KIND_FLOAT; }

    bool operator==(const cDeltaType& other) const { return mType == other.mType; }

private:
    sDeltaType* mType = nullptr;
};

// The handle on a vector-like type (a type record of kind 10), read by the
// object streams to move vectors element by element.
class cDeltaVectorType
{
public:
    cDeltaVectorType() = default;
    explicit cDeltaVectorType(cDeltaType type) : mType(type.getRecord()) {}

    bool getExists() const { return mType != nullptr; }
    sDeltaVectorType* getRecord() const { return mType != nullptr ? mType->mVector.get() : nullptr; }

    // The element type ("sFloat32"); null for a null handle.
    cDeltaType getElementType() const;
    // 0 for a null handle.
    int getNumElements() const;
    void (*getGetElementFunction() const)(void* vector, void* out, int index);

private:
    sDeltaType* mType = nullptr;
};
