#pragma once

// cDeltaVariant: one value of a reflected value type held by itself, with its
// type. It is an accessor whose address is always its own storage, so every
// conversion of the accessor works on it. A string value is owned by the
// variant.

#include <cstdint>

#include "reflection/values/accessor.h"

class cDeltaVariant : public cDeltaAccessor
{
public:
    // No type; storage zero-filled.
    cDeltaVariant();
    // An empty string for the string kind, zero for every other kind.
    explicit cDeltaVariant(cDeltaType type);
    // Reads through other's address, so any accessor-shaped value copies.
    cDeltaVariant(const cDeltaVariant& other);
    ~cDeltaVariant();

    // Takes type and value from other as the copy constructor does; safe
    // when other is this variant.
    cDeltaVariant& operator=(const cDeltaVariant& other);

    // Void or no type, integers, floating point, bool, string, enum, char.
    // Classes, pointers and vector-like classes cannot be held.
    static bool isValidVariantType(cDeltaType type) { return isValidVariantKind(type.getKind()); }
    // The kinds a variant can hold: void and the plain values.
    static bool isValidVariantKind(int kind)
    {
        switch (kind)
        {
        case DELTA_KIND_VOID:
        case DELTA_KIND_SIGNED:
        case DELTA_KIND_UNSIGNED:
        case DELTA_KIND_FLOAT:
        case DELTA_KIND_BOOL:
        case DELTA_KIND_STRING:
        case DELTA_KIND_ENUM:
        case DELTA_KIND_CHAR:
            return true;
        default:
            return false;
        }
    }

private:
    void copyFrom(const cDeltaVariant& other);
    void releaseString();

    // As wide as the largest working size a variant may hold (8), and room
    // for one string object.
    alignas(double) unsigned char mStorage[8];
};
