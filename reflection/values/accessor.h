#pragma once

// cDeltaAccessor: a type and an address, the typed handle through which the
// library reads and writes any reflected value or object. By the kind of the
// type, the address is a value slot of the type's working size (kinds 1 to
// 5, 7 and 9), the object itself (6), a slot holding one pointer (8) or the
// vector object (10). The accessor never keeps a copy of a value and owns
// nothing except between create and destroy; most operations are const
// because they write through the address, not into the accessor.
//
// Misuse (a conversion to or from a class, pointer or vector-like type,
// dereferencing null, a pointer of an unrelated class, an unknown class
// name) stops the program through a cDeltaAccessorException.

#include "foundation/debug/exception.h"
#include "foundation/text/name.h"
#include "foundation/text/string.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/delta_property.h"
#include "reflection/types/delta_type.h"

class cDeltaAccessorException : public cFxException
{
public:
    explicit cDeltaAccessorException(const cFxString<char>& message) : cFxException(message) {}
};

class cDeltaAccessor
{
public:
    cDeltaAccessor() = default;
    cDeltaAccessor(cDeltaType type, void* data) : mType(type), mData(data) {}

    bool getExists() const { return mType.getExists(); }
    cDeltaType getType() const { return mType; }
    void* getData() const { return mData; }

    // Store a value converted to this accessor's kind; nothing without a type
    // or for void. String, class, pointer and vector-like targets receive the
    // value's text through assignString.
    void assignInt(long long value) const;
    void assignUInt(unsigned long long value) const;
    void assignFloat(double value) const;
    void assignChar(char value) const;
    // Text is parsed for numbers (radix from a 0x, 0b or 0 prefix; no digits
    // give 0), looked up by member name for enums, stored as is for strings.
    void assignString(const cFxString<char16_t>& value) const;
    // The same; a string target takes the record over without a count change.
    void assignString(cFxString<char16_t>&& value) const;

    // Fetch the value converted from this accessor's kind; 0 or the empty
    // string without a type or for void.
    long long retrieveInt() const;
    unsigned long long retrieveUInt() const;
    double retrieveFloat() const;
    char retrieveChar() const;
    cFxString<char16_t> retrieveString() const;

    // Stores the value of another accessor converted to this one's kind.
    void convertFrom(const cDeltaAccessor& source) const;

    // Pointers: this accessor's type must be a pointer type.
    bool getIsNullPointer() const;
    // The object pointed to, as the declared class (not the most derived).
    cDeltaAccessor goToReferenced() const;
    void assignNullPointer() const;
    // Points the slot at object, converted to the pointer's class through the
    // object's most derived class, so a cross cast works for registered
    // polymorphic classes.
    void assignReferenceToObject(cDeltaAccessor object) const;
    void assignPointer(cDeltaAccessor source) const;

    // A new object of the named class (or of the class a pseudonym names),
    // from the class's new hook. The caller owns it until destroy.
    static cDeltaAccessor create(const cFxName<char>& className);
    // Deletes a class object through its class's delete hook; the accessor
    // becomes empty whatever its kind.
    void destroy();
    // Runs the destructor of a class object without freeing its memory.
    void destroyInPlace() const;

    cDeltaAccessor goToMostDerived() const;
    // The part of the object that is of class target: through the bases
    // depth first, then through conversion operators returning target.
    cDeltaAccessor goToBaseClass(cDeltaClass target) const;

    // Property operations on the designated object; value and key designate
    // slots of the property type's working size.
    void invokeSetPropertyCount(cDeltaProperty property, int count) const;
    void invokeGetProperty(cDeltaProperty property, const cDeltaAccessor& value, int index) const;
    void invokeSetProperty(cDeltaProperty property, const cDeltaAccessor& value, int index) const;
    void invokeInsertProperty(cDeltaProperty property, const cDeltaAccessor& value,
                              const cDeltaAccessor& key) const;

protected:
    cDeltaType mType;
    void* mData = nullptr;
};
