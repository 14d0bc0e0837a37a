/*
 * Builds the packed run-time vertex from maths vectors and hands out the vertex type that every
 * such vertex shares. The float colour becomes four saturated bytes, stored alpha first.
 */
#include "services/graphics/vertex.h"

#include "render/geometry/vertex_type.h"

namespace
{
uint8_t toByte(float component)
{
    // Out-of-range components saturate instead of wrapping through the cast.
    const float scaled = component * 255.0f;
    // The negated test also sends NaN to 0. For 0.5 the scaled value is 127.5, which truncates to
    // 127.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<uint8_t>(scaled);
}
} // namespace

cVertex::cVertex(const cFxVector4& position, const cFxVector4& normal, const cFxVector4& colour,
                 const cFxVector2& uv0, const cFxVector2& uv1)
    : mPosition{position.x, position.y, position.z}, mNormal{normal.x, normal.y, normal.z},
      mColour{toByte(colour.w), toByte(colour.z), toByte(colour.y), toByte(colour.x)}, mUV0{uv0.x, uv0.y},
      mUV1{uv1.x, uv1.y}
{
}

cHcVertexTypeWii& cVertex::getVertexType()
{
    static cHcVertexTypeWii type(HC_VERTEX_POSITION | HC_VERTEX_NORMAL | HC_VERTEX_COLOUR |
                                 HC_VERTEX_TEXCOORD0 | HC_VERTEX_TEXCOORD1);
    return type;
}
