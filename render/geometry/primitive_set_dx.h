// The description of a primitive set of the indexed-buffer kind that other
// platforms' model files carry. This platform builds no set from it (a set
// built from one is empty); it is reflected so that such files load.
#pragma once

#include <cstdint>

#include "render/geometry/primitive_set.h"

class cHcPrimitiveSetDescDx : public cHcPrimitiveSetDesc
{
public:
    enum ePrimitiveType : int
    {
        PRIMTYPE_POINTLIST = 1,
        PRIMTYPE_LINELIST = 2,
        PRIMTYPE_LINESTRIP = 3,
        PRIMTYPE_TRIANGLELIST = 4,
        PRIMTYPE_TRIANGLESTRIP = 5,
        PRIMTYPE_TRIANGLEFAN = 6,
        NUM_PRIMITIVE_TYPES = 7,
    };

    ePrimitiveType mPrimitiveType = PRIMTYPE_TRIANGLELIST;
    uint32_t mVertexIndexMin = 0;
    uint32_t mVertexIndexRange = 0;
    int32_t mVertexIndexBase = 0;
    int32_t mIndexArrayStart = 0;
    uint32_t mNumOriginalTriangles = 0;
};
