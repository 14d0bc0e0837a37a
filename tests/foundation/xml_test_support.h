#pragma once

// Helpers for the XML reader and writer tests: documents are fed and
// collected through an in-memory cStringFile.

#include <cstddef>
#include <string>

#include "foundation/text/name.h"
#include "foundation/text/string.h"
#include "tests/support/string_file.h"

namespace xml_test
{

inline std::u16string u16(const cFxBaseString<char16_t>& s)
{
    return std::u16string(s.getCStr(), std::size_t(s.length()));
}

inline cFxName<char16_t> N(const char16_t* s)
{
    return cFxName<char16_t>(s);
}

inline cFxString<char16_t> S(const char16_t* s)
{
    return cFxString<char16_t>(s);
}

} // namespace xml_test
