/*
 * Converts between a value slot and the library's scalar forms (signed and unsigned 64-bit
 * integers, double, char and a UTF-16 string), choosing the conversion by the slot's type kind.
 * Number slots hold 8 bytes whatever the declared size, bool and char slots 1, enum slots 4,
 * string slots a cFxString and pointer slots a void*, matching getWorkingSize. The assign methods
 * send whatever they cannot store directly through assignString, and convertFrom picks the
 * retrieve method that suits the target's kind. Pointer assignment crosses class hierarchies with
 * castMostDerived and goToBaseClass. Every failure reports a cDeltaAccessorException and aborts.
 */
#include "reflection/values/accessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "reflection/types/metadata_registry.h"

namespace
{

using tWideString = cFxString<char16_t>;

// Slots are raw storage of the type's working size; reading and writing them
// through memcpy keeps the access free of alignment and aliasing assumptions.
template <class V> V load(const void* slot)
{
    V value;
    std::memcpy(&value, slot, sizeof(value));
    return value;
}

template <class V> void store(void* slot, V value)
{
    std::memcpy(slot, &value, sizeof(value));
}

// Unlike the scalars, a string slot holds a live object that is used in place, so it must already
// contain a constructed string.
tWideString& stringIn(void* slot)
{
    return *static_cast<tWideString*>(slot);
}

// Float to integer conversions truncate toward zero and saturate at the
// target's limits; NaN, which has no nearest value, gives 0.
long long saturateToInt64(double d)
{
    // Truncates toward zero: 3.9 gives 3 and -3.9 gives -3, while 1e19 gives INT64_MAX. Both
    // bounds, 2^63 and -2^63, are exact as doubles, so the comparisons keep out of the final cast
    // every value it cannot represent.
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<long long>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
}

unsigned long long saturateToUInt64(double d)
{
    // Any value at or below zero, such as -0.5, gives 0.
    if (std::isnan(d) || d <= 0.0)
        return 0;
    // 2^64 is the first double beyond the range; anything below it truncates into range.
    if (d >= 18446744073709551616.0)
        return std::numeric_limits<unsigned long long>::max();
    return static_cast<unsigned long long>(d);
}

std::int32_t saturateToInt32(double d)
{
    if (std::isnan(d))
        return 0;
    // 2147483647.0 is exact, so values from it upward, such as 3e9, give INT32_MAX.
    if (d >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

// Keeps only the lowest byte: 0x141 gives 0x41.
char lowByte(unsigned long long value)
{
    return static_cast<char>(static_cast<unsigned char>(value & 0xFF));
}

// Stores an integer in a slot of the number, bool, enum or char kinds (void
// takes nothing): the conversions assignInt, assignUInt and assignChar share.
// False for the other kinds, which take the value as text.
template <class I> bool storeInteger(cDeltaType type, void* slot, I value)
{
    switch (type.getKind())
    {
    case DELTA_KIND_VOID:
        // A void slot accepts the value and discards it.
        return true;
    case DELTA_KIND_SIGNED:
        // Always written as 8 bytes, whatever the type's declared size.
        store<std::int64_t>(slot, static_cast<std::int64_t>(value));
        return true;
    case DELTA_KIND_UNSIGNED:
        store<std::uint64_t>(slot, static_cast<std::uint64_t>(value));
        return true;
    case DELTA_KIND_FLOAT:
        store<double>(slot, static_cast<double>(value));
        return true;
    case DELTA_KIND_BOOL:
        store<std::uint8_t>(slot, value != 0 ? 1 : 0);
        return true;
    case DELTA_KIND_ENUM:
        // Goes through uint32, so a wide value keeps its low 32 bits: 0x100000005 stores 5.
        store<std::int32_t>(slot, static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
        return true;
    case DELTA_KIND_CHAR:
        // -1 stores byte 0xFF, and 321 stores 0x41.
        store<char>(slot, lowByte(static_cast<unsigned long long>(value)));
        return true;
    default:
        return false;
    }
}

char firstCharacter(const tWideString& s)
{
    // Narrows only the first UTF-16 unit; an empty string gives the null character.
    return s.length() > 0 ? FxNarrowChar(s.getCStr()[0]) : '\0';
}

// The name as plain text: the characters of an interned name live in the
// compacting heap and may move when the message is formatted.
std::string nameOf(cDeltaType type)
{
    const cFxName<char> name = type.getName();
    return std::string(name.getCStr(), static_cast<std::size_t>(name.length()));
}

std::string textOf(const cFxName<char>& name)
{
    return std::string(name.getCStr(), static_cast<std::size_t>(name.length()));
}

[[noreturn]] void fail(const cFxString<char>& message)
{
    cDeltaAccessorException error(message);
    error.report();
    // The exception is reported, not thrown. fail never returns, which lets the retrieve methods
    // end their switch defaults without a return.
    std::abort();
}

[[noreturn]] void failConversionTo(cDeltaType type)
{
    fail(cFxString<char>::format("Conversion to %s failed.", nameOf(type).c_str()));
}

[[noreturn]] void failConversionFrom(cDeltaType type)
{
    fail(cFxString<char>::format("Conversion from %s to failed.", nameOf(type).c_str()));
}

[[noreturn]] void failNotPointer(cDeltaType type)
{
    fail(cFxString<char>::format("Type %s is not a pointer.", nameOf(type).c_str()));
}

[[noreturn]] void failNonPointerAssign(cDeltaType type)
{
    fail(
        cFxString<char>::format("Attempt to assign reference to non-pointer type %s.", nameOf(type).c_str()));
}

} // namespace

void cDeltaAccessor::assignInt(long long value) const
{
    // Kinds that storeInteger refuses get the decimal text: a string slot stores "42", and
    // pointer, class and vector slots fail in assignString.
    if (!storeInteger(mType, mData, value))
        assignString(tWideString::convertInt(value));
}

void cDeltaAccessor::assignUInt(unsigned long long value) const
{
    if (!storeInteger(mType, mData, value))
        assignString(tWideString::convertUInt(value));
}

void cDeltaAccessor::assignFloat(double value) const
{
    switch (mType.getKind())
    {
    case DELTA_KIND_VOID:
        return;
    case DELTA_KIND_SIGNED:
        store<std::int64_t>(mData, saturateToInt64(value));
        return;
    case DELTA_KIND_UNSIGNED:
        store<std::uint64_t>(mData, saturateToUInt64(value));
        return;
    case DELTA_KIND_FLOAT:
        store<double>(mData, value);
        return;
    case DELTA_KIND_BOOL:
        // Any non-zero value, NaN included, stores true.
        store<std::uint8_t>(mData, value != 0.0 ? 1 : 0);
        return;
    case DELTA_KIND_ENUM:
        store<std::int32_t>(mData, saturateToInt32(value));
        return;
    case DELTA_KIND_CHAR:
        // Saturates to int32 first and then keeps the low byte: 65.7 gives 65, then 'A'.
        store<char>(mData, lowByte(static_cast<std::uint32_t>(saturateToInt32(value))));
        return;
    default:
        // A string slot gets the number's text; other kinds fail in assignString.
        assignString(tWideString::convertFloat(value));
        return;
    }
}

void cDeltaAccessor::assignChar(char value) const
{
    // In the number kinds a character is its sign-extended code; only as text
    // is it the character itself.
    if (!storeInteger(mType, mData, static_cast<long long>(static_cast<signed char>(value))))
        assignString(tWideString::convertChar(value));
}

void cDeltaAccessor::assignString(cFxString<char16_t>&& value) const
{
    // A string slot takes the buffer by move. Other kinds go through the const overload, which the
    // cast selects so that this method does not call itself.
    if (mType.getKind() == DELTA_KIND_STRING)
        stringIn(mData) = std::move(value);
    else
        assignString(static_cast<const cFxString<char16_t>&>(value));
}

void cDeltaAccessor::assignString(const cFxString<char16_t>& value) const
{
    switch (mType.getKind())
    {
    case DELTA_KIND_VOID:
        return;
    case DELTA_KIND_SIGNED:
        store<std::int64_t>(mData, value.parseInt(nullptr, -1));
        return;
    case DELTA_KIND_UNSIGNED:
        store<std::uint64_t>(mData, value.parseUInt(nullptr, -1));
        return;
    case DELTA_KIND_FLOAT:
        store<double>(mData, value.parseFloat(nullptr));
        return;
    case DELTA_KIND_BOOL:
        // A number: "1" and "12" are true, "true" is not a number and false.
        store<std::uint8_t>(mData, value.parseInt(nullptr, -1) != 0 ? 1 : 0);
        return;
    case DELTA_KIND_STRING:
        stringIn(mData) = value;
        return;
    case DELTA_KIND_ENUM:
    {
        // A member name wins; otherwise the text is read as a number. assignInt then stores the
        // result through its enum case, keeping the low 32 bits.
        const cDeltaEnumMember member = mType.getEnum().findMember(cFxName<char>(value));
        assignInt(member.getExists() ? member.getValue() : value.parseInt(nullptr, -1));
        return;
    }
    case DELTA_KIND_CHAR:
        // Only the first character survives: "xyz" stores 'x'.
        store<char>(mData, firstCharacter(value));
        return;
    default:
        // Pointer, class and vector kinds take no text.
        failConversionTo(mType);
    }
}

long long cDeltaAccessor::retrieveInt() const
{
    switch (mType.getKind())
    {
    case DELTA_KIND_VOID:
        return 0;
    case DELTA_KIND_SIGNED:
        return load<std::int64_t>(mData);
    case DELTA_KIND_UNSIGNED:
        // An unsigned value above INT64_MAX comes back negative.
        return static_cast<long long>(load<std::uint64_t>(mData));
    case DELTA_KIND_FLOAT:
        return saturateToInt64(load<double>(mData));
    case DELTA_KIND_BOOL:
        return load<std::uint8_t>(mData) != 0 ? 1 : 0;
    case DELTA_KIND_STRING:
        return stringIn(mData).parseInt(nullptr, -1);
    case DELTA_KIND_ENUM:
        return load<std::int32_t>(mData);
    case DELTA_KIND_CHAR:
        // Sign-extended, matching assignChar: byte 0xFF reads as -1.
        return static_cast<signed char>(load<char>(mData));
    default:
        failConversionFrom(mType);
    }
}

unsigned long long cDeltaAccessor::retrieveUInt() const
{
    switch (mType.getKind())
    {
    case DELTA_KIND_VOID:
        return 0;
    case DELTA_KIND_SIGNED:
        return static_cast<unsigned long long>(load<std::int64_t>(mData));
    case DELTA_KIND_UNSIGNED:
        return load<std::uint64_t>(mData);
    case DELTA_KIND_FLOAT:
        return saturateToUInt64(load<double>(mData));
    case DELTA_KIND_BOOL:
        return load<std::uint8_t>(mData) != 0 ? 1 : 0;
    case DELTA_KIND_STRING:
        return stringIn(mData).parseUInt(nullptr, -1);
    case DELTA_KIND_ENUM:
        // Sign-extends before widening: enum value -1 reads as 0xFFFFFFFFFFFFFFFF.
        return static_cast<unsigned long long>(static_cast<long long>(load<std::int32_t>(mData)));
    case DELTA_KIND_CHAR:
        return static_cast<unsigned long long>(
            static_cast<long long>(static_cast<signed char>(load<char>(mData))));
    default:
        failConversionFrom(mType);
    }
}

double cDeltaAccessor::retrieveFloat() const
{
    switch (mType.getKind())
    {
    case DELTA_KIND_VOID:
        return 0.0;
    case DELTA_KIND_SIGNED:
        return static_cast<double>(load<std::int64_t>(mData));
    case DELTA_KIND_UNSIGNED:
        return static_cast<double>(load<std::uint64_t>(mData));
    case DELTA_KIND_FLOAT:
        return load<double>(mData);
    case DELTA_KIND_BOOL:
        return load<std::uint8_t>(mData) != 0 ? 1.0 : 0.0;
    case DELTA_KIND_STRING:
        return stringIn(mData).parseFloat(nullptr);
    case DELTA_KIND_ENUM:
        return static_cast<double>(load<std::int32_t>(mData));
    case DELTA_KIND_CHAR:
        return static_cast<double>(static_cast<signed char>(load<char>(mData)));
    default:
        failConversionFrom(mType);
    }
}

char cDeltaAccessor::retrieveChar() const
{
    switch (mType.getKind())
    {
    case DELTA_KIND_VOID:
        return '\0';
    case DELTA_KIND_SIGNED:
    case DELTA_KIND_UNSIGNED:
        // Both integer kinds read the low byte of the 8-byte slot: 300 gives 44.
        return lowByte(load<std::uint64_t>(mData));
    case DELTA_KIND_FLOAT:
        return lowByte(static_cast<std::uint32_t>(saturateToInt32(load<double>(mData))));
    case DELTA_KIND_BOOL:
        // A bool reads as the character with code 1 or 0, not as '1' or '0'.
        return load<std::uint8_t>(mData) != 0 ? 1 : 0;
    case DELTA_KIND_STRING:
        return firstCharacter(stringIn(mData));
    case DELTA_KIND_ENUM:
        return lowByte(static_cast<std::uint32_t>(load<std::int32_t>(mData)));
    case DELTA_KIND_CHAR:
        return load<char>(mData);
    default:
        failConversionFrom(mType);
    }
}

cFxString<char16_t> cDeltaAccessor::retrieveString() const
{
    switch (mType.getKind())
    {
    case DELTA_KIND_VOID:
        return tWideString();
    case DELTA_KIND_SIGNED:
        return tWideString::convertInt(load<std::int64_t>(mData));
    case DELTA_KIND_UNSIGNED:
        return tWideString::convertUInt(load<std::uint64_t>(mData));
    case DELTA_KIND_FLOAT:
        return tWideString::convertFloat(load<double>(mData));
    case DELTA_KIND_BOOL:
        return tWideString::convertInt(load<std::uint8_t>(mData) != 0 ? 1 : 0);
    case DELTA_KIND_STRING:
        return stringIn(mData);
    case DELTA_KIND_ENUM:
    {
        const std::int32_t value = load<std::int32_t>(mData);
        const cDeltaEnumMember member = mType.getEnum().findMember(static_cast<int>(value));
        // The member's name when the value has one, otherwise the number as text; assignString
        // accepts both, so an enum value survives the round trip.
        return member.getExists() ? tWideString(member.getName()) : tWideString::convertInt(value);
    }
    case DELTA_KIND_CHAR:
        return tWideString::convertChar(load<char>(mData));
    default:
        failConversionFrom(mType);
    }
}

void cDeltaAccessor::convertFrom(const cDeltaAccessor& source) const
{
    // The target's kind decides which form is asked of the source, and a source of class or vector
    // kind fails in that retrieve call.
    switch (mType.getKind())
    {
    case DELTA_KIND_VOID:
        return;
    case DELTA_KIND_SIGNED:
        assignInt(source.retrieveInt());
        return;
    case DELTA_KIND_UNSIGNED:
        assignUInt(source.retrieveUInt());
        return;
    case DELTA_KIND_FLOAT:
        assignFloat(source.retrieveFloat());
        return;
    case DELTA_KIND_BOOL:
        // Goes through retrieveInt, so a float source of 0.5 truncates to 0 and gives false,
        // whereas assignFloat would store true.
        assignInt(source.retrieveInt() != 0 ? 1 : 0);
        return;
    case DELTA_KIND_STRING:
        assignString(source.retrieveString());
        return;
    case DELTA_KIND_POINTER:
        // Copies the address, adjusted to the target's pointee class when the two types differ.
        assignPointer(source);
        return;
    case DELTA_KIND_CHAR:
        assignChar(source.retrieveChar());
        return;
    default:
        // Enums take a member name or a number; classes and vectors fail.
        assignString(source.retrieveString());
        return;
    }
}

bool cDeltaAccessor::getIsNullPointer() const
{
    // A null handle is not a pointer, yet it answers false instead of failing.
    if (!mType.getExists())
        return false;
    if (mType.getKind() != DELTA_KIND_POINTER)
        failNotPointer(mType);
    return load<void*>(mData) == nullptr;
}

cDeltaAccessor cDeltaAccessor::goToReferenced() const
{
    if (!mType.getExists())
        return cDeltaAccessor();
    if (mType.getKind() != DELTA_KIND_POINTER)
        failNotPointer(mType);
    void* pointer = load<void*>(mData);
    if (pointer == nullptr)
        fail(cFxString<char>("Attempt to dereference null pointer."));
    // The result sees the pointed-to object as the pointer's base type, which may be a base part
    // of a more derived object.
    return cDeltaAccessor(mType.getBaseType(), pointer);
}

void cDeltaAccessor::assignNullPointer() const
{
    if (!mType.getExists())
        return;
    if (mType.getKind() != DELTA_KIND_POINTER)
        failNonPointerAssign(mType);
    store<void*>(mData, nullptr);
}

void cDeltaAccessor::assignReferenceToObject(cDeltaAccessor object) const
{
    if (!mType.getExists())
        return;
    if (mType.getKind() != DELTA_KIND_POINTER)
        failNonPointerAssign(mType);

    const cDeltaType pointee = mType.getBaseType();
    const cDeltaType objectType = object.getType();
    if (pointee == objectType)
    {
        // Identical types: the address is stored unchanged.
        store<void*>(mData, object.getData());
        return;
    }
    if (pointee.getKind() == DELTA_KIND_CLASS && objectType.getKind() == DELTA_KIND_CLASS)
    {
        cDeltaClass mostDerivedClass;
        // Starts from the most derived object so that a base reachable only through the full
        // object is found. Example: an object of class D known through base B, stored into a C*
        // where D derives from both B and C, goes from D down to C.
        void* mostDerived = objectType.getClass().castMostDerived(object.getData(), mostDerivedClass);
        const cDeltaAccessor base =
            cDeltaAccessor(mostDerivedClass.getType(), mostDerived).goToBaseClass(pointee.getClass());
        if (base.getExists())
        {
            store<void*>(mData, base.getData());
            return;
        }
    }
    // Reached when the types differ and no class path leads from the object to the pointee class.
    fail(cFxString<char>::format("Failed to convert from %s to %s pointer type.", nameOf(objectType).c_str(),
                                 nameOf(pointee).c_str()));
}

void cDeltaAccessor::assignPointer(cDeltaAccessor source) const
{
    // A null source stores null without being dereferenced; any other source is followed and
    // re-pointed through assignReferenceToObject.
    if (source.getIsNullPointer())
        assignNullPointer();
    else
        assignReferenceToObject(source.goToReferenced());
}

cDeltaAccessor cDeltaAccessor::create(const cFxName<char>& className)
{
    // Current names are tried first, then pseudonyms, so an old file that names a renamed class
    // creates an object of its new class.
    cDeltaClass clazz(className);
    if (!clazz.getExists())
        clazz = cDeltaMetaDataRegistry::getRegistered().findTypeForPseudonym(className).getClass();
    if (!clazz.getExists())
        fail(cFxString<char>::format(
            "Class %s was not recognised by Delta, this may be because the class has been "
            "removed from the project or renamed.",
            textOf(className).c_str()));
    // An abstract class has no new hook; stopping here beats calling through null.
    if (clazz.getRecord()->mNew == nullptr)
        fail(cFxString<char>::format("Class %s is abstract and cannot be created.", clazz.getName()));
    // The new object belongs to whoever holds this accessor; destroy releases it through the
    // class's delete hook.
    return cDeltaAccessor(clazz.getType(), clazz.getRecord()->mNew());
}

void cDeltaAccessor::destroy()
{
    // Only class objects are deleted; for any other kind the handle is simply cleared.
    if (mType.getKind() == DELTA_KIND_CLASS)
    {
        const sDeltaClass* record = mType.getClass().getRecord();
        if (record != nullptr && record->mDelete != nullptr)
            record->mDelete(mData);
    }
    // Cleared every time, so a second destroy finds no class and does nothing.
    mType = cDeltaType();
    mData = nullptr;
}

void cDeltaAccessor::destroyInPlace() const
{
    // Runs only the destructor hook and leaves the storage to its owner; the accessor keeps its
    // type and data.
    if (mType.getKind() != DELTA_KIND_CLASS || mData == nullptr)
        return;
    const sDeltaClass* record = mType.getClass().getRecord();
    if (record != nullptr && record->mDestruct != nullptr)
        record->mDestruct(mData);
}

cDeltaAccessor cDeltaAccessor::goToMostDerived() const
{
    if (!mType.getExists())
        return cDeltaAccessor();
    const cDeltaClass clazz = mType.getClass();
    // Only class objects have a most derived part; anything else is itself.
    if (!clazz.getExists())
        return *this;
    cDeltaClass mostDerivedClass;
    void* mostDerived = clazz.castMostDerived(mData, mostDerivedClass);
    return cDeltaAccessor(mostDerivedClass.getType(), mostDerived);
}

cDeltaAccessor cDeltaAccessor::goToBaseClass(cDeltaClass target) const
{
    const cDeltaClass clazz = mType.getClass();
    // Without a class (no type, or a value type) there is no base to reach.
    if (!clazz.getExists())
        return cDeltaAccessor();
    // Reaching the target class itself ends the search at once.
    if (clazz == target)
        return *this;

    const sDeltaClass* record = clazz.getRecord();
    for (int i = 0; i < record->mBaseCount; ++i)
    {
        const sDeltaBaseClass& base = record->mBases[i];
        const cDeltaClass baseClass(base.mBase.get());
        // A base without a cast hook lies at the object's own address.
        void* basePart = base.mCastToBase != nullptr ? base.mCastToBase(mData) : mData;
        // A direct base that is the target ends the search without a call.
        const cDeltaType baseType = baseClass.getType();
        const cDeltaClass baseTypeClass = baseType.getClass();
        if (baseTypeClass.getExists() && baseTypeClass == target)
            return cDeltaAccessor(baseType, basePart);
        // Depth first: each base's own bases are searched before the next direct base, so the
        // first path found in mBases order wins.
        const cDeltaAccessor found = cDeltaAccessor(baseType, basePart).goToBaseClass(target);
        if (found.getExists())
            return found;
    }

    const cDeltaType targetType = target.getType();
    // When no base leads to the target, a member function flagged as a conversion whose return
    // type is the target's type is called instead.
    for (int i = 0; i < record->mMemberFunctionCount; ++i)
    {
        const sDeltaClassMemberFunction& entry = record->mMemberFunctions[i];
        const sDeltaMemberFunction* function = entry.mFunction.get();
        if (function == nullptr || (function->mFlags & kDeltaMemberFunctionConversion) == 0 ||
            cDeltaType(function->mReturnType.get()) != targetType || function->mInvoke == nullptr)
            continue;
        void* object = entry.mCastToDeclaringClass != nullptr ? entry.mCastToDeclaringClass(mData) : mData;
        void* converted = nullptr;
        // The conversion writes the resulting object's address into converted.
        function->mInvoke(object, &converted, nullptr);
        if (targetType.getExists())
            return cDeltaAccessor(targetType, converted);
    }
    // Null when neither a base nor a conversion reaches the target.
    return cDeltaAccessor();
}

void cDeltaAccessor::invokeSetPropertyCount(cDeltaProperty property, int count) const
{
    // These methods pass raw addresses to the property's hooks, so value and key must already have
    // the types that the property expects.
    property.invokeSetCount(mData, count);
}

void cDeltaAccessor::invokeGetProperty(cDeltaProperty property, const cDeltaAccessor& value, int index) const
{
    property.invokeGet(mData, value.getData(), index);
}

void cDeltaAccessor::invokeSetProperty(cDeltaProperty property, const cDeltaAccessor& value, int index) const
{
    property.invokeSet(mData, value.getData(), index);
}

void cDeltaAccessor::invokeInsertProperty(cDeltaProperty property, const cDeltaAccessor& value,
                                          const cDeltaAccessor& key) const
{
    property.invokeInsert(mData, value.getData(), key.getData());
}
