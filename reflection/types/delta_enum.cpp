/*
 * Looks up enum members by name or by value. Each lookup scans the member array in record order
 * and returns the first match; a null enum handle or no match gives a null member handle.
 */
#include "reflection/types/delta_enum.h"

#include "foundation/text/string_functions.h"

cDeltaEnumMember cDeltaEnum::findMember(const cFxName<char>& name) const
{
    if (mEnum == nullptr)
        return cDeltaEnumMember();
    const int length = name.length();
    const char* text = name.getCStr();
    for (int i = 0; i < mEnum->mMemberCount; ++i)
    {
        sDeltaEnumMember& member = mEnum->mMembers[i];
        if (FxStringCompare(member.mName, text, false, false, true, FxStringLength(member.mName), length))
            return cDeltaEnumMember(&member);
    }
    return cDeltaEnumMember();
}

cDeltaEnumMember cDeltaEnum::findMember(int value) const
{
    if (mEnum == nullptr)
        return cDeltaEnumMember();
    for (int i = 0; i < mEnum->mMemberCount; ++i)
    {
        // When values repeat, the earliest member in record order wins.
        if (mEnum->mMembers[i].mValue == value)
            return cDeltaEnumMember(&mEnum->mMembers[i]);
    }
    return cDeltaEnumMember();
}
