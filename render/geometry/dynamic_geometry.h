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
    // The descriptor list of the base names every field as direct data.
    uint32_t mCapacity = 0;
    uint32_t mNumVertices = 0;
    uint32_t mFlags = 0;
    uint32_t mStride = 0;              // bytes per vertex
    const void* mVertexData = nullptr; // the buffer drawn from; null until unlocked
    uint32_t mPrimitiveType = GX_TRIANGLES;
};
