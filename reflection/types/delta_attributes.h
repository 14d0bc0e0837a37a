#pragma once

// Attributes that generated property records carry through their attributes
// hook. The hook builds its list in static storage on the first call and
// returns the same list afterwards. The library itself never reads them; the
// serializer applies default values.

#include <cstdint>

class cDeltaAttribute
{
public:
    virtual ~cDeltaAttribute() = default;
};

// The property's default value, T being bool, short, int, unsigned int,
// float or cFxString<char16_t> in the generated data.
template <class T> class cDeltaDefaultValue : public cDeltaAttribute
{
public:
    explicit cDeltaDefaultValue(const T& value) : mDefault(value) {}
    const T& getDefaultValue() const { return mDefault; }

private:
    T mDefault;
};

// The pointer property is the only owner of the object it points to.
class cDeltaOnlyOwner : public cDeltaAttribute
{
};

// The pointer property defaults to null.
class cDeltaDefaultNullReference : public cDeltaAttribute
{
};

// A count and that many attributes (one in every generated list).
struct sDeltaAttributeList
{
    std::int32_t mCount;
    cDeltaAttribute* const* mAttributes;
};
