#pragma once

// cDeltaType: the handle on one type record, through which every other part
// of the library reads a type's kind, name and sizes. A null handle answers
// 0, false, null or the empty name to every query.

#include "foundation/text/name.h"
#include "foundation/text/string.h"
#include "reflection/types/delta_enum.h"
#include "reflection/types/delta_records.h"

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
    // While a load runs, its cDeltaTypeNameCache answers for names it has
    // seen before.
    bool hasName(const cFxName<char>& name) const;
    // The same answer from the characters alone, never from a cache.
    bool hasNameText(const cFxName<char>& name) const;

    // The width of a value slot, and the width of the value inside an object.
    int getWorkingSize() const;
    int getDeclaredSize() const;

    // Kind 8: the type pointed to; otherwise null.
    cDeltaType getBaseType() const
    {
        return getKind() == DELTA_KIND_POINTER ? cDeltaType(mType->mDetail.mPointee.get()) : cDeltaType();
    }
    // Kind 7: the enum record; otherwise null.
    cDeltaEnum getEnum() const
    {
        return getKind() == DELTA_KIND_ENUM ? cDeltaEnum(mType->mDetail.mEnum.get()) : cDeltaEnum();
    }
    // Kinds 6 and 10: the class record; otherwise null. Inline (in
    // delta_class.h, where the class is complete): every reference a loader
    // resolves asks for it several times.
    inline cDeltaClass getClass() const;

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

// Both are read for every value a loader stores, so they are inline.
inline int cDeltaType::getWorkingSize() const
{
    switch (getKind())
    {
    case DELTA_KIND_SIGNED:
    case DELTA_KIND_UNSIGNED:
    case DELTA_KIND_FLOAT:
        return 8;
    case DELTA_KIND_BOOL:
    case DELTA_KIND_CHAR:
        return 1;
    case DELTA_KIND_STRING:
        return static_cast<int>(sizeof(cFxString<char16_t>));
    case DELTA_KIND_CLASS:
    {
        const sDeltaClass* clazz = mType->mDetail.mClass.get();
        return clazz != nullptr ? clazz->mSize : 0;
    }
    case DELTA_KIND_ENUM:
        return 4;
    case DELTA_KIND_POINTER:
        return static_cast<int>(sizeof(void*));
    default:
        // Void, vector-like (its slot is sized by its class) and unknown kinds.
        return 0;
    }
}

inline int cDeltaType::getDeclaredSize() const
{
    switch (getKind())
    {
    case DELTA_KIND_SIGNED:
    case DELTA_KIND_UNSIGNED:
    case DELTA_KIND_FLOAT:
        return mType->mDetail.mSize;
    case DELTA_KIND_BOOL:
    case DELTA_KIND_CHAR:
        return 1;
    case DELTA_KIND_STRING:
        return static_cast<int>(sizeof(cFxString<char16_t>));
    case DELTA_KIND_CLASS:
    case DELTA_KIND_VECTOR:
    {
        const sDeltaClass* clazz = mType->mDetail.mClass.get();
        return clazz != nullptr ? clazz->mSize : 0;
    }
    case DELTA_KIND_ENUM:
    {
        const sDeltaEnum* record = mType->mDetail.mEnum.get();
        return record != nullptr ? record->mSize : 0;
    }
    case DELTA_KIND_POINTER:
        return static_cast<int>(sizeof(void*));
    default:
        return 0;
    }
}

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
