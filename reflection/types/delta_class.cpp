/*
 * Implements the cDeltaClass lookups over a class record: finding a class by run-time type or by
 * name, indexing bases, searching the flattened property table, walking the base graph and casting
 * to the most derived object. A handle holds only a record pointer, so each method here tests it
 * for null first, except getBaseClass, which asserts.
 */
#include "reflection/types/delta_class.h"

#include "foundation/debug/debug_stream.h"
#include "reflection/types/metadata_registry.h"

cDeltaClass::cDeltaClass(const std::type_info& type)
    : mClass(cDeltaMetaDataRegistry::getRegistered().findClass(type))
{
}

// The name goes through cDeltaType, so a current name cache is used when there is one, and the
// class is kept only for kinds 6 and 10.
cDeltaClass::cDeltaClass(const cFxName<char>& name) : mClass(cDeltaType(name).getClass().mClass) {}

sDeltaBaseClass& cDeltaClass::getBaseClass(int i) const
{
    FxAssert(mClass != nullptr && i >= 0 && i < mClass->mBaseCount);
    return mClass->mBases[i];
}

cDeltaProperty cDeltaClass::findProperty(const cFxName<char>& name) const
{
    if (mClass == nullptr)
        return cDeltaProperty();
    for (int i = mClass->mPropertyCount - 1; i >= 0; --i)
    {
        if (mClass->mProperties[i].mName.get() == name)
            return cDeltaProperty(&mClass->mProperties[i]);
    }
    return cDeltaProperty();
}

bool cDeltaClass::isA(cDeltaClass other) const
{
    // Pointer equality is tested first, so two null handles match.
    if (mClass == other.mClass)
        return true;
    if (mClass == nullptr)
        return false;
    for (int i = 0; i < mClass->mBaseCount; ++i)
    {
        // The search recurses into each base depth first. A base entry whose record is null
        // becomes a null handle, which matches only a null other.
        if (cDeltaClass(mClass->mBases[i].mBase.get()).isA(other))
            return true;
    }
    return false;
}

void* cDeltaClass::castMostDerived(void* object, cDeltaClass& result) const
{
    // All four conditions must hold; otherwise the fallback below returns the object as it is.
    if (mClass != nullptr && (mClass->mFlags & kDeltaClassPolymorphic) != 0 && object != nullptr &&
        mClass->mCastMostDerived != nullptr)
    {
        const std::type_info* dynamicType = nullptr;
        void* mostDerived = mClass->mCastMostDerived(object, dynamicType);
        // The dynamic type is mapped back through the registry. An unregistered type leaves found
        // null, so result falls back to this class.
        const cDeltaClass found = dynamicType != nullptr ? cDeltaClass(*dynamicType) : cDeltaClass();
        if (found.getExists())
        {
            result = found;
            return mostDerived;
        }
    }
    // result is written on every path.
    result = *this;
    return object;
}
