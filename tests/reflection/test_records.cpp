/*
 * Builds the reflection records for the test fixture types and registers them in the metadata
 * registry. Each record is a function-local static returned by an accessor, so every call gives
 * the same address. Records link to each other through accessor addresses, not through the records
 * themselves, so definition order does not matter. Class records bundle lifetime hooks, base
 * casters, properties and member functions. Property records bundle typed count, get, set and
 * insert hooks that move values through untyped slots. registerTestRecords passes the type records
 * to the registry, and setupDrawMetaData runs the library setup and that registration once.
 */
#include "test_records.h"

#include "record_hooks.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "reflection/types/builtin_types.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/metadata_registry.h"
#include "reflection/types/metadata_setup.h"

namespace test_records
{

// Deletes only the first mItemCount entries of mItems and the first mChildCount entries of
// mChildren, the two arrays whose properties carry kDeltaPropertyOwning. mTarget is left alone,
// which matches its property: that property has no owning flag.
cTestContainer::~cTestContainer()
{
    // A count of zero deletes nothing. Each counted entry must be null or come from new, because
    // delete of null does nothing.
    for (int i = 0; i < mItemCount; ++i)
        delete mItems[i];
    for (int i = 0; i < mChildCount; ++i)
        delete mChildren[i];
}

using record_hooks::deleteHook;
using record_hooks::destructHook;
using record_hooks::getCountHook;
using record_hooks::getHook;
using record_hooks::identity;
using record_hooks::readSlot;
using record_hooks::setHook;
using record_hooks::writeSlot;

// Value slots of this fixture's own types, beside the types so that the shared
// property hooks find them.
static void writeSlot(void* slot, const eTestMode& member)
{
    // The enum travels through a slot as a 32-bit integer, and the readSlot below casts that
    // integer back to eTestMode.
    record_hooks::storeSlot<std::int32_t>(slot, member);
}
static void readSlot(const void* slot, eTestMode& member)
{
    member = static_cast<eTestMode>(record_hooks::loadSlot<std::int32_t>(slot));
}
// Copies the whole colour out of the slot. There is no writeSlot for cTestColour, so the Tint
// property has a setter but a null getter.
static void readSlot(const void* slot, cTestColour& member)
{
    member = *static_cast<const cTestColour*>(slot);
}

namespace
{

// Only assigns the count field and allocates nothing, so the array must already have room for
// count elements before they are set one by one.
template <class C, auto Count> void setCountHook(void* object, int count)
{
    static_cast<C*>(object)->*Count = count;
}
// Copies element index of the member array into the slot.
template <class C, auto Array> void getElementHook(void* object, void* slot, int index)
{
    // A null slot skips the write, so the element is not read at all.
    if (slot != nullptr)
        writeSlot(slot, (static_cast<C*>(object)->*Array)[index]);
}
// Unlike the getter there is no null check here, so slot must point at a value of the element
// type.
template <class C, auto Array> void setElementHook(void* object, void* slot, int index)
{
    readSlot(slot, (static_cast<C*>(object)->*Array)[index]);
}
// Appends at the end, like the generated insert hooks; the key is not read.
template <class C, auto Array, auto Count> void insertHook(void* object, void* slot, void*)
{
    // Writes to the element at the current count and then bumps the count. For example, with
    // mItemCount at 3 the value lands in mItems[3] and the count becomes 4. The array must have
    // room for that element.
    C* typed = static_cast<C*>(object);
    readSlot(slot, (typed->*Array)[(typed->*Count)++]);
}

// Class hooks. cFxVector2 has no default constructor; it starts at zero.
template <class T> T* makeAt(void* place)
{
    // The branch is chosen at compile time, so a type without a default constructor only needs the
    // two-float constructor to compile. Other types are value-initialised with T().
    if constexpr (std::is_default_constructible_v<T>)
        return ::new (place) T();
    else
        return ::new (place) T(0.0f, 0.0f);
}
// Builds in storage the caller owns. A null place is ignored and nothing is built.
template <class T> void constructHook(void* place)
{
    if (place != nullptr)
        makeAt<T>(place);
}
template <class T> void* newHook()
{
    // Raw storage of exactly sizeof(T) comes from the global operator new, and makeAt gives the
    // object the same starting value that constructHook gives.
    return makeAt<T>(::operator new(sizeof(T)));
}

// Vector elements: packed floats in the class's own layout.
template <class V> void getFloatElement(void* vector, void* out, int index)
{
    // Element index sits at byte offset 4 * index, so element 2 of a cFxVector4 is read from bytes
    // 8 to 11. out must have room for 4 bytes.
    std::memcpy(out, static_cast<unsigned char*>(vector) + 4 * index, 4);
}
// Mirrors getFloatElement: copies 4 bytes from in to offset 4 * index of the vector.
template <class V> void setFloatElement(void* vector, void* in, int index)
{
    std::memcpy(static_cast<unsigned char*>(vector) + 4 * index, in, 4);
}
// Fills the first count floats from the elements buffer in one copy. For cFxMatrix4x4, count 16
// copies 64 bytes. A null vector does nothing.
template <class V> void constructFromFloats(void* vector, void* elements, unsigned int count)
{
    if (vector != nullptr)
        std::memcpy(vector, elements, 4 * count);
}

// Each getter owns one function-local static property record, built on the first call and returned
// at the same address afterwards. The arguments fill the record in order: flags, type accessor,
// name, count getter, count setter, getter, setter and insert hook. The last three fields are
// always null.
#define TEST_PROPERTY(getter, flags, type, name, getCount, setCount, get, set, insert)                       \
    sDeltaProperty* getter()                                                                                 \
    {                                                                                                        \
        static sDeltaProperty record = {flags, type,   name,    getCount, setCount, get,                     \
                                        set,   insert, nullptr, nullptr,  nullptr};                          \
        return &record;                                                                                      \
    }

// Emits the class-kind type record and first declares getMetaData_##cls, because the type record
// stores that accessor's address before the class record is defined further down.
#define TEST_CLASS_TYPE(cls)                                                                                 \
    sDeltaClass* getMetaData_##cls();                                                                        \
    sDeltaType* getTypeMetaData_##cls()                                                                      \
    {                                                                                                        \
        static sDeltaType record = {DELTA_KIND_CLASS, &getMetaData_##cls, {}, nullptr};                      \
        return &record;                                                                                      \
    }

} // namespace

// cTestColour ---------------------------------------------------------------

TEST_CLASS_TYPE(cTestColour)

sDeltaClass* getMetaData_cTestColour()
{
    // Only the type link, type identity, size and the four lifetime hooks are filled in. Every
    // base, property and member-function count is zero, and each matching array pointer is null.
    static sDeltaClass record = {"cTestColour",
                                 &getTypeMetaData_cTestColour,
                                 &typeid(cTestColour),
                                 0,
                                 sizeof(cTestColour),
                                 &constructHook<cTestColour>,
                                 &destructHook<cTestColour>,
                                 &newHook<cTestColour>,
                                 &deleteHook<cTestColour>,
                                 nullptr,
                                 0,
                                 nullptr,
                                 0,
                                 nullptr,
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    return &record;
}

// eTestMode -----------------------------------------------------------------

sDeltaEnum* getMetaData_eTestMode()
{
    // Each entry pairs an enumerator's spelled-out name with its value, so the string and the
    // enumerator must be changed together.
    static sDeltaEnumMember members[] = {
        {nullptr, "TEST_MODE_FIRST", TEST_MODE_FIRST},     {nullptr, "TEST_MODE_NONE", TEST_MODE_NONE},
        {nullptr, "TEST_MODE_SECOND", TEST_MODE_SECOND},   {nullptr, "TEST_MODE_FAR", TEST_MODE_FAR},
        {nullptr, "TEST_MODE_DEFAULT", TEST_MODE_DEFAULT},
    };
    // The members array is its own static, so the address the enum record keeps stays valid for
    // the whole program.
    static sDeltaEnum record = {"eTestMode", &getTypeMetaData_eTestMode, 0, 4, 5, members};
    return &record;
}

// Enum-kind type record pointing back to getMetaData_eTestMode. The two accessors refer to each
// other only by address, so neither record has to exist before the other.
sDeltaType* getTypeMetaData_eTestMode()
{
    static sDeltaType record = {DELTA_KIND_ENUM, &getMetaData_eTestMode, {}, nullptr};
    return &record;
}

// cTestValue ----------------------------------------------------------------

TEST_PROPERTY(getProperty_cTestValue_Count, 0, &getTypeMetaData_sInt32, "Count", nullptr, nullptr,
              (&getHook<cTestValue, &cTestValue::mCount>), (&setHook<cTestValue, &cTestValue::mCount>),
              nullptr)
TEST_PROPERTY(getProperty_cTestValue_Scale, 0, &getTypeMetaData_sFloat32, "Scale", nullptr, nullptr,
              (&getHook<cTestValue, &cTestValue::mScale>), (&setHook<cTestValue, &cTestValue::mScale>),
              nullptr)
TEST_PROPERTY(getProperty_cTestValue_Enabled, 0, &getTypeMetaData_bool, "Enabled", nullptr, nullptr,
              (&getHook<cTestValue, &cTestValue::mEnabled>), (&setHook<cTestValue, &cTestValue::mEnabled>),
              nullptr)
TEST_PROPERTY(getProperty_cTestValue_Label, 0, &getTypeMetaData_cDeltaString, "Label", nullptr, nullptr,
              (&getHook<cTestValue, &cTestValue::mLabel>), (&setHook<cTestValue, &cTestValue::mLabel>),
              nullptr)
TEST_PROPERTY(getProperty_cTestValue_Mode, 0, &getTypeMetaData_eTestMode, "Mode", nullptr, nullptr,
              (&getHook<cTestValue, &cTestValue::mMode>), (&setHook<cTestValue, &cTestValue::mMode>), nullptr)
TEST_PROPERTY(getProperty_cTestValue_Tint, 0, &getTypeMetaData_cTestColour, "Tint", nullptr, nullptr, nullptr,
              (&setHook<cTestValue, &cTestValue::mTint>), nullptr)

TEST_CLASS_TYPE(cTestValue)

sDeltaClass* getMetaData_cTestValue()
{
    // Every property of cTestValue sits directly on the class, so each one is reached through
    // identity with no base adjustment. Count, Scale, Enabled, Label and Mode each get both a
    // getter and a setter. Tint gets only a setter, because only readSlot is defined for
    // cTestColour.
    static sDeltaClassProperty properties[] = {
        {nullptr, &identity<cTestValue>, &getProperty_cTestValue_Count, {}},
        {nullptr, &identity<cTestValue>, &getProperty_cTestValue_Scale, {}},
        {nullptr, &identity<cTestValue>, &getProperty_cTestValue_Enabled, {}},
        {nullptr, &identity<cTestValue>, &getProperty_cTestValue_Label, {}},
        {nullptr, &identity<cTestValue>, &getProperty_cTestValue_Mode, {}},
        {nullptr, &identity<cTestValue>, &getProperty_cTestValue_Tint, {}},
    };
    // Here the property count comes from the array through std::size, so adding an entry keeps it
    // in step. The other records write their counts by hand, and those counts must match their
    // arrays.
    static sDeltaClass record = {"cTestValue",
                                 &getTypeMetaData_cTestValue,
                                 &typeid(cTestValue),
                                 0,
                                 sizeof(cTestValue),
                                 &constructHook<cTestValue>,
                                 &destructHook<cTestValue>,
                                 &newHook<cTestValue>,
                                 &deleteHook<cTestValue>,
                                 nullptr,
                                 0,
                                 nullptr,
                                 static_cast<std::int32_t>(std::size(properties)),
                                 properties,
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    return &record;
}

// cTestBaseA, cTestBaseB ----------------------------------------------------

TEST_PROPERTY(getProperty_cTestBaseA_A, 0, &getTypeMetaData_sInt32, "A", nullptr, nullptr,
              (&getHook<cTestBaseA, &cTestBaseA::mA>), (&setHook<cTestBaseA, &cTestBaseA::mA>), nullptr)
TEST_PROPERTY(getProperty_cTestBaseB_Value, 0, &getTypeMetaData_sInt32, "Value", nullptr, nullptr,
              (&getHook<cTestBaseB, &cTestBaseB::mValue>), (&setHook<cTestBaseB, &cTestBaseB::mValue>),
              nullptr)
TEST_PROPERTY(getProperty_cTestDerived_Value, 0, &getTypeMetaData_sInt32, "Value", nullptr, nullptr,
              (&getHook<cTestDerived, &cTestDerived::mOwnValue>),
              (&setHook<cTestDerived, &cTestDerived::mOwnValue>), nullptr)
TEST_PROPERTY(getProperty_cTestMoreDerived_Extra, 0, &getTypeMetaData_sInt32, "Extra", nullptr, nullptr,
              (&getHook<cTestMoreDerived, &cTestMoreDerived::mExtra>),
              (&setHook<cTestMoreDerived, &cTestMoreDerived::mExtra>), nullptr)

TEST_CLASS_TYPE(cTestBaseA)
TEST_CLASS_TYPE(cTestBaseB)
TEST_CLASS_TYPE(cTestDerived)
TEST_CLASS_TYPE(cTestMoreDerived)

sDeltaClass* getMetaData_cTestBaseA()
{
    // A base class lists only its own property. Derived records list it again with a caster
    // instead of pointing at this array.
    static sDeltaClassProperty properties[] = {
        {nullptr, &identity<cTestBaseA>, &getProperty_cTestBaseA_A, {}},
    };
    // The polymorphic classes set kDeltaClassPolymorphic and supply DeltaCastMostDerived, while
    // the non-polymorphic records leave that hook null.
    static sDeltaClass record = {"cTestBaseA",
                                 &getTypeMetaData_cTestBaseA,
                                 &typeid(cTestBaseA),
                                 kDeltaClassPolymorphic,
                                 sizeof(cTestBaseA),
                                 &constructHook<cTestBaseA>,
                                 &destructHook<cTestBaseA>,
                                 &newHook<cTestBaseA>,
                                 &deleteHook<cTestBaseA>,
                                 &DeltaCastMostDerived<cTestBaseA>,
                                 0,
                                 nullptr,
                                 1,
                                 properties,
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    return &record;
}

sDeltaClass* getMetaData_cTestBaseB()
{
    static sDeltaClassProperty properties[] = {
        {nullptr, &identity<cTestBaseB>, &getProperty_cTestBaseB_Value, {}},
    };
    // Same shape as cTestBaseA: polymorphic, no bases, and one Value property reached through
    // identity.
    static sDeltaClass record = {"cTestBaseB",
                                 &getTypeMetaData_cTestBaseB,
                                 &typeid(cTestBaseB),
                                 kDeltaClassPolymorphic,
                                 sizeof(cTestBaseB),
                                 &constructHook<cTestBaseB>,
                                 &destructHook<cTestBaseB>,
                                 &newHook<cTestBaseB>,
                                 &deleteHook<cTestBaseB>,
                                 &DeltaCastMostDerived<cTestBaseB>,
                                 0,
                                 nullptr,
                                 1,
                                 properties,
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    return &record;
}

// cTestDerived has two direct bases, so the bases array has two entries and the record's base
// count is 2.
sDeltaClass* getMetaData_cTestDerived()
{
    // Each base entry pairs the base's class accessor with a caster that turns a cTestDerived
    // pointer into a pointer to that base subobject. Hooks written for the base class then work on
    // the right fields.
    static sDeltaBaseClass bases[] = {
        {nullptr, nullptr, &getMetaData_cTestBaseA, &DeltaCastToBaseClass<cTestDerived, cTestBaseA>},
        {nullptr, nullptr, &getMetaData_cTestBaseB, &DeltaCastToBaseClass<cTestDerived, cTestBaseB>},
    };
    // The property list is flattened: each inherited property is listed again with a caster to the
    // base that owns it. Two properties are named Value, one from cTestBaseB and one backed by
    // mOwnValue. They differ only in their caster and property record.
    static sDeltaClassProperty properties[] = {
        {nullptr, &DeltaCastToBaseClass<cTestDerived, cTestBaseA>, &getProperty_cTestBaseA_A, {}},
        {nullptr, &DeltaCastToBaseClass<cTestDerived, cTestBaseB>, &getProperty_cTestBaseB_Value, {}},
        {nullptr, &identity<cTestDerived>, &getProperty_cTestDerived_Value, {}},
    };
    // The literal counts 2 and 3 must equal the lengths of bases and properties above.
    static sDeltaClass record = {"cTestDerived",
                                 &getTypeMetaData_cTestDerived,
                                 &typeid(cTestDerived),
                                 kDeltaClassPolymorphic,
                                 sizeof(cTestDerived),
                                 &constructHook<cTestDerived>,
                                 &destructHook<cTestDerived>,
                                 &newHook<cTestDerived>,
                                 &deleteHook<cTestDerived>,
                                 &DeltaCastMostDerived<cTestDerived>,
                                 2,
                                 bases,
                                 3,
                                 properties,
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    return &record;
}

sDeltaClass* getMetaData_cTestMoreDerived()
{
    // Only the direct base cTestDerived is listed here.
    static sDeltaBaseClass bases[] = {
        {nullptr, nullptr, &getMetaData_cTestDerived, &DeltaCastToBaseClass<cTestMoreDerived, cTestDerived>},
    };
    // Even so, the properties cast straight to cTestBaseA and cTestBaseB rather than going through
    // cTestDerived, so each hook receives the subobject it was written for.
    static sDeltaClassProperty properties[] = {
        {nullptr, &DeltaCastToBaseClass<cTestMoreDerived, cTestBaseA>, &getProperty_cTestBaseA_A, {}},
        {nullptr, &DeltaCastToBaseClass<cTestMoreDerived, cTestBaseB>, &getProperty_cTestBaseB_Value, {}},
        {nullptr, &DeltaCastToBaseClass<cTestMoreDerived, cTestDerived>, &getProperty_cTestDerived_Value, {}},
        {nullptr, &identity<cTestMoreDerived>, &getProperty_cTestMoreDerived_Extra, {}},
    };
    // The counts 1 and 4 match the bases and properties arrays.
    static sDeltaClass record = {"cTestMoreDerived",
                                 &getTypeMetaData_cTestMoreDerived,
                                 &typeid(cTestMoreDerived),
                                 kDeltaClassPolymorphic,
                                 sizeof(cTestMoreDerived),
                                 &constructHook<cTestMoreDerived>,
                                 &destructHook<cTestMoreDerived>,
                                 &newHook<cTestMoreDerived>,
                                 &deleteHook<cTestMoreDerived>,
                                 &DeltaCastMostDerived<cTestMoreDerived>,
                                 1,
                                 bases,
                                 4,
                                 properties,
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    return &record;
}

// Pointer and reference types to cTestBaseB: one name, "cTestBaseB*".

sDeltaType* getTypeMetaData_cTestBaseBPointer()
{
    // Pointer-kind record whose target is the cTestBaseB type record. Items, Children and Target
    // all use it as their type.
    static sDeltaType record = {DELTA_KIND_POINTER, &getTypeMetaData_cTestBaseB, {}, nullptr};
    return &record;
}

sDeltaType* getTypeMetaData_cTestBaseBReference()
{
    // The kind and target are the same as in the pointer record, so the reference type is
    // described exactly like a pointer to cTestBaseB.
    static sDeltaType record = {DELTA_KIND_POINTER, &getTypeMetaData_cTestBaseB, {}, nullptr};
    return &record;
}

// cTestContainer ------------------------------------------------------------

TEST_PROPERTY(getProperty_cTestContainer_Items, kDeltaPropertyOwning | kDeltaPropertyArray,
              &getTypeMetaData_cTestBaseBPointer, "Items",
              (&getCountHook<cTestContainer, &cTestContainer::mItemCount>), nullptr,
              (&getElementHook<cTestContainer, &cTestContainer::mItems>),
              (&setElementHook<cTestContainer, &cTestContainer::mItems>),
              (&insertHook<cTestContainer, &cTestContainer::mItems, &cTestContainer::mItemCount>))
TEST_PROPERTY(getProperty_cTestContainer_Children, kDeltaPropertyOwning | kDeltaPropertyArray,
              &getTypeMetaData_cTestBaseBPointer, "Children",
              (&getCountHook<cTestContainer, &cTestContainer::mChildCount>),
              (&setCountHook<cTestContainer, &cTestContainer::mChildCount>),
              (&getElementHook<cTestContainer, &cTestContainer::mChildren>),
              (&setElementHook<cTestContainer, &cTestContainer::mChildren>), nullptr)
TEST_PROPERTY(getProperty_cTestContainer_Target, 0, &getTypeMetaData_cTestBaseBPointer, "Target", nullptr,
              nullptr, (&getHook<cTestContainer, &cTestContainer::mTarget>),
              (&setHook<cTestContainer, &cTestContainer::mTarget>), nullptr)

TEST_CLASS_TYPE(cTestContainer)

sDeltaClass* getMetaData_cTestContainer()
{
    // Items and Children are owning arrays of cTestBaseB pointers, which is why the destructor
    // deletes their counted entries. Items grows only through insertHook and has no count setter.
    // Children is sized by setCountHook and then filled element by element, and it has no insert
    // hook. Target is a single pointer with no owning flag.
    static sDeltaClassProperty properties[] = {
        {nullptr, &identity<cTestContainer>, &getProperty_cTestContainer_Items, {}},
        {nullptr, &identity<cTestContainer>, &getProperty_cTestContainer_Children, {}},
        {nullptr, &identity<cTestContainer>, &getProperty_cTestContainer_Target, {}},
    };
    // The property count 3 matches the array above. The class is not polymorphic, so its
    // most-derived caster is null.
    static sDeltaClass record = {"cTestContainer",
                                 &getTypeMetaData_cTestContainer,
                                 &typeid(cTestContainer),
                                 0,
                                 sizeof(cTestContainer),
                                 &constructHook<cTestContainer>,
                                 &destructHook<cTestContainer>,
                                 &newHook<cTestContainer>,
                                 &deleteHook<cTestContainer>,
                                 nullptr,
                                 0,
                                 nullptr,
                                 3,
                                 properties,
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    return &record;
}

// Vector-like classes -------------------------------------------------------

#define TEST_VECTOR_TYPE(cls, count, kindBits)                                                               \
    sDeltaVectorType* getVectorTypeMetaData_##cls()                                                          \
    {                                                                                                        \
        static sDeltaVectorType record = {#cls,                                                              \
                                          0,                                                                 \
                                          count,                                                             \
                                          &getTypeMetaData_sFloat32,                                         \
                                          &getFloatElement<cls>,                                             \
                                          &setFloatElement<cls>,                                             \
                                          &constructFromFloats<cls>};                                        \
        return &record;                                                                                      \
    }                                                                                                        \
    sDeltaClass* getMetaData_##cls()                                                                         \
    {                                                                                                        \
        static sDeltaClass record = {#cls,                                                                   \
                                     &getTypeMetaData_##cls,                                                 \
                                     &typeid(cls),                                                           \
                                     0,                                                                      \
                                     sizeof(cls),                                                            \
                                     &constructHook<cls>,                                                    \
                                     &destructHook<cls>,                                                     \
                                     &newHook<cls>,                                                          \
                                     &deleteHook<cls>,                                                       \
                                     nullptr,                                                                \
                                     0,                                                                      \
                                     nullptr,                                                                \
                                     0,                                                                      \
                                     nullptr,                                                                \
                                     0,                                                                      \
                                     nullptr,                                                                \
                                     nullptr,                                                                \
                                     nullptr};                                                               \
        return &record;                                                                                      \
    }                                                                                                        \
    sDeltaType* getTypeMetaData_##cls()                                                                      \
    {                                                                                                        \
        static sDeltaType record = {DELTA_KIND_VECTOR | (kindBits), &getMetaData_##cls,                      \
                                    &getVectorTypeMetaData_##cls, nullptr};                                  \
        return &record;                                                                                      \
    }

// The generated cFxVector2 record carries a bit above the kind that nothing reads.
TEST_VECTOR_TYPE(cFxVector2, 2, 0x00010000u)
TEST_VECTOR_TYPE(cFxVector4, 4, 0u)
TEST_VECTOR_TYPE(cFxMatrix4x4, 16, 0u)

// cTestRVector4 -------------------------------------------------------------

void invokeToVector4(void* object, void* result, void**)
{
    // The class's conversion to const cFxVector4& runs here, so result receives the address of the
    // converted vector, not a copy. result is a slot that holds a void*, and the argument array is
    // never read because the conversion takes no arguments.
    const cFxVector4& converted = *static_cast<cTestRVector4*>(object);
    *static_cast<void**>(result) = const_cast<cFxVector4*>(&converted);
}

// Returns the one static record for the conversion; the class record's function list reaches it
// through this accessor.
sDeltaMemberFunction* getMemberFunction_cTestRVector4_toVector4()
{
    // The conversion flag marks this function as a conversion operator, its return type is
    // cFxVector4, and the name string spells the operator as declared. invokeToVector4 performs
    // the call.
    static sDeltaMemberFunction record = {kDeltaMemberFunctionConversion | 0x10000u,
                                          &getTypeMetaData_cFxVector4,
                                          "operator const class cFxVector4 &",
                                          0,
                                          nullptr,
                                          &invokeToVector4,
                                          nullptr};
    return &record;
}

TEST_CLASS_TYPE(cTestRVector4)

sDeltaClass* getMetaData_cTestRVector4()
{
    // The class exposes no properties, only this one conversion function, reached through
    // identity.
    static sDeltaClassMemberFunction functions[] = {
        {nullptr, &identity<cTestRVector4>, &getMemberFunction_cTestRVector4_toVector4},
    };
    // The function count 1 and the functions array go in the member-function fields, after the
    // zero property count and null property array.
    static sDeltaClass record = {"cTestRVector4",
                                 &getTypeMetaData_cTestRVector4,
                                 &typeid(cTestRVector4),
                                 0,
                                 sizeof(cTestRVector4),
                                 &constructHook<cTestRVector4>,
                                 &destructHook<cTestRVector4>,
                                 &newHook<cTestRVector4>,
                                 &deleteHook<cTestRVector4>,
                                 nullptr,
                                 0,
                                 nullptr,
                                 0,
                                 nullptr,
                                 1,
                                 functions,
                                 nullptr,
                                 nullptr};
    return &record;
}

// cTestBlob -----------------------------------------------------------------

TEST_CLASS_TYPE(cTestBlob)

sDeltaClass* getMetaData_cTestBlob()
{
    // cTestBlob's only base is the library's cDeltaBlobOwner, reached through a caster just like
    // the test bases. cTestBlob adds no properties of its own.
    static sDeltaBaseClass bases[] = {
        {nullptr, nullptr, &getMetaData_cDeltaBlobOwner, &DeltaCastToBaseClass<cTestBlob, cDeltaBlobOwner>},
    };
    static sDeltaClass record = {"cTestBlob",
                                 &getTypeMetaData_cTestBlob,
                                 &typeid(cTestBlob),
                                 kDeltaClassPolymorphic,
                                 sizeof(cTestBlob),
                                 &constructHook<cTestBlob>,
                                 &destructHook<cTestBlob>,
                                 &newHook<cTestBlob>,
                                 &deleteHook<cTestBlob>,
                                 &DeltaCastMostDerived<cTestBlob>,
                                 1,
                                 bases,
                                 0,
                                 nullptr,
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    return &record;
}

// cTestOnlyByPointer --------------------------------------------------------

TEST_CLASS_TYPE(cTestOnlyByPointer)

sDeltaClass* getMetaData_cTestOnlyByPointer()
{
    // Only the pointer type for this class is registered. This class record is linked through that
    // pointer record's target accessor.
    static sDeltaClass record = {"cTestOnlyByPointer",
                                 &getTypeMetaData_cTestOnlyByPointer,
                                 &typeid(cTestOnlyByPointer),
                                 0,
                                 sizeof(cTestOnlyByPointer),
                                 &constructHook<cTestOnlyByPointer>,
                                 &destructHook<cTestOnlyByPointer>,
                                 &newHook<cTestOnlyByPointer>,
                                 &deleteHook<cTestOnlyByPointer>,
                                 nullptr,
                                 0,
                                 nullptr,
                                 0,
                                 nullptr,
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    return &record;
}

sDeltaType* getTypeMetaData_cTestOnlyByPointerPointer()
{
    // Pointer-kind record targeting the cTestOnlyByPointer type record, in the same shape as the
    // cTestBaseB pointer record.
    static sDeltaType record = {DELTA_KIND_POINTER, &getTypeMetaData_cTestOnlyByPointer, {}, nullptr};
    return &record;
}

#undef TEST_PROPERTY
#undef TEST_CLASS_TYPE
#undef TEST_VECTOR_TYPE

// Registration --------------------------------------------------------------

void registerTestRecords()
{
    // Each registerMetaData call receives a reference to a function-local static, so every
    // registered record lives as long as the program. Classes are registered through their type
    // records.
    cDeltaMetaDataRegistry& registry = *cDeltaMetaDataRegistry::getIt();
    registry.registerMetaData(*getTypeMetaData_cTestColour());
    registry.registerMetaData(*getTypeMetaData_eTestMode());
    registry.registerMetaData(*getTypeMetaData_cTestValue());
    registry.registerMetaData(*getTypeMetaData_cTestBaseA());
    registry.registerMetaData(*getTypeMetaData_cTestBaseB());
    registry.registerMetaData(*getTypeMetaData_cTestDerived());
    registry.registerMetaData(*getTypeMetaData_cTestMoreDerived());
    registry.registerMetaData(*getTypeMetaData_cTestBaseBPointer());
    registry.registerMetaData(*getTypeMetaData_cTestBaseBReference());
    registry.registerMetaData(*getTypeMetaData_cTestContainer());
    // The vector classes are registered through type records that carry DELTA_KIND_VECTOR and link
    // both the class record and the vector record. Their elements are sFloat32 values, moved by
    // the float hooks.
    registry.registerMetaData(*getTypeMetaData_cFxVector2());
    registry.registerMetaData(*getTypeMetaData_cFxVector4());
    registry.registerMetaData(*getTypeMetaData_cFxMatrix4x4());
    registry.registerMetaData(*getTypeMetaData_cTestRVector4());
    registry.registerMetaData(*getTypeMetaData_cTestBlob());
    registry.registerMetaData(*getTypeMetaData_cTestOnlyByPointerPointer());
}

// Wraps the name in cFxName<char> and builds a cDeltaType from it, so tests can name a type by its
// string.
cDeltaType typeNamed(const char* name)
{
    return cDeltaType(cFxName<char>(name));
}

} // namespace test_records

// Stands in for the renderer's asset metadata in this test program: registers
// the library's records once more (they are only returned) and the test
// records, on its first call only.
void setupDrawMetaData()
{
    // done is set before the setup calls. A call that reaches setupDrawMetaData again during setup
    // therefore returns at once instead of registering a second time.
    static bool done = false;
    if (done)
        return;
    done = true;
    setupDeltaMetaData();
    test_records::registerTestRecords();
}
