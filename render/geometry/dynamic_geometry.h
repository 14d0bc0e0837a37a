// Vertex data the processor writes each frame: dynamic primitive sets, which
// the draw interface sends in immediate mode, and (with the draw interface's
// graphics part) the per-frame dynamic geometry buffer that skinned vertices
// and reflection texture coordinates take their blocks from.
//
// Vertices are written in host byte order: they are sent field by field,
// never read by the graphics processor from memory.
#pragma once

#include <cstdint>
#include <cstring>

#include "render/geometry/primitive_set.h"

class cHcVertexType;

// The position that opens every vertex of a dynamic set: three host-order
// floats at bytes 0, 4 and 8, as the draw reads them back.
inline void hcWriteDynamicPosition(uint8_t* vertex, float x, float y, float z)
{
    const float position[3] = {x, y, z};
    std::memcpy(vertex, position, sizeof position);
}

// The two vertex buffers of a dynamic set; only buffer A is ever written and
// drawn (nothing switches the write buffer), B is kept for the layout.
class cHcPrimitiveSetDynamicData
{
public:
    cHcPrimitiveSetDynamicData() = default;
    cHcPrimitiveSetDynamicData(const cHcPrimitiveSetDynamicData&) = delete;
    cHcPrimitiveSetDynamicData& operator=(const cHcPrimitiveSetDynamicData&) = delete;
    // Frees both buffers to the main heap and clears the set's vertex data,
    // which the set's own destructor would otherwise free as a model block.
    ~cHcPrimitiveSetDynamicData();

    // Vertex i of the write buffer; i must lie below the capacity.
    uint8_t* accessVertexDirect(unsigned int i) { return mBuffers[mWriteBuffer] + mStride * i; }

    cHcPrimitiveSetData* mData = nullptr;
    uint8_t* mBuffers[2] = {nullptr, nullptr};
    uint32_t mStride = 0;
    uint32_t mCapacity = 0;
    uint8_t mWriteBuffer = 0;
    uint8_t mDrawBuffer = 0;
};

class cHcPrimitiveSetDynamic : public cHcPrimitiveSet
{
public:
    // Bit 0 of the flags: setNumVertices leaves the primitive count alone.
    static constexpr uint32_t kKeepPrimitiveCount = 0x1;

    // An empty set of no capacity: it draws nothing.
    cHcPrimitiveSetDynamic() = default;
    // Room for `capacity` vertices of the type, fields sent directly. A
    // buffer the main heap cannot supply leaves the set without capacity.
    cHcPrimitiveSetDynamic(unsigned int capacity, unsigned int flags, cHcVertexType& type);

    // The written vertices become the ones drawn.
    void unlockVertexBuffer();
    void setNumVertices(unsigned int n);
    // The primitive count for n vertices of the set's primitive type;
    // unchanged for a type without a rule.
    void updateNumPrimitives(unsigned int n);
    uint8_t* accessVertexDirect(unsigned int i) { return mDynamicData.accessVertexDirect(i); }

    uint32_t mCapacity = 0;
    uint32_t mNumVertices = 0;
    uint32_t mFlags = 0;
    cHcPrimitiveSetDynamicData mDynamicData;
    uint32_t mPrimitiveType = GX_TRIANGLES;
};
