// One triangle strip as a display list with its vertex formats. Stand-in:
// the fields the draw interface reads; the arrays come with the loader.
#pragma once

#include <cstdint>

#include "platform/gx/gx.h"

class cHcPrimitiveSet
{
public:
    const GXVtxAttrFmtList* mFormatList = nullptr;  // ends with attribute GX_VA_NULL
    const GXVtxDescList* mDescriptorList = nullptr; // ends with attribute GX_VA_NULL
    const void* mDisplayList = nullptr;
    uint32_t mDisplayListSize = 0;
};
