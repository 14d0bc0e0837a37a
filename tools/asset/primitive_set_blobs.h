// The two binary blocks of a console primitive set, built from readable
// vertices and index lists: the display list (one triangle strip of 16-bit
// indices) and the vertex data (one big-endian array per field of the vertex
// format, packed one after the other, the blend weights last).
//
// Every field of a vertex uses the vertex's own index, so a vertex is one
// element of each array. Triangle lists and several strips are joined into
// the one strip a set draws by repeating indices: the joins make only
// triangles with a repeated index, which are neither drawn nor walked, and
// each triangle keeps the winding it was given in (a strip's odd triangles
// are turned as the strip turns them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Asset
{

// The values of one vertex in field order: position (x, y, z), normal
// (x, y, z), normal, binormal and tangent (9), colour (red, green, blue,
// alpha, each 0 to 255), texture coordinates 0 to 3 (u, v), then up to eight
// blend weights (weight k belongs to blending matrix k; missing ones are 0).
using tVertexValues = std::vector<double>;

struct sPrimitiveSetSource
{
    uint32_t mFormat = 0; // eHcVertexFormatFlags
    std::vector<tVertexValues> mVertices;
    // Each list is a strip (three indices or more) or a triangle list (a
    // multiple of three), in the order they are joined.
    struct sIndexList
    {
        bool mIsStrip = false;
        std::vector<uint32_t> mIndices;
    };
    std::vector<sIndexList> mLists;
};

struct sPrimitiveSetBlobs
{
    uint32_t mFormat = 0;
    uint32_t mIndices = 0;             // vertices in the joined strip
    uint32_t mNumPrimitives = 0;       // triangles drawn: those without a repeated index
    std::vector<uint8_t> mDisplayList; // padded to the size the engine reads
    std::vector<uint8_t> mVertexData;
    std::vector<int32_t> mArrayOffsets;
    std::vector<int32_t> mArraySizes;
};

// The format flag of a field name (POSITION, NORMAL, NBT, COLOUR, TEXCOORD0
// to TEXCOORD3, BLEND_WEIGHTS); 0 for another name.
uint32_t vertexFieldFlag(const std::string& name);

// Numbers a vertex of the format gives: the hardware fields' components,
// and with blend weights up to 8 more.
int vertexValueCount(uint32_t format);

// False with `error` when the source is not a set the engine can load: no
// position, a vertex with the wrong number of values, a colour outside 0 to
// 255, an index beyond the vertices, a list of the wrong length, more than
// 65,536 vertices or a strip of more than 65,535.
bool buildPrimitiveSetBlobs(const sPrimitiveSetSource& source, sPrimitiveSetBlobs& blobs, std::string& error);

} // namespace Asset
