/*
 * Implements the property handle's name lookup and the invoke calls that forward an object and a
 * value slot to the property record's hooks.
 */
#include "reflection/types/delta_property.h"

#include "reflection/types/delta_class.h"

cFxName<char> cDeltaProperty::getName() const
{
    return mEntry != nullptr ? mEntry->mName.get() : cFxName<char>();
}

void* cDeltaProperty::castToDeclaringClass(void* object) const
{
    // Called only after getRecord() returned non-null, which implies mEntry is non-null. An entry
    // without a cast passes the object unchanged.
    return mEntry->mCastToDeclaringClass != nullptr ? mEntry->mCastToDeclaringClass(object) : object;
}

void cDeltaProperty::invokeSetCount(void* object, int count) const
{
    const sDeltaProperty* record = getRecord();
    if (record != nullptr && record->mSetCount != nullptr)
        record->mSetCount(castToDeclaringClass(object), count);
}

void cDeltaProperty::invokeGet(void* object, void* slot, int index) const
{
    const sDeltaProperty* record = getRecord();
    if (record == nullptr)
        return;
    if (record->mGet != nullptr)
    {
        record->mGet(castToDeclaringClass(object), slot, index);
        return;
    }
    // With no get hook and no slot, there is nothing to fill.
    if (slot == nullptr)
        return;
    // Only kind 6 is constructed; a vector-like class (kind 10) or any other type leaves the slot
    // untouched. Construct runs on the raw slot, so the slot must be large enough for the class
    // record's size.
    const cDeltaClass clazz = getType().getKind() == DELTA_KIND_CLASS ? getType().getClass() : cDeltaClass();
    if (clazz.getExists() && clazz.getRecord()->mConstruct != nullptr)
        clazz.getRecord()->mConstruct(slot);
}

void cDeltaProperty::invokeSet(void* object, void* slot, int index) const
{
    const sDeltaProperty* record = getRecord();
    if (record != nullptr && record->mSet != nullptr)
        record->mSet(castToDeclaringClass(object), slot, index);
}

void cDeltaProperty::invokeInsert(void* object, void* slot, void* key) const
{
    const sDeltaProperty* record = getRecord();
    if (record != nullptr && record->mInsert != nullptr)
        record->mInsert(castToDeclaringClass(object), slot, key);
}
