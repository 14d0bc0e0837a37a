/*
 * Builds a primitive set's display list and vertex arrays from per-vertex numbers and index lists.
 * buildPrimitiveSetBlobs first checks the format, the count of numbers each vertex gives and every
 * index. It then joins all Strip and Triangles lists into one triangle strip through appendPiece
 * and counts the strip's real triangles. Finally it writes the display list, then one vertex array
 * per set field in kHcVertexFields order, then an optional blend-weight array. vertexFieldFlag and
 * vertexValueCount give the description reader a format name's flag and the count of numbers a
 * vertex needs. Every multi-byte value is written big-endian.
 */
#include "tools/asset/primitive_set_blobs.h"

#include <cmath>
#include <cstring>

#include "platform/gx/gx_enum.h"
#include "render/geometry/vertex_type.h"

namespace Asset
{
namespace
{

// Indices run from 0 to 0xFFFF, so this many vertices are the most they can address.
constexpr uint32_t kMaxVertices = 0x10000;     // 16-bit indices
constexpr uint32_t kMaxStripVertices = 0xFFFF; // the display list's 16-bit count
constexpr int kMaxBlendWeights = 8;

struct sFieldName
{
    const char* mName;
    uint32_t mFlag;
};

// These are the names a description's Format list uses. vertexFieldFlag matches them
// case-sensitively and returns 0 for any other name.
constexpr sFieldName kFieldNames[] = {
    {"POSITION", HC_VERTEX_POSITION},
    {"NORMAL", HC_VERTEX_NORMAL},
    {"NBT", HC_VERTEX_NBT},
    {"COLOUR", HC_VERTEX_COLOUR},
    {"TEXCOORD0", HC_VERTEX_TEXCOORD0},
    {"TEXCOORD1", HC_VERTEX_TEXCOORD1},
    {"TEXCOORD2", HC_VERTEX_TEXCOORD2},
    {"TEXCOORD3", HC_VERTEX_TEXCOORD3},
    {"BLEND_WEIGHTS", HC_VERTEX_BLEND_WEIGHTS},
};

bool isSkinned(uint32_t format)
{
    // A set counts as skinned only when all three bits are present.
    const uint32_t skinned = HC_VERTEX_POSITION | HC_VERTEX_NORMAL | HC_VERTEX_BLEND_WEIGHTS;
    return (format & skinned) == skinned;
}

// Components of a field as a vertex gives them.
int componentCount(const sHcVertexField& field)
{
    // A colour is given as four channels that are stored as bytes. Every other field is stored as
    // 4-byte floats, so a 12-byte field takes 3 numbers.
    return field.mUsage == HC_USAGE_COLOUR ? 4 : field.mBytes / 4;
}

void putBe16(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
}

void putBeFloat(std::vector<uint8_t>& bytes, double value)
{
    // The value is narrowed to float, and its bits are pushed from the highest byte down.
    const float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(bits >> shift));
}

void putFloats(std::vector<uint8_t>& bytes, const tVertexValues& values, int first, int count)
{
    for (int i = 0; i < count; ++i)
        putBeFloat(bytes, values[static_cast<size_t>(first + i)]);
}

// Appends `list` to the strip. A triangle list becomes one three-vertex piece
// per triangle. Each piece starts on an even triangle number, as the strip
// turns its odd triangles, and is joined by repeating the strip's last index
// and the piece's first.
void appendPiece(std::vector<uint32_t>& strip, const std::vector<uint32_t>& piece)
{
    if (!strip.empty())
    {
        const uint32_t last = strip.back();
        // For example, strip 0 1 2 and piece 4 5 6 first get 2 and 4 (size 5, odd), then 4 again,
        // giving 0 1 2 2 4 4 4 5 6. The joining triangles are degenerate.
        strip.push_back(last);
        strip.push_back(piece.front());
        // The piece's first vertex lands at strip.size(), its first
        // triangle's number; an odd one gets one more repeat.
        if (strip.size() % 2 != 0)
            strip.push_back(piece.front());
    }
    strip.insert(strip.end(), piece.begin(), piece.end());
}

} // namespace

uint32_t vertexFieldFlag(const std::string& name)
{
    for (const sFieldName& field : kFieldNames)
        if (name == field.mName)
            return field.mFlag;
    return 0;
}

int vertexValueCount(uint32_t format)
{
    int count = 0;
    for (const sHcVertexField& field : kHcVertexFields)
        if ((format & field.mBit) != 0)
            count += componentCount(field);
    return count;
}

bool buildPrimitiveSetBlobs(const sPrimitiveSetSource& source, sPrimitiveSetBlobs& blobs, std::string& error)
{
    const uint32_t format = source.mFormat;
    if ((format & HC_VERTEX_POSITION) == 0)
    {
        error = "a primitive set's format needs POSITION";
        return false;
    }
    if (source.mVertices.empty() || source.mVertices.size() > kMaxVertices)
    {
        error = "a primitive set has 1 to " + std::to_string(kMaxVertices) + " vertices, not " +
                std::to_string(source.mVertices.size());
        return false;
    }
    const int hardware = vertexValueCount(format);
    const bool weights = (format & HC_VERTEX_BLEND_WEIGHTS) != 0;
    for (size_t v = 0; v < source.mVertices.size(); ++v)
    {
        const tVertexValues& values = source.mVertices[v];
        const int given = static_cast<int>(values.size());
        // With blend weights, a vertex gives its hardware numbers followed by 0 to 8 weights, so 6
        // hardware numbers allow 6 to 14. Weights it leaves out are written as zero below.
        const bool fits =
            weights ? given >= hardware && given <= hardware + kMaxBlendWeights : given == hardware;
        if (!fits)
        {
            error = "vertex " + std::to_string(v) + " gives " + std::to_string(given) +
                    " numbers; its format takes " + std::to_string(hardware) +
                    (weights ? " and up to 8 blend weights" : "");
            return false;
        }
    }

    std::vector<uint32_t> strip;
    for (const sPrimitiveSetSource::sIndexList& list : source.mLists)
    {
        const std::vector<uint32_t>& indices = list.mIndices;
        // A strip needs at least one triangle. A triangle list must be non-empty and whole, so 4
        // indices is refused.
        if (list.mIsStrip ? indices.size() < 3 : indices.empty() || indices.size() % 3 != 0)
        {
            error = list.mIsStrip ? "a strip needs at least 3 indices"
                                  : "a triangle list needs a multiple of 3 indices, not " +
                                        std::to_string(indices.size());
            return false;
        }
        // Every index is checked before any joining, so no out-of-range index reaches the strip.
        for (uint32_t index : indices)
            if (index >= source.mVertices.size())
            {
                error = "index " + std::to_string(index) + " is beyond the " +
                        std::to_string(source.mVertices.size()) + " vertices";
                return false;
            }
        if (list.mIsStrip)
            appendPiece(strip, indices);
        else
            for (size_t t = 0; t < indices.size(); t += 3)
                appendPiece(strip, {indices[t], indices[t + 1], indices[t + 2]});
    }
    if (strip.empty())
    {
        error = "a primitive set needs a Strip or Triangles";
        return false;
    }
    // This is checked after joining, since the joining repeats add indices beyond those the lists
    // give.
    if (strip.size() > kMaxStripVertices)
    {
        error = "the joined strip has " + std::to_string(strip.size()) + " vertices; at most " +
                std::to_string(kMaxStripVertices) + " fit a display list";
        return false;
    }

    // blobs is reset only once the lists are valid. A bad colour channel found later still returns
    // false, leaving blobs partly written.
    blobs = sPrimitiveSetBlobs();
    blobs.mFormat = format;
    blobs.mIndices = static_cast<uint32_t>(strip.size());
    // Only triangles with three distinct indices are counted, so joins are skipped. For 0 1 2 2 4
    // 4 4 5 6 this gives 2.
    for (size_t j = 2; j < strip.size(); ++j)
        if (strip[j] != strip[j - 1] && strip[j] != strip[j - 2] && strip[j - 1] != strip[j - 2])
            ++blobs.mNumPrimitives;

    // Display list: the strip command, the count, one index per hardware
    // field and vertex, zero padding to the next multiple of 32 above.
    const uint32_t fields = hcCountHardwareFields(format);
    std::vector<uint8_t>& list = blobs.mDisplayList;
    // The strip command byte is followed by the 16-bit index count.
    list.push_back(GX_TRIANGLESTRIP);
    putBe16(list, blobs.mIndices);
    // Each vertex's index is repeated once per hardware field, so every field reads the same
    // vertex.
    for (uint32_t index : strip)
        for (uint32_t f = 0; f < fields; ++f)
            putBe16(list, index);
    // A size already on a multiple still gets 32 zero bytes. For example, 9 indices over 2 fields
    // make 39 bytes, padded to 64, while 64 would grow to 96.
    list.resize(list.size() + 32 - list.size() % 32, 0);

    // Vertex data: one array per field, packed; the engine moves each onto
    // 32 bytes when it builds the set.
    const bool skinned = isSkinned(format);
    std::vector<uint8_t>& data = blobs.mVertexData;
    // Offsets are from the start of mVertexData, and each size is the bytes written since the
    // matching beginArray.
    auto beginArray = [&]() { blobs.mArrayOffsets.push_back(static_cast<int32_t>(data.size())); };
    auto endArray = [&]()
    { blobs.mArraySizes.push_back(static_cast<int32_t>(data.size()) - blobs.mArrayOffsets.back()); };
    int first = 0;
    int normalFirst = 0;
    for (const sHcVertexField& field : kHcVertexFields)
    {
        if ((format & field.mBit) == 0)
            continue;
        // normalFirst is set to the value just after the position's three. The skinned branches
        // below read the normal from there and the position from three before it.
        if (field.mUsage == HC_USAGE_POSITION)
            normalFirst = first + 3;
        const int count = componentCount(field);
        beginArray();
        for (const tVertexValues& values : source.mVertices)
        {
            if (field.mUsage == HC_USAGE_COLOUR)
            {
                for (int c = 0; c < 4; ++c)
                {
                    const double channel = values[static_cast<size_t>(first + c)];
                    // The negated range test also refuses NaN, and the floor test refuses
                    // fractions such as 12.5.
                    if (!(channel >= 0 && channel <= 255) || channel != std::floor(channel))
                    {
                        error = "a colour channel is a whole number from 0 to 255, not " +
                                std::to_string(channel);
                        return false;
                    }
                    data.push_back(static_cast<uint8_t>(channel));
                }
                // A colour writes no floats. first still advances by 4 after the field's array is
                // finished.
                continue;
            }
            putFloats(data, values, first, count);
            // A skinned set's position and normal arrays hold both per
            // vertex: the position array the position first, as skinning
            // reads it; the normal array the normal first, so that drawing
            // it unskinned at a 24-byte stride still finds the normals.
            if (skinned && field.mUsage == HC_USAGE_POSITION)
                putFloats(data, values, normalFirst, 3);
            else if (skinned && field.mUsage == HC_USAGE_NORMAL)
                putFloats(data, values, normalFirst - 3, 3);
        }
        endArray();
        first += count;
    }
    // The weight array always holds 8 floats per vertex, taken from the numbers after all the
    // field values, with zero for any a vertex leaves out.
    if (weights)
    {
        beginArray();
        for (const tVertexValues& values : source.mVertices)
            for (int k = 0; k < kMaxBlendWeights; ++k)
            {
                const size_t at = static_cast<size_t>(first + k);
                putBeFloat(data, at < values.size() ? values[at] : 0.0);
            }
        endArray();
    }
    return true;
}

} // namespace Asset
