#pragma once

#include "foundation/text/name.h"
#include "foundation/text/string.h"

// The name a texture registers and is looked up under: ASCII letters in lower
// case, every other character kept.
inline cFxName<char> hcTextureKey(const cFxBaseString<char>& name)
{
    return cFxName<char>(name.toLower());
}
