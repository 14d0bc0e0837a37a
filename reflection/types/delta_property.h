#pragma once

// cDeltaProperty: the handle on one entry of a class's flattened property
// table. Each invoke first passes the object through the entry's cast to the
// class that declares the property, then calls the property record's hook
// with a value slot of the property type's working size.

#include "foundation/text/name.h"
#include "reflection/types/delta_records.h"
#include "reflection/types/delta_type.h"

class cDeltaProperty
{
public:
    cDeltaProperty() = default;
    explicit cDeltaProperty(sDeltaClassProperty* entry) : mEntry(entry) {}

    bool getExists() const { return mEntry != nullptr; }
    sDeltaClassProperty* getEntry() const { return mEntry; }
    // The property record; null for a null handle.
    sDeltaProperty* getRecord() const { return mEntry != nullptr ? mEntry->mProperty.get() : nullptr; }
    // The property's type (of one element for an array).
    cDeltaType getType() const
    {
        const sDeltaProperty* record = getRecord();
        return record != nullptr ? cDeltaType(record->mType.get()) : cDeltaType();
    }
    // The interned name; empty for a null handle.
    cFxName<char> getName() const;
    // Whether the interned name is name: one comparison, no copy of the name.
    bool hasName(const cFxName<char>& name) const
    {
        return mEntry != nullptr ? mEntry->mName.get() == name : name == cFxName<char>();
    }
    std::uint32_t getFlags() const
    {
        const sDeltaProperty* record = getRecord();
        return record != nullptr ? record->mFlags : 0;
    }

    // Each does nothing without the handle or the hook.
    void invokeSetCount(void* object, int count) const;
    // Without a get hook, a class-valued property default-constructs a fresh
    // object in a non-null slot, so a property that only has a set hook
    // still yields an object to fill.
    void invokeGet(void* object, void* slot, int index) const;
    void invokeSet(void* object, void* slot, int index) const;
    void invokeInsert(void* object, void* slot, void* key) const;

    bool operator==(const cDeltaProperty& other) const { return mEntry == other.mEntry; }

private:
    void* castToDeclaringClass(void* object) const;

    sDeltaClassProperty* mEntry = nullptr;
};
