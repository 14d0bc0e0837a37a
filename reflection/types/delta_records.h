#pragma once

// The static records that describe every reflected type. They are the
// contract between the metadata generator and the library: the generator
// emits them unresolved, with getters in the words that refer to other
// records, and the registry resolves each record once when it is registered
// (metadata_registry.h). Records are read through the handles of
// delta_type.h, delta_class.h, delta_property.h and delta_enum.h.
//
// Counts are 32-bit signed and flags 32-bit unsigned. Sizes of strings and
// pointers are the host's.

#include <cstdint>
#include <new>
#include <typeinfo>

#include "foundation/text/name.h"

struct sDeltaType;
struct sDeltaClass;
struct sDeltaProperty;
struct sDeltaEnum;
struct sDeltaVectorType;
struct sDeltaMemberFunction;
struct sDeltaAttributeList;

// Set in a record's kind or flags word once its getters are resolved: from
// then on its reference words hold record pointers.
inline constexpr std::uint32_t kDeltaResolved = 0x8000;

// The kind, in the low 8 bits of a type record's kind word.
enum eDeltaKind : int
{
    DELTA_KIND_VOID = 0,
    DELTA_KIND_SIGNED = 1,
    DELTA_KIND_UNSIGNED = 2,
    DELTA_KIND_FLOAT = 3,
    DELTA_KIND_BOOL = 4,
    DELTA_KIND_STRING = 5,
    DELTA_KIND_CLASS = 6,
    DELTA_KIND_ENUM = 7,
    DELTA_KIND_POINTER = 8,
    DELTA_KIND_CHAR = 9,
    DELTA_KIND_VECTOR = 10,
};
inline constexpr std::uint32_t kDeltaKindMask = 0xFF;

// Class record flags.
inline constexpr std::uint32_t kDeltaClassPolymorphic = 0x1000; // the cast-most-derived hook exists
inline constexpr std::uint32_t kDeltaClassAbstract = 0x2000;    // no construct and no new hook

// Property record flags.
inline constexpr std::uint32_t kDeltaPropertyOwning = 0x200;
inline constexpr std::uint32_t kDeltaPropertyArray = 0x400;
inline constexpr std::uint32_t kDeltaPropertyGetAsPointer = 0x20000;

// Member function record flags.
inline constexpr std::uint32_t kDeltaMemberFunctionConversion = 0x20000;

// A word that refers to another record: the generator's getter until the
// holder is resolved, the record itself afterwards. The holder's resolved bit
// says which member is live.
template <class R> union tDeltaRecordRef
{
    using tGetter = R* (*)();

    constexpr tDeltaRecordRef() : mGetter(nullptr) {}
    constexpr tDeltaRecordRef(tGetter getter) : mGetter(getter) {}

    // Calls the getter once and keeps its record (null for a null getter).
    void resolve()
    {
        R* record = mGetter != nullptr ? mGetter() : nullptr;
        mRecord = record;
    }
    R* get() const { return mRecord; }

    tGetter mGetter;
    R* mRecord;
};

// Word 2 of a type record, read by kind: the size in bytes for the numeric
// kinds 1 to 3, the class record for 6 and 10, the enum record for 7, the
// type pointed to for 8, and 0 otherwise.
union uDeltaTypeDetail
{
    constexpr uDeltaTypeDetail() : mSize(0) {}
    constexpr uDeltaTypeDetail(int size) : mSize(size) {}
    constexpr uDeltaTypeDetail(sDeltaClass* (*getter)()) : mClass(getter) {}
    constexpr uDeltaTypeDetail(sDeltaEnum* (*getter)()) : mEnum(getter) {}
    constexpr uDeltaTypeDetail(sDeltaType* (*getter)()) : mPointee(getter) {}

    std::int32_t mSize;
    tDeltaRecordRef<sDeltaClass> mClass;
    tDeltaRecordRef<sDeltaEnum> mEnum;
    tDeltaRecordRef<sDeltaType> mPointee;
};

struct sDeltaType
{
    std::uint32_t mKind; // low 8 bits: eDeltaKind; kDeltaResolved; other bits are not read
    uDeltaTypeDetail mDetail;
    tDeltaRecordRef<sDeltaVectorType> mVector; // kind 10 only
    sDeltaType* mNext;                         // the registry's chain of one name bucket
};

struct sDeltaBaseClass
{
    sDeltaClass* mOwner; // set at resolution
    void* mReserved;
    tDeltaRecordRef<sDeltaClass> mBase;
    void* (*mCastToBase)(void* object);
};

// The interned name a property entry receives at resolution. Records live
// for the whole run, so the name is never released, not even at exit.
class cDeltaRecordName
{
public:
    constexpr cDeltaRecordName() : mUnset(nullptr) {}
    ~cDeltaRecordName() {}
    cDeltaRecordName(const cDeltaRecordName&) = delete;
    cDeltaRecordName& operator=(const cDeltaRecordName&) = delete;

    void set(const cFxName<char>& name) { ::new (static_cast<void*>(&mName)) cFxName<char>(name); }
    // Valid once the owning class is resolved.
    const cFxName<char>& get() const { return mName; }

private:
    union
    {
        void* mUnset;
        cFxName<char> mName;
    };
};

// One entry of a class's flattened property table.
struct sDeltaClassProperty
{
    sDeltaClass* mOwner; // set at resolution
    void* (*mCastToDeclaringClass)(void* object);
    tDeltaRecordRef<sDeltaProperty> mProperty;
    cDeltaRecordName mName; // the property record's name, interned at resolution
};

struct sDeltaClassMemberFunction
{
    sDeltaClass* mOwner; // set at resolution
    void* (*mCastToDeclaringClass)(void* object);
    tDeltaRecordRef<sDeltaMemberFunction> mFunction;
};

struct sDeltaClass
{
    const char* mName; // nested classes with "::"
    tDeltaRecordRef<sDeltaType> mType;
    const std::type_info* mRunTimeType;
    std::uint32_t mFlags;
    std::int32_t mSize;
    void (*mConstruct)(void* place);
    void (*mDestruct)(void* object);
    void* (*mNew)();
    void (*mDelete)(void* object);
    void* (*mCastMostDerived)(void* object, const std::type_info*& type);
    std::int32_t mBaseCount;
    sDeltaBaseClass* mBases;
    std::int32_t mPropertyCount;
    sDeltaClassProperty* mProperties; // inherited entries first, most basic class first
    std::int32_t mMemberFunctionCount;
    sDeltaClassMemberFunction* mMemberFunctions;
    void* mReserved;
    sDeltaClass* mNext; // the registry's chain of one run-time-type bucket
};

// Property hooks; "object" is already cast to the declaring class. Values
// travel through value slots of the property type's working size.
struct sDeltaProperty
{
    std::uint32_t mFlags;
    tDeltaRecordRef<sDeltaType> mType; // for an array: of one element
    const char* mName;
    std::int32_t (*mGetCount)(void* object);
    void (*mSetCount)(void* object, int count);
    void (*mGet)(void* object, void* slot, int index);
    void (*mSet)(void* object, void* slot, int index);
    void (*mInsert)(void* object, void* slot, void* key);
    void* mReserved;
    const sDeltaAttributeList* (*mAttributes)();
    void* (*mGetAsPointer)(void* object, int index);
};

struct sDeltaEnumMember
{
    sDeltaEnum* mOwner; // set at resolution
    const char* mName;
    std::int32_t mValue;
};

struct sDeltaEnum
{
    const char* mName; // nested enums with "::"
    tDeltaRecordRef<sDeltaType> mType;
    std::uint32_t mFlags;
    std::int32_t mSize;
    std::int32_t mMemberCount;
    sDeltaEnumMember* mMembers; // record order, not sorted by value
};

// Element slots have the element type's declared size (4 bytes per float).
struct sDeltaVectorType
{
    const char* mName;
    std::uint32_t mFlags;
    std::int32_t mElementCount;
    tDeltaRecordRef<sDeltaType> mElementType;
    void (*mGetElement)(void* vector, void* out, int index);
    void (*mSetElement)(void* vector, void* in, int index);
    void (*mConstructFromElements)(void* vector, void* elements, unsigned int count);
};

struct sDeltaMemberFunction
{
    std::uint32_t mFlags;
    tDeltaRecordRef<sDeltaType> mReturnType;
    const char* mName;
    std::int32_t mParameterCount;
    tDeltaRecordRef<sDeltaType>* mParameterTypes; // each resolved in place
    // A conversion operator stores the address of the converted object into
    // the pointer at result.
    void (*mInvoke)(void* object, void* result, void** arguments);
    void* mReserved;
};
