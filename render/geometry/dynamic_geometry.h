// Vertex data the processor writes: dynamic primitive sets, which the draw
// interface sends in immediate mode.
//
// Stand-in: a dynamic set is only the fields its draw reads; the caller
// fills them. The vertex buffers, their construction from a vertex type and
// the per-frame dynamic geometry buffer come with the dynamic geometry code.
#pragma once

#include <cstdint>

#include "render/geometry/primitive_set.h"

class cHcPrimitiveSetDynamic : public cHcPrimitiveSet
{
public:
    // Formats and descriptors (every field direct data) as the caller gives
    // them, ending with attribute GX_VA_NULL; the set does not own them. They
    // move into the base's tables when sets are built from a vertex type.
    const GXVtxAttrFmtList* mFormatList = nullptr;
    const GXVtxDescList* mDescriptorList = nullptr;
    uint32_t mCapacity = 0;
    uint32_t mNumVertices = 0;
    uint32_t mFlags = 0;
    uint32_t mStride = 0;              // bytes per vertex
    const void* mVertexData = nullptr; // the buffer drawn from; null until unlocked
    uint32_t mPrimitiveType = GX_TRIANGLES;
};
