#pragma once

// A name with a signed 32-bit value (for example an entry of the known
// collision surfaces table). The pair shares its name's record.

#include "foundation/text/name.h"

#include <cstdint>

class cFxNameValuePair
{
public:
    cFxNameValuePair(const cFxName<char>& name, std::int32_t value) : mName(name), mValue(value) {}

    const cFxName<char>& getName() const { return mName; }
    std::int32_t getValue() const { return mValue; }

private:
    cFxName<char> mName;
    std::int32_t mValue;
};
