// The game's vertex for meshes built at run time: the record the graphics
// processor reads, 44 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/maths/vector2.h"
#include "foundation/maths/vector4.h"

class cHcVertexTypeWii;

class cVertex
{
public:
    cVertex() = default;
    // Position and normal take x, y and z; each colour component (0 to 1) is
    // scaled by 255 and truncated to a byte.
    cVertex(const cFxVector4& position, const cFxVector4& normal, const cFxVector4& colour,
            const cFxVector2& uv0, const cFxVector2& uv1);
    cVertex(const cVertex&) = default;
    cVertex& operator=(const cVertex&) = default;

    // The one vertex type of this record (format 0x3111).
    static cHcVertexTypeWii& getVertexType();

    float mPosition[3] = {};
    float mNormal[3] = {};
    uint8_t mColour[4] = {}; // alpha, blue, green, red
    float mUV0[2] = {};
    float mUV1[2] = {};
};

static_assert(sizeof(cVertex) == 44);
static_assert(offsetof(cVertex, mNormal) == 12);
static_assert(offsetof(cVertex, mColour) == 24);
static_assert(offsetof(cVertex, mUV0) == 28);
static_assert(offsetof(cVertex, mUV1) == 36);
