#pragma once

// cDeltaClass: the handle on one class record. Callers read the record's
// size, hooks and tables through getRecord().

#include <typeinfo>

#include "foundation/text/name.h"
#include "reflection/types/delta_property.h"
#include "reflection/types/delta_records.h"
#include "reflection/types/delta_type.h"

class cDeltaClass
{
public:
    cDeltaClass() = default;
    explicit cDeltaClass(sDeltaClass* record) : mClass(record) {}
    // The registered class whose run-time type has the same name; null when
    // none. Maps a live object to its reflected class.
    explicit cDeltaClass(const std::type_info& type);
    // The class of the registered type of that name when the type is a class
    // or vector-like class; otherwise null.
    explicit cDeltaClass(const cFxName<char>& name);

    bool getExists() const { return mClass != nullptr; }
    sDeltaClass* getRecord() const { return mClass; }

    // The empty string for a null handle.
    const char* getName() const { return mClass != nullptr ? mClass->mName : ""; }
    // The class's own type (kind 6, or 10 for a vector-like class).
    cDeltaType getType() const { return mClass != nullptr ? cDeltaType(mClass->mType.get()) : cDeltaType(); }

    // Base entry i; i must be below the base count.
    sDeltaBaseClass& getBaseClass(int i) const;

    // The entry of that interned name, searched from the last entry to the
    // first, so a property that a class lists twice is found as the derived
    // class's own. Names of another letter case are other names.
    cDeltaProperty findProperty(const cFxName<char>& name) const;

    // Whether this class is other or derives from it (bases depth first). A
    // null handle is only a null handle.
    bool isA(cDeltaClass other) const;

    // The most derived object of a polymorphic class and its class; for a
    // class that is not polymorphic, a null object or a dynamic class that is
    // not registered, the object unchanged and this class.
    void* castMostDerived(void* object, cDeltaClass& result) const;

    bool operator==(const cDeltaClass& other) const { return mClass == other.mClass; }

private:
    sDeltaClass* mClass = nullptr;
};

inline cDeltaClass cDeltaType::getClass() const
{
    const int kind = getKind();
    return kind == DELTA_KIND_CLASS || kind == DELTA_KIND_VECTOR ? cDeltaClass(mType->mDetail.mClass.get())
                                                                 : cDeltaClass();
}

// Hooks that generated class records hold.

// The most derived object of a polymorphic T and its dynamic type.
template <class T> void* DeltaCastMostDerived(void* object, const std::type_info*& type)
{
    T* typed = static_cast<T*>(object);
    if (typed == nullptr)
    {
        type = &typeid(T);
        return nullptr;
    }
    type = &typeid(*typed);
    return dynamic_cast<void*>(typed);
}

// The Base subobject of a Derived object (Base may be Derived itself).
template <class Derived, class Base> void* DeltaCastToBaseClass(void* object)
{
    return static_cast<Base*>(static_cast<Derived*>(object));
}
