/*
 * Exposes a tree of reflected objects to the serialization streams as nodes: a root object, a
 * property of it, one element of an array property, or an object reached through an owning pointer
 * or copied from an embedded member. Every node carries the holder's type, an optional property
 * and index, and the object either by plain address or by a compacting-memory handle that is
 * turned into an address afresh at each use, under the memory's lock. The goTo methods fill a
 * caller's child node after releasing what it held, and the assign methods write values,
 * references or whole child objects back through the property's set or insert hook. A node may own
 * what it designates: an object created for an owning pointer until assignChild hands it to the
 * holder, or a compacted copy of an embedded member, destroyed when the node is released.
 */
#include "reflection/values/serialization_accessor.h"

#include <cstring>
#include <string>
#include <vector>

#include "reflection/streams/serialization_stream.h"

namespace
{

cFxCompactingMemoryManager& compactingMemory()
{
    // The one compacting memory manager, reached through its singleton; every handle in this file
    // belongs to it.
    return *tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();
}

// A node with this handle carries its object by plain address and takes no lock.
constexpr FxCompactingHandle kNullHandle = 0;

// Holds the compacting memory's lock while an address read through a handle
// is in use, so that no other thread's allocation moves the block meanwhile.
// Nothing is locked for nodes whose objects do not live there.
class cBlockUse
{
public:
    // Locks only for a non-null handle, so nodes of plain-address objects never touch the
    // compacting memory's lock.
    explicit cBlockUse(FxCompactingHandle handle) : mLocked(handle != kNullHandle)
    {
        if (mLocked)
            compactingMemory().lock();
    }
    ~cBlockUse()
    {
        if (mLocked)
            compactingMemory().unlock();
    }
    // Not copyable: a copy would unlock a second time.
    cBlockUse(const cBlockUse&) = delete;
    cBlockUse& operator=(const cBlockUse&) = delete;

private:
    bool mLocked;
};

// A zero-filled slot of a type's working size, for the key argument of insert
// operations (which do not read it) and for pointer slots.
class cZeroSlot
{
public:
    // Sizes up to 64 bytes use the inline buffer; a size of 100, say, fills a 100-byte vector with
    // zeros instead, so the slot is zeroed in either case.
    explicit cZeroSlot(int size)
    {
        if (size > int(sizeof(mSmall)))
            mLarge.assign(std::size_t(size), 0);
    }
    // The vector is non-empty only when the inline buffer was too small.
    void* get() { return mLarge.empty() ? static_cast<void*>(mSmall) : static_cast<void*>(mLarge.data()); }

private:
    alignas(16) unsigned char mSmall[64] = {};
    std::vector<unsigned char> mLarge;
};

// A name as plain text for a message: the characters of a name live in the
// compacting heap and may move while the message is formatted.
std::string nameText(const cFxName<char>& name)
{
    // Copies the characters into a std::string so the text stays put while the message is built.
    return std::string(name.getCStr() != nullptr ? name.getCStr() : "", std::size_t(name.length()));
}

// True for a pointer whose pointee is a reflected class, such as a member of type T* with T
// reflected.
bool isClassPointer(const cDeltaType& type)
{
    return type.getKind() == DELTA_KIND_POINTER && type.getBaseType().getKind() == DELTA_KIND_CLASS;
}

// Whether converting a value of this type into the same type gives back the
// value bit for bit, so that the conversion through a second variant can be
// left out. Not so for bool (any non-zero byte becomes 1) nor for enums
// (through the member name, the first member of that name wins).
bool convertsToItself(const cDeltaType& type)
{
    switch (type.getKind())
    {
    case DELTA_KIND_SIGNED:
    case DELTA_KIND_UNSIGNED:
    case DELTA_KIND_FLOAT:
    case DELTA_KIND_STRING:
    case DELTA_KIND_CHAR:
        return true;
    default:
        return false;
    }
}

} // namespace

// One shared default-constructed node.
const cDeltaSerializationAccessor cDeltaSerializationAccessor::mEmpty;

cDeltaSerializationAccessor::cDeltaSerializationAccessor()
{
    // The kind is derived from the members' initial values, like every kind in this file.
    mKind = determineKind();
}

cDeltaSerializationAccessor::cDeltaSerializationAccessor(cDeltaClass clazz, void* object)
    : cDeltaSerializationAccessor(cDeltaAccessor(clazz.getType(), object))
{
}

// The node borrows the object at its most derived type, so the properties of the actual class are
// visited; with no property it is a KIND_PARENT node.
cDeltaSerializationAccessor::cDeltaSerializationAccessor(const cDeltaAccessor& object)
{
    const cDeltaAccessor mostDerived = object.goToMostDerived();
    set(mostDerived.getType(), cDeltaProperty(), -1, STORAGE_BORROWED, mostDerived.getData(), kNullHandle);
}

// The object lives in the compacting block: no address is kept, it is read through the handle at
// each use, and releaseHeld destroys and frees it.
cDeltaSerializationAccessor::cDeltaSerializationAccessor(cDeltaClass clazz,
                                                         const tFxArrayPtr<signed char>& block)
{
    set(clazz.getType(), cDeltaProperty(), -1, STORAGE_COMPACTED, nullptr, block.getHandle());
}

// A copy always borrows, even from an owning node, so only the source ever destroys the object;
// the self test keeps release from dropping what is about to be copied.
cDeltaSerializationAccessor& cDeltaSerializationAccessor::operator=(const cDeltaSerializationAccessor& other)
{
    if (this == &other)
        return *this;
    release();
    mType = other.mType;
    mProperty = other.mProperty;
    mIndex = other.mIndex;
    mStorage = STORAGE_BORROWED;
    mData = other.mData;
    mHandle = other.mHandle;
    mKind = other.mKind;
    return *this;
}

// Leaves the node borrowing, so a second call does nothing.
void cDeltaSerializationAccessor::releaseHeld()
{
    if (mStorage == STORAGE_OWNED)
    {
        cDeltaAccessor owned(mType, mData);
        owned.destroy();
    }
    else if (mStorage == STORAGE_COMPACTED && mHandle != kNullHandle)
    {
        cFxCompactingMemoryManager& memory = compactingMemory();
        // The block's address is valid only while the lock keeps it from moving.
        cFxCompactingMemoryLock lock(memory);
        void* block = memory.getAddress(mHandle);
        cDeltaAccessor(mType, block).destroyInPlace();
        memory.free(block);
    }
    mStorage = STORAGE_BORROWED;
}

// Overwrites every member without releasing what the node held; callers release the node first.
void cDeltaSerializationAccessor::set(cDeltaType type, cDeltaProperty property, int index, eStorage storage,
                                      void* data, FxCompactingHandle handle)
{
    mType = type;
    mProperty = property;
    mIndex = index;
    mStorage = storage;
    mData = data;
    mHandle = handle;
    mKind = determineKind();
}

// The empty type makes the kind KIND_NONE.
void cDeltaSerializationAccessor::makeEmpty()
{
    set(cDeltaType(), cDeltaProperty(), -1, STORAGE_BORROWED, nullptr, kNullHandle);
}

// The child keeps this node's holder type, address and handle and names only the property and
// index, so its value is reached through the same holder.
void cDeltaSerializationAccessor::makeMemberNode(cDeltaSerializationAccessor& child, cDeltaProperty property,
                                                 int index) const
{
    // The holder is carried as this node carries it: an address, or the
    // handle of a compacted object, which is read afresh at every use.
    child.set(mType, property, index, STORAGE_BORROWED, mData, mHandle);
}

void* cDeltaSerializationAccessor::getAddress() const
{
    // A handle takes precedence; the address it gives holds only until the next allocation unless
    // the lock is held.
    if (mHandle != kNullHandle)
        return compactingMemory().getAddress(mHandle);
    return mData;
}

// ---------------------------------------------------------------------------
// What the node is

cDeltaType cDeltaSerializationAccessor::getElementType() const
{
    return mProperty.getType();
}

bool cDeltaSerializationAccessor::getIsArray() const
{
    // Only a property with the array flag is an array.
    return mProperty.getExists() && (mProperty.getFlags() & kDeltaPropertyArray) != 0;
}

bool cDeltaSerializationAccessor::getIsWholeArray() const
{
    // Index -1 on an array property designates the whole array; an element node has an index of 0
    // or more.
    return getIsArray() && mIndex == -1;
}

bool cDeltaSerializationAccessor::getIsOwningPointer() const
{
    // An owning pointer is a class-pointer property flagged as owning; a non-owning class pointer
    // is a reference.
    return mProperty.getExists() && isClassPointer(getElementType()) &&
           (mProperty.getFlags() & kDeltaPropertyOwning) != 0;
}

bool cDeltaSerializationAccessor::getIsEmbeddedObject() const
{
    return mProperty.getExists() && getElementType().getKind() == DELTA_KIND_CLASS;
}

bool cDeltaSerializationAccessor::getIsVectorLike() const
{
    return mProperty.getExists() && getElementType().getKind() == DELTA_KIND_VECTOR;
}

// Whole arrays, owning pointers and embedded objects are parents with children; then non-owning
// class pointers are references, vector-like types vectors, and the rest values if a variant can
// hold them. An int member thus becomes KIND_VALUE, a non-owning T* member KIND_REFERENCE.
cDeltaSerializationAccessor::eKind cDeltaSerializationAccessor::determineKind() const
{
    if (!mType.getExists())
        return KIND_NONE;
    if (!mProperty.getExists())
        return KIND_PARENT;
    // The tests of getIsWholeArray, getIsOwningPointer and
    // getIsEmbeddedObject, on one reading of the record: every node made
    // while loading comes through here.
    const std::uint32_t flags = mProperty.getFlags();
    const cDeltaType element = getElementType();
    const int kind = element.getKind();
    const bool classPointer = isClassPointer(element);
    if (((flags & kDeltaPropertyArray) != 0 && mIndex == -1) ||
        (classPointer && (flags & kDeltaPropertyOwning) != 0) || kind == DELTA_KIND_CLASS)
        return KIND_PARENT;
    if (classPointer)
        return KIND_REFERENCE;
    if (kind == DELTA_KIND_VECTOR)
        return KIND_VECTOR;
    return cDeltaVariant::isValidVariantKind(kind) ? KIND_VALUE : KIND_UNSUPPORTED;
}

cDeltaAccessor cDeltaSerializationAccessor::getObjectAccessor() const
{
    // Only a root object held by address yields an accessor; member nodes and compacted copies
    // give an empty one.
    if (mType.getExists() && !mProperty.getExists() && mHandle == kNullHandle)
        return cDeltaAccessor(mType, mData);
    return cDeltaAccessor();
}

bool cDeltaSerializationAccessor::getIsOwnedPointer() const
{
    // An owning-pointer slot or single element, never the whole array.
    return mType.getExists() && mProperty.getExists() && !getIsWholeArray() && getIsOwningPointer();
}

cDeltaType cDeltaSerializationAccessor::getValueType() const
{
    // Only value and vector nodes of a single slot or element report a value type.
    if (mProperty.getExists() && !getIsWholeArray() && (mKind == KIND_VALUE || mKind == KIND_VECTOR))
        return getElementType();
    return cDeltaType();
}

// With an insert hook any index is accepted, since the element is appended; otherwise negatives
// fail, a missing count hook accepts all, and else the index must be below the count: with a count
// of 3, indices 0 to 2 pass and 3 fails.
bool cDeltaSerializationAccessor::getIsElementInRange(int index) const
{
    const sDeltaProperty* record = mProperty.getRecord();
    if (record == nullptr || record->mInsert != nullptr)
        return true;
    if (index < 0)
        return false;
    if (record->mGetCount == nullptr)
        return true;
    cBlockUse use(mHandle);
    void* holder = getAddress();
    const sDeltaClassProperty* entry = mProperty.getEntry();
    // The hooks take the holder cast to the class that declares the property.
    void* declaring = entry->mCastToDeclaringClass != nullptr ? entry->mCastToDeclaringClass(holder) : holder;
    return index < record->mGetCount(declaring);
}

// An owning pointer is read into a local slot under the lock; null gives no type, otherwise the
// pointee's most derived class. An embedded member gives its declared type.
cDeltaType cDeltaSerializationAccessor::getHeldClassType() const
{
    if (getIsOwningPointer())
    {
        void* pointer = nullptr;
        const cDeltaAccessor slot(getElementType(), &pointer);
        {
            cBlockUse use(mHandle);
            cDeltaAccessor(mType, getAddress()).invokeGetProperty(mProperty, slot, mIndex);
        }
        if (slot.getIsNullPointer())
            return cDeltaType();
        return slot.goToReferenced().goToMostDerived().getType();
    }
    if (getIsEmbeddedObject())
        return getElementType();
    return cDeltaType();
}

cFxName<char> cDeltaSerializationAccessor::getHeldClassName() const
{
    return getHeldClassType().getName();
}

// A root is named by its class, a member or whole array by its property, and an array element by
// the class it holds.
cFxName<char> cDeltaSerializationAccessor::getName() const
{
    if (!mType.getExists())
        return cFxName<char>();
    if (!mProperty.getExists())
        return mType.getName();
    if (mIndex == -1 || !getIsArray())
        return mProperty.getName();
    return getHeldClassName();
}

// Mirrors getName without building the name; a node with no type matches only the empty name.
bool cDeltaSerializationAccessor::hasName(const cFxName<char>& name) const
{
    if (!mType.getExists())
        return name.length() == 0;
    if (!mProperty.getExists())
        return mType.hasName(name);
    if (mIndex == -1 || !getIsArray())
        return mProperty.hasName(name);
    return getHeldClassType().hasName(name);
}

// ---------------------------------------------------------------------------
// Navigation

void cDeltaSerializationAccessor::setChildCount(int count) const
{
    // Only a member node of index -1 takes a count, that is a whole array or a single slot.
    if (!mType.getExists() || !mProperty.getExists() || mIndex != -1)
        return;
    cBlockUse use(mHandle);
    cDeltaAccessor(mType, getAddress()).invokeSetPropertyCount(mProperty, count);
}

// Under a root, index picks a property, and the unsigned comparison rejects negative indices too;
// under a whole array it picks an element; under a single object member only index 0, the object
// itself, exists.
void cDeltaSerializationAccessor::goToChild(cDeltaSerializationAccessor& child, int index) const
{
    child.release();
    if (!mType.getExists())
    {
        child.makeEmpty();
        return;
    }
    if (!mProperty.getExists())
    {
        const sDeltaClass* record = mType.getClass().getRecord();
        const unsigned count = record != nullptr ? unsigned(record->mPropertyCount) : 0u;
        if (unsigned(index) < count)
            makeMemberNode(child, cDeltaProperty(&record->mProperties[index]), -1);
        else
            child.makeEmpty();
        return;
    }
    if (getIsWholeArray())
    {
        if (!getIsElementInRange(index))
        {
            child.makeEmpty();
            return;
        }
        makeMemberNode(child, mProperty, index);
        if (getIsOwningPointer() || getIsEmbeddedObject())
        {
            // evaluateObject releases and rewrites child, so it is run on a copy of the element
            // node rather than on child itself.
            const cDeltaSerializationAccessor element(child);
            element.evaluateObject(child);
        }
        return;
    }
    if ((getIsOwningPointer() || getIsEmbeddedObject()) && index == 0)
    {
        evaluateObject(child);
        return;
    }
    child.makeEmpty();
}

void cDeltaSerializationAccessor::goToChild(cDeltaSerializationAccessor& child,
                                            const cFxName<char>& name) const
{
    child.release();
    if (!mType.getExists())
    {
        child.makeEmpty();
        return;
    }
    if (!mProperty.getExists())
    {
        // cDeltaClass::findProperty on the class record read in place: this
        // runs for every item of every object.
        if (const sDeltaClass* clazz = mType.getClass().getRecord())
        {
            // Searched from the last property down, so of two properties with one name the later
            // wins.
            for (int i = clazz->mPropertyCount - 1; i >= 0; --i)
            {
                if (clazz->mProperties[i].mName.get() == name)
                {
                    makeMemberNode(child, cDeltaProperty(&clazz->mProperties[i]), -1);
                    return;
                }
            }
        }
        child.makeEmpty();
        return;
    }
    // Only a single object member has a named child: the object, under its held class's name.
    if (getIsWholeArray() || !(getIsOwningPointer() || getIsEmbeddedObject()))
    {
        child.makeEmpty();
        return;
    }
    // Names are compared by their characters: the held class's name and the
    // chunk's name are interned alike, so identity is equality of text.
    if (name.length() > 0 && getHeldClassType().hasName(name))
        evaluateObject(child);
    else
        child.makeEmpty();
}

// Where the object is to be made, under an owning-pointer member with a set or insert hook, the
// child gets a new object of the named class and owns it until assignChild hands it over;
// elsewhere this is goToChild by name or, under a whole array, by index.
void cDeltaSerializationAccessor::goToOrCreateChild(cDeltaSerializationAccessor& child,
                                                    const cFxName<char>& name, int index) const
{
    child.release();
    if (!mType.getExists())
    {
        child.makeEmpty();
        return;
    }
    // Under an object, the most common parent, only a property can follow.
    if (!mProperty.getExists())
    {
        goToChild(child, name);
        return;
    }
    const sDeltaProperty* record = mProperty.getRecord();
    if (getIsOwningPointer() && mIndex == -1 && record != nullptr &&
        (record->mSet != nullptr || record->mInsert != nullptr))
    {
        // An element that could not be stored is not created: an object
        // that nobody holds would be destroyed while the loader may still
        // have recorded it.
        if (getIsWholeArray() && !getIsElementInRange(index))
        {
            child.makeEmpty();
            return;
        }
        // An unknown class name stops the program inside create; a null address here means the new
        // hook gave no memory.
        const cDeltaAccessor created = cDeltaAccessor::create(name);
        if (created.getData() == nullptr)
            cDeltaSerializationException::raise("Out of memory creating an object of class %s",
                                                nameText(created.getType().getName()).c_str());
        child.set(created.getType(), cDeltaProperty(), -1, STORAGE_OWNED, created.getData(), kNullHandle);
        return;
    }
    if (getIsWholeArray())
    {
        goToChild(child, index);
        return;
    }
    goToChild(child, name);
}

// An owning pointer gives a borrowed node on the pointee at its most derived class. An embedded
// member gives a node owning a compacted copy taken through the get hook, so changes to the child
// reach the holder only when assignChild stores the copy back.
void cDeltaSerializationAccessor::evaluateObject(cDeltaSerializationAccessor& child) const
{
    child.release();
    if (!mProperty.getExists() || getIsWholeArray() || !mType.getExists())
    {
        child.makeEmpty();
        return;
    }
    const cDeltaType element = getElementType();
    if (getIsOwningPointer())
    {
        void* pointer = nullptr;
        const cDeltaAccessor slot(element, &pointer);
        {
            cBlockUse use(mHandle);
            cDeltaAccessor(mType, getAddress()).invokeGetProperty(mProperty, slot, mIndex);
        }
        if (slot.getIsNullPointer())
        {
            child.makeEmpty();
            return;
        }
        const cDeltaAccessor object = slot.goToReferenced().goToMostDerived();
        child.set(object.getType(), cDeltaProperty(), -1, STORAGE_BORROWED, object.getData(), kNullHandle);
        return;
    }
    if (getIsEmbeddedObject())
    {
        cFxCompactingMemoryManager& memory = compactingMemory();
        FxCompactingHandle handle = cFxCompactingMemoryManager::getNullHandle();
        {
            cFxCompactingMemoryLock lock(memory);
            const int size = element.getWorkingSize();
            // At least one byte, so that a class of working size 0 still gets a block and a
            // handle.
            void* block = memory.allocateObject(static_cast<unsigned long>(size > 0 ? size : 1));
            handle = cFxCompactingMemoryManager::findHandle(block);
            // The allocation may have moved the holder: its address is read now.
            if (block != nullptr)
                cDeltaAccessor(mType, getAddress())
                    .invokeGetProperty(mProperty, cDeltaAccessor(element, block), mIndex);
        }
        // Raised outside the compacting memory's lock, which is always taken
        // after the format mutex that the report takes.
        if (handle == cFxCompactingMemoryManager::getNullHandle())
            cDeltaSerializationException::raise("Out of compacting memory for a copy of an embedded %s",
                                                nameText(element.getName()).c_str());
        // The child keeps only the handle and owns the copy; releasing it destroys and frees the
        // block.
        child.set(element, cDeltaProperty(), -1, STORAGE_COMPACTED, nullptr, handle);
        return;
    }
    child.makeEmpty();
}

// ---------------------------------------------------------------------------
// Writing

void cDeltaSerializationAccessor::store(const cDeltaAccessor& value, int k) const
{
    // What invokeInsertProperty and invokeSetProperty do, with the entry's
    // cast and hooks read once.
    const sDeltaClassProperty* entry = mProperty.getEntry();
    // Without a set or insert hook the value is dropped.
    const sDeltaProperty* record = mProperty.getRecord();
    if (record == nullptr || (record->mInsert == nullptr && record->mSet == nullptr))
        return;
    cBlockUse use(mHandle);
    void* holder = getAddress();
    void* declaring = entry->mCastToDeclaringClass != nullptr ? entry->mCastToDeclaringClass(holder) : holder;
    if (record->mInsert != nullptr)
    {
        // The insert hook receives a zeroed key slot of the property type's size.
        cZeroSlot zero(cDeltaType(record->mType.get()).getWorkingSize());
        record->mInsert(declaring, value.getData(), zero.get());
    }
    else
        record->mSet(declaring, value.getData(), (record->mFlags & kDeltaPropertyArray) != 0 ? k : 0);
}

// Three cases: an owned new object is stored as a pointer, a single embedded or vector member gets
// the child's value copied back, and an element of a non-owning whole array of them is stored at
// index.
void cDeltaSerializationAccessor::assignChild(cDeltaSerializationAccessor& child, int index) const
{
    if (!mType.getExists() || !mProperty.getExists())
        return;
    const cDeltaType element = getElementType();
    if (getIsOwningPointer() && mIndex == -1 && child.mStorage == STORAGE_OWNED)
    {
        if (getIsWholeArray() && !getIsElementInRange(index))
            return; // the child keeps the object and destroys it
        void* pointer = nullptr;
        const cDeltaAccessor slot(element, &pointer);
        // The child's object is pointed to through a local pointer slot, which is then stored.
        slot.assignReferenceToObject(child.getObjectAccessor());
        store(slot, index);
        // The holder now has the object, so releasing the child must not destroy it.
        child.mStorage = STORAGE_BORROWED;
        return;
    }
    const bool embeddedOrVector = getIsEmbeddedObject() || getIsVectorLike();
    if (!getIsWholeArray() && embeddedOrVector && child.getExists())
    {
        // The child's compacted block stays locked while its address is passed to the hook.
        cBlockUse use(child.mHandle);
        store(cDeltaAccessor(child.mType, child.getAddress()), mIndex);
        return;
    }
    if ((mProperty.getFlags() & kDeltaPropertyOwning) == 0 && getIsWholeArray() &&
        element.getKind() != DELTA_KIND_POINTER && embeddedOrVector && child.getExists())
    {
        // Out-of-range elements are left out, and the child still destroys its copy when released.
        if (!getIsElementInRange(index))
            return;
        cBlockUse use(child.mHandle);
        store(cDeltaAccessor(child.mType, child.getAddress()), index);
    }
}

void cDeltaSerializationAccessor::assignCompactedChildAndRelease(cDeltaSerializationAccessor& child,
                                                                 int index) const
{
    // Keeps the lock across the store and the release, so the child's block cannot move between
    // them.
    cFxCompactingMemoryLock lock(compactingMemory());
    assignChild(child, index);
    child.release();
}

void cDeltaSerializationAccessor::assignNil(int index) const
{
    // Only an owning-pointer member node of index -1 takes a null; reference nodes use
    // assignNullPointer.
    if (!mType.getExists() || !getIsOwningPointer() || mIndex != -1)
        return;
    if (getIsWholeArray() && !getIsElementInRange(index))
        return;
    void* pointer = nullptr;
    store(cDeltaAccessor(getElementType(), &pointer), index);
}

void cDeltaSerializationAccessor::assignValue(const cDeltaVariant& value) const
{
    if (!mType.getExists() || !mProperty.getExists() || getIsWholeArray() || mKind != KIND_VALUE)
        return;
    const cDeltaType element = getElementType();
    // The variant is stored unchanged only when its type matches and the value survives a
    // conversion into itself; a bool or enum always goes through a converted variant of the
    // element type.
    if (value.getType() == element && convertsToItself(element))
    {
        store(value, mIndex);
        return;
    }
    cDeltaVariant converted(element);
    converted.convertFrom(value);
    store(converted, mIndex);
}

bool cDeltaSerializationAccessor::takesReference() const
{
    if (!mType.getExists() || !mProperty.getExists() || getIsWholeArray())
        return false;
    // A single reference slot or an owning-pointer slot or element takes a reference.
    return mKind == KIND_REFERENCE || getIsOwningPointer();
}

void cDeltaSerializationAccessor::assignReferenceToObject(const cDeltaAccessor& target) const
{
    // The target is resolved to its most derived object first; assignReferenceToMostDerived is for
    // callers who already have it.
    if (takesReference())
        storeReference(target.goToMostDerived());
}

void cDeltaSerializationAccessor::assignReferenceToMostDerived(const cDeltaAccessor& mostDerived) const
{
    if (takesReference())
        storeReference(mostDerived);
}

void cDeltaSerializationAccessor::storeReference(const cDeltaAccessor& mostDerived) const
{
    const cDeltaType element = getElementType();
    const cDeltaType pointee = element.getBaseType();
    // The part of the object that is of the pointee's class, found through bases and then
    // conversion operators.
    const cDeltaAccessor base = mostDerived.goToBaseClass(pointee.getClass());
    void* pointer = nullptr;
    const cDeltaAccessor slot(element, &pointer);
    // An object of an unrelated class stops with a message that names it.
    slot.assignReferenceToObject(base.getExists() ? base : mostDerived);
    // The pointer is stored through the same hooks as any value.
    store(slot, mIndex);
}

void cDeltaSerializationAccessor::assignNullPointer() const
{
    // Only reference nodes: owning pointers take a null through assignNil.
    if (!mType.getExists() || !mProperty.getExists() || getIsWholeArray() || mKind != KIND_REFERENCE)
        return;
    void* pointer = nullptr;
    store(cDeltaAccessor(getElementType(), &pointer), mIndex);
}
