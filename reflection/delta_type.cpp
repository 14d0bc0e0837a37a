/*
 * Answers the queries of cDeltaType and cDeltaVectorType by reading the type record a handle
 * points at. The kind picks which detail field is read. A null record, or a missing class, enum or
 * vector record, gives the empty name, 0 or a null handle. Names are rebuilt on every call from
 * the kind and the declared byte size, and pointer names recurse through the pointee. The vector
 * handle reads the vector record that hangs off the same type record.
 */
#include "reflection/delta_type.h"

#include "foundation/text/string.h"
#include "reflection/delta_class.h"
#include "reflection/metadata_registry.h"

// Looks the name up in the registry singleton; a name it does not know leaves the handle null, so
// every later query gives the empty answer.
cDeltaType::cDeltaType(const cFxName<char>& name)
    : mType(cDeltaMetaDataRegistry::getRegistered().findType(name))
{
}

namespace
{

// Takes a non-null record without checking it; callers reach it only for kinds 6 and 10, which a
// null handle (kind 0) never reports.
sDeltaClass* classRecordOf(const sDeltaType* type)
{
    return type->mDetail.mClass.get();
}

} // namespace

cFxName<char> cDeltaType::getName() const
{
    if (mType == nullptr)
        return cFxName<char>();
    switch (getKind())
    {
    case DELTA_KIND_VOID:
        return cFxName<char>("void");
    case DELTA_KIND_SIGNED:
        // The width comes from the byte size: a 2-byte signed record is named "sInt16", and a
        // 4-byte float record "sFloat32".
        return cFxName<char>(cFxString<char>::format("sInt%d", 8 * mType->mDetail.mSize));
    case DELTA_KIND_UNSIGNED:
        return cFxName<char>(cFxString<char>::format("sUInt%d", 8 * mType->mDetail.mSize));
    case DELTA_KIND_FLOAT:
        return cFxName<char>(cFxString<char>::format("sFloat%d", 8 * mType->mDetail.mSize));
    case DELTA_KIND_BOOL:
        return cFxName<char>("bool");
    case DELTA_KIND_STRING:
        return cFxName<char>("cDeltaString");
    case DELTA_KIND_CLASS:
    {
        const sDeltaClass* clazz = classRecordOf(mType);
        return cFxName<char>(clazz != nullptr ? clazz->mName : "");
    }
    case DELTA_KIND_VECTOR:
    {
        // Named by the vector record; like a class type, nameless without its class record.
        const sDeltaVectorType* vector = mType->mVector.get();
        return cFxName<char>(classRecordOf(mType) != nullptr && vector != nullptr ? vector->mName : "");
    }
    case DELTA_KIND_ENUM:
    {
        const sDeltaEnum* record = mType->mDetail.mEnum.get();
        return cFxName<char>(record != nullptr ? record->mName : "");
    }
    case DELTA_KIND_POINTER:
        // Recurses through the pointee, so a pointer to a pointer to a 4-byte float is named
        // "sFloat32**".
        return cFxName<char>(cDeltaType(mType->mDetail.mPointee.get()).getName() + "*");
    case DELTA_KIND_CHAR:
        return cFxName<char>("sChar8");
    default:
        return cFxName<char>();
    }
}

// The slot a value takes while it is worked on: every number widens to 8 bytes and every enum to
// 4, whatever its declared size.
int cDeltaType::getWorkingSize() const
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
        const sDeltaClass* clazz = classRecordOf(mType);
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

// The bytes the value takes inside an object: a 2-byte sInt16 answers 2 here but 8 from
// getWorkingSize, and vector-like types are sized by their class record.
int cDeltaType::getDeclaredSize() const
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
        const sDeltaClass* clazz = classRecordOf(mType);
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

cDeltaType cDeltaType::getBaseType() const
{
    return getKind() == DELTA_KIND_POINTER ? cDeltaType(mType->mDetail.mPointee.get()) : cDeltaType();
}

cDeltaEnum cDeltaType::getEnum() const
{
    return getKind() == DELTA_KIND_ENUM ? cDeltaEnum(mType->mDetail.mEnum.get()) : cDeltaEnum();
}

cDeltaClass cDeltaType::getClass() const
{
    const int kind = getKind();
    // Vector-like types also give their class, the same record that sizes them in getDeclaredSize.
    if (mType == nullptr || (kind != DELTA_KIND_CLASS && kind != DELTA_KIND_VECTOR))
        return cDeltaClass();
    return cDeltaClass(classRecordOf(mType));
}

cDeltaType cDeltaVectorType::getElementType() const
{
    // getRecord is null for a null handle or for a type without a vector record, so each of these
    // three queries falls back to null, 0 or no function.
    const sDeltaVectorType* vector = getRecord();
    return vector != nullptr ? cDeltaType(vector->mElementType.get()) : cDeltaType();
}

int cDeltaVectorType::getNumElements() const
{
    const sDeltaVectorType* vector = getRecord();
    return vector != nullptr ? vector->mElementCount : 0;
}

// The element reader, called with the vector's data, an out buffer and an index, as
// writeVectorChunk does once per element.
void (*cDeltaVectorType::getGetElementFunction() const)(void*, void*, int)
{
    const sDeltaVectorType* vector = getRecord();
    return vector != nullptr ? vector->mGetElement : nullptr;
}
