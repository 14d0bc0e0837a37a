#pragma once

// Handles on enum records and their members. Lookups run linearly over the
// members in record order.

#include "foundation/text/name.h"
#include "reflection/types/delta_records.h"

class cDeltaEnumMember
{
public:
    cDeltaEnumMember() = default;
    explicit cDeltaEnumMember(sDeltaEnumMember* member) : mMember(member) {}

    bool getExists() const { return mMember != nullptr; }
    int getValue() const { return mMember != nullptr ? mMember->mValue : 0; }
    // The empty string for a null handle.
    const char* getName() const { return mMember != nullptr ? mMember->mName : ""; }
    sDeltaEnumMember* getRecord() const { return mMember; }

    bool operator==(const cDeltaEnumMember& other) const { return mMember == other.mMember; }

private:
    sDeltaEnumMember* mMember = nullptr;
};

class cDeltaEnum
{
public:
    cDeltaEnum() = default;
    explicit cDeltaEnum(sDeltaEnum* record) : mEnum(record) {}

    bool getExists() const { return mEnum != nullptr; }
    sDeltaEnum* getRecord() const { return mEnum; }

    // The first member whose name equals name exactly (case and length).
    cDeltaEnumMember findMember(const cFxName<char>& name) const;
    // The first member with that value.
    cDeltaEnumMember findMember(int value) const;
    // The empty string for a null handle.
    const char* getName() const { return mEnum != nullptr ? mEnum->mName : ""; }

    bool operator==(const cDeltaEnum& other) const { return mEnum == other.mEnum; }

private:
    sDeltaEnum* mEnum = nullptr;
};
