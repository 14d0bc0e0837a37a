#pragma once

// cDeltaSerializationAccessor: the loader's cursor into a reflected object
// tree. One accessor designates one node: a whole object, one property of an
// object, or one element of an array property. It works out what the node is
// (its kind), steps from a node to its children by index or by name, creates
// the objects that owning pointer properties are to hold, and writes loaded
// values, nils, references and finished child objects back into the objects.
// The loader touches live objects only through it, so both object streams
// are read through the same walk.
//
// Storage: an accessor borrows an object someone else owns, owns an object it
// created by class name (until assignChild hands it to its holder), or owns a
// temporary copy of an embedded object in a block of the compacting memory.
// Blocks of the compacting memory move, so a compacted object is reached
// through its handle at every use; the property and element nodes made under
// it carry the same handle (and borrow it) instead of a copied address.
//
// Copies own nothing: copying an owning accessor gives a borrowing one, so an
// object is released exactly once, by the accessor that owns it.

#include <cstdint>

#include "foundation/memory/compacting/compacting_memory.h"
#include "foundation/text/name.h"
#include "reflection/values/accessor.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/delta_property.h"
#include "reflection/types/delta_type.h"
#include "reflection/values/variant.h"

class cDeltaSerializationAccessor
{
public:
    enum eStorage : std::int32_t
    {
        STORAGE_BORROWED = 0,
        STORAGE_OWNED = 1,     // created by class name; released through the class's delete hook
        STORAGE_COMPACTED = 2, // built in a compacting-memory block; destroyed in place, block freed
    };

    enum eKind : std::int32_t
    {
        KIND_PARENT = 0,      // an object, a whole array, an owning pointer or an embedded object
        KIND_NONE = 1,        // nothing
        KIND_VALUE = 2,       // a value a variant can hold
        KIND_REFERENCE = 3,   // a pointer that does not own its object
        KIND_VECTOR = 4,      // a vector-like value
        KIND_UNSUPPORTED = 5, // anything else
    };

    // The empty node.
    cDeltaSerializationAccessor();
    // An object node on an existing object, turned into its most derived
    // class; borrowed.
    cDeltaSerializationAccessor(cDeltaClass clazz, void* object);
    explicit cDeltaSerializationAccessor(const cDeltaAccessor& object);
    // An object node on an object of exactly that class that the caller built
    // in the block; the accessor takes the block over.
    cDeltaSerializationAccessor(cDeltaClass clazz, const tFxArrayPtr<signed char>& block);
    // Field copies that own nothing (see above).
    cDeltaSerializationAccessor(const cDeltaSerializationAccessor& other)
        : mType(other.mType), mProperty(other.mProperty), mIndex(other.mIndex), mStorage(STORAGE_BORROWED),
          mData(other.mData), mHandle(other.mHandle), mKind(other.mKind)
    {
    }
    cDeltaSerializationAccessor& operator=(const cDeltaSerializationAccessor& other);
    ~cDeltaSerializationAccessor() { release(); }

    bool getExists() const { return mType.getExists(); }
    // The name a begin chunk of this node carries: the class name of an
    // object, the property name of a property, the pointed-to object's most
    // derived class name (or embedded class name) of an element.
    cFxName<char> getName() const;
    // Whether getName() would equal the name, found without building and
    // interning the node's name where the node is an object.
    bool hasName(const cFxName<char>& name) const;
    // {type, address} of an object node that is not a compacted copy; the
    // null accessor otherwise.
    cDeltaAccessor getObjectAccessor() const;
    bool getIsOwnedPointer() const;
    // The element type of a value or vector node; null otherwise.
    cDeltaType getValueType() const;
    eKind determineKind() const;

    cDeltaType getType() const { return mType; }
    cDeltaProperty getProperty() const { return mProperty; }
    int getIndex() const { return mIndex; }
    eStorage getStorage() const { return mStorage; }
    FxCompactingHandle getHandle() const { return mHandle; }
    // The object (object node) or the holder (property and element nodes),
    // read through the handle when there is one.
    void* getAddress() const;

    // Sizes an array property (a whole-array node); nothing otherwise.
    void setChildCount(int count) const;

    // Navigation: each writes its result into child, releasing first what
    // child owned; a child that does not exist is the empty node.
    void goToChild(cDeltaSerializationAccessor& child, int index) const;
    void goToChild(cDeltaSerializationAccessor& child, const cFxName<char>& name) const;
    // The step for a begin chunk at child position index: a property by
    // name under an object, a new object of class name under an owning
    // pointer that can be set or inserted, an element by index under a whole
    // array, otherwise the existing object if its class is name.
    void goToOrCreateChild(cDeltaSerializationAccessor& child, const cFxName<char>& name, int index) const;
    // The one object that this owning pointer or embedded object holds.
    void evaluateObject(cDeltaSerializationAccessor& child) const;

    // Writing into the holder.
    void assignChild(cDeltaSerializationAccessor& child, int index) const;
    // assignChild, after which the child may be released: a compacted copy is
    // written back and freed under one hold of the compacting memory's lock.
    void assignChildAndRelease(cDeltaSerializationAccessor& child, int index) const
    {
        if (child.mStorage == STORAGE_COMPACTED)
            assignCompactedChildAndRelease(child, index);
        else
            assignChild(child, index);
    }
    void assignNil(int index) const;
    void assignValue(const cDeltaVariant& value) const;
    void assignReferenceToObject(const cDeltaAccessor& target) const;
    // The same for a target that is already its object's most derived part.
    void assignReferenceToMostDerived(const cDeltaAccessor& mostDerived) const;
    void assignNullPointer() const;

    static const cDeltaSerializationAccessor mEmpty;

private:
    // Nodes are made and dropped for every chunk; most borrow, and those
    // have nothing to release.
    void release()
    {
        if (mStorage != STORAGE_BORROWED)
            releaseHeld();
    }
    // Destroys and frees what the node owns; it then borrows.
    void releaseHeld();
    void assignCompactedChildAndRelease(cDeltaSerializationAccessor& child, int index) const;
    // Whether a reference may be stored here, and the store itself.
    bool takesReference() const;
    void storeReference(const cDeltaAccessor& mostDerived) const;
    void set(cDeltaType type, cDeltaProperty property, int index, eStorage storage, void* data,
             FxCompactingHandle handle);
    void makeEmpty();
    // A property or element node of this node's holder.
    void makeMemberNode(cDeltaSerializationAccessor& child, cDeltaProperty property, int index) const;

    cDeltaType getElementType() const;
    bool getIsArray() const;
    bool getIsWholeArray() const;
    bool getIsOwningPointer() const;
    bool getIsEmbeddedObject() const;
    bool getIsVectorLike() const;
    // Whether element index can be stored: always for a property that
    // inserts or cannot tell its count, otherwise below the count.
    bool getIsElementInRange(int index) const;
    // The class name of the object behind an owning pointer or embedded
    // object (the empty text for a null pointer).
    cFxName<char> getHeldClassName() const;
    // The type whose name getHeldClassName gives (null for a null pointer).
    cDeltaType getHeldClassType() const;
    // Stores the value at k through the insert or set operation.
    void store(const cDeltaAccessor& value, int k) const;

    cDeltaType mType;
    cDeltaProperty mProperty;
    std::int32_t mIndex = -1;
    eStorage mStorage = STORAGE_BORROWED;
    void* mData = nullptr;
    FxCompactingHandle mHandle = cFxCompactingMemoryManager::getNullHandle();

public:
    // Read directly by the loader; recomputed after every change.
    eKind mKind = KIND_NONE;
};
