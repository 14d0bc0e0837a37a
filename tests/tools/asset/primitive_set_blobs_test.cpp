// The tool's primitive-set blocks, read back by the engine's own primitive
// set: what it draws (its arrays) and what it walks (its triangles).
#include "tools/asset/primitive_set_blobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/geometry/primitive_set.h"
#include "render/geometry/vertex_type.h"
#include "tests/render/geometry/primitive_set_builder.h"

namespace
{

using Asset::sPrimitiveSetBlobs;
using Asset::sPrimitiveSetSource;
using Asset::tVertexValues;

// Assembles the four bytes most significant first and copies the bits into a float, so bytes 3F 80
// 00 00 read as 1.0.
float readBeFloat(const uint8_t* p)
{
    const uint32_t bits = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The description as the object-stream loader fills it: the sizing
// properties, then each block through its owner's callback.
cHcPrimitiveSetDescWii* load(const sPrimitiveSetBlobs& blobs)
{
    auto* desc = new cHcPrimitiveSetDescWii;
    auto* array = new cHcPrimitiveSetDescWii::cHcVertexArrayWii;
    // The sizing fields are set before acquireBlob, whose reported size the check below compares
    // with the tool's display list.
    desc->mNumPrimitives = blobs.mNumPrimitives;
    desc->mIndices = blobs.mIndices;
    desc->mDataType = blobs.mFormat;
    desc->mVertexArray = array;
    void* data = nullptr;
    int size = 0;
    // acquireBlob returns a buffer and its size; the copy takes the smaller of the two sizes, so a
    // mismatch fails the check without writing past either buffer.
    desc->acquireBlob(data, size, false, true);
    EXPECT_EQ(size_t(size), blobs.mDisplayList.size());
    if (data != nullptr)
        std::memcpy(data, blobs.mDisplayList.data(), std::min(size_t(size), blobs.mDisplayList.size()));
    array->mDataSize = static_cast<uint32_t>(blobs.mVertexData.size());
    // The array count is set before the per-array offsets and sizes are filled in.
    array->setArrayCount(static_cast<int>(blobs.mArrayOffsets.size()));
    for (size_t k = 0; k < blobs.mArrayOffsets.size(); ++k)
    {
        array->setArrayOffset(int(k), blobs.mArrayOffsets[k]);
        array->setArraySize(int(k), blobs.mArraySizes[k]);
    }
    // The same data and size variables are reused for the vertex block.
    array->acquireBlob(data, size, false, true);
    EXPECT_EQ(size_t(size), blobs.mVertexData.size());
    if (data != nullptr)
        std::memcpy(data, blobs.mVertexData.data(), std::min(size_t(size), blobs.mVertexData.size()));
    return desc;
}

// One walked triangle: its three corners and the normal the walk passed with them.
struct sTriangle
{
    cFxVector4 mVertices[3];
    cFxVector4 mNormal;
};

class cCollect : public iHcTriangleVisitor
{
public:
    // Records each triangle in the order the walk visits it; the texture-coordinate and flag
    // arguments are ignored.
    bool visitTriangle(cFxVector4* vertices, cFxVector2*, cFxVector4& normal, bool&) override
    {
        mTriangles.push_back({{vertices[0], vertices[1], vertices[2]}, normal});
        return true;
    }
    std::vector<sTriangle> mTriangles;
};

// Takes the first three values as the position, with w 1 for a point.
cFxVector4 point(const tVertexValues& v)
{
    return cFxVector4(float(v[0]), float(v[1]), float(v[2]), 1.0f);
}

// The normal the walk gives a triangle a, b, c that starts a strip.
cFxVector4 normalOf(const cFxVector4& a, const cFxVector4& b, const cFxVector4& c)
{
    // For a = (0, 0, 0), b = (1, 0, 0), c = (1, 1, 0): c − a = (1, 1, 0) and b − a = (1, 0, 0),
    // whose cross product is (0, 0, −1), already of unit length. Reversing the winding flips its
    // sign.
    cFxVector4 n = (c - a).cross3NoSetW(b - a);
    n = n * (1.0f / std::sqrt(n.magnitude3Squared()));
    n.w = 0.0f;
    return n;
}

bool samePoint(const cFxVector4& a, const cFxVector4& b)
{
    // Exact comparison: positions are compared with the same float values written into the arrays.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool nearly(const cFxVector4& a, const cFxVector4& b)
{
    // Normals are computed here and in the engine by different arithmetic, so each component may
    // differ by up to 1e-5.
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

class PrimitiveSetBlobsTest : public primtest::PrimitiveSetHeaps
{
protected:
    // Builds the set from the tool's blocks; null (with a failure) when the
    // engine refuses them.
    std::unique_ptr<cHcPrimitiveSet> build(const sPrimitiveSetSource& source, sPrimitiveSetBlobs& blobs)
    {
        std::string error;
        // A failed build is recorded but not returned on; loading goes on with whatever the blobs
        // hold.
        EXPECT_TRUE(Asset::buildPrimitiveSetBlobs(source, blobs, error)) << error;
        cHcPrimitiveSetDescWii* desc = load(blobs);
        char reason[192] = "";
        // isConsistent writes its reason into the buffer, up to its 192 bytes.
        EXPECT_TRUE(desc->isConsistent(reason, sizeof reason)) << reason;
        auto set = std::make_unique<cHcPrimitiveSet>(*desc);
        // The description is freed as soon as the set has been made from it.
        delete desc;
        // A null array table is how the test sees that the set refused the loaded data.
        if (set->mData.mArrays == nullptr)
            return nullptr;
        return set;
    }

    std::vector<sTriangle> walk(const cHcPrimitiveSet& set)
    {
        cCollect collect;
        EXPECT_TRUE(set.mData.walkTriangles(collect, false));
        return collect.mTriangles;
    }
};

// Four triangles of a fan given as two lists, a strip after them: every
// triangle is walked once, in order, with the winding it was given.
TEST_F(PrimitiveSetBlobsTest, TrianglesAndStripsKeepTheirOrderAndWinding)
{
    sPrimitiveSetSource source;
    source.mFormat = HC_VERTEX_POSITION;
    source.mVertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}, {0, 0, 2}};
    // Three triangles from the nine-index list, one from the three-index list, and three from the
    // five-index strip: 5 − 2 = 3.
    const std::vector<std::vector<uint32_t>> expected = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5},
                                                         {1, 6, 2}, {2, 6, 3}, {2, 3, 5}};
    // Each list pairs a strip flag with its indices; here two plain triangle lists come before one
    // strip.
    source.mLists = {{false, {0, 1, 2, 0, 2, 3, 0, 3, 4}}, {false, {0, 4, 5}}, {true, {1, 6, 2, 3, 5}}};
    // A strip's odd triangles turn the other way: 6 2 3 is wound as 2 6 3.
    sPrimitiveSetBlobs blobs;
    const std::unique_ptr<cHcPrimitiveSet> set = build(source, blobs);
    ASSERT_NE(set, nullptr);
    const std::vector<sTriangle> triangles = walk(*set);
    ASSERT_EQ(triangles.size(), expected.size());
    EXPECT_EQ(blobs.mNumPrimitives, expected.size());
    for (size_t t = 0; t < expected.size(); ++t)
    {
        SCOPED_TRACE(t);
        const cFxVector4 a = point(source.mVertices[expected[t][0]]);
        const cFxVector4 b = point(source.mVertices[expected[t][1]]);
        const cFxVector4 c = point(source.mVertices[expected[t][2]]);
        // Corners are checked as a set, since the walk may start a triangle at any corner; the
        // winding is checked through the normal below.
        for (const cFxVector4& corner : {a, b, c})
            EXPECT_TRUE(std::any_of(std::begin(triangles[t].mVertices), std::end(triangles[t].mVertices),
                                    [&](const cFxVector4& v) { return samePoint(v, corner); }));
        // A reversed winding would give the opposite normal and fail this check.
        EXPECT_TRUE(nearly(triangles[t].mNormal, normalOf(a, b, c)));
    }
}

// Every field's array holds the vertices' values big-endian, in field order,
// at the stride the processor reads; the weights come last.
TEST_F(PrimitiveSetBlobsTest, ArraysHoldEachFieldAtItsStride)
{
    const struct
    {
        const char* name;
        uint32_t format;
        // Skinned: 24 bytes per entry, as the position array also carries the normal and the
        // normal array the position.
        std::vector<uint32_t> strides; // per hardware array, in table order
    } cases[] = {
        {"lit and textured",
         HC_VERTEX_POSITION | HC_VERTEX_NORMAL | HC_VERTEX_COLOUR | HC_VERTEX_TEXCOORD0,
         {12, 12, 4, 8}},
        {"skinned", HC_VERTEX_POSITION | HC_VERTEX_NORMAL | HC_VERTEX_BLEND_WEIGHTS, {24, 24}},
        {"two texture sets", HC_VERTEX_POSITION | HC_VERTEX_TEXCOORD0 | HC_VERTEX_TEXCOORD1, {12, 8, 8}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sPrimitiveSetSource source;
        source.mFormat = c.format;
        const bool normal = (c.format & HC_VERTEX_NORMAL) != 0;
        const bool colour = (c.format & HC_VERTEX_COLOUR) != 0;
        // Counts the texture coordinate sets, 0 to 2.
        const int uvSets = ((c.format & HC_VERTEX_TEXCOORD0) != 0) + ((c.format & HC_VERTEX_TEXCOORD1) != 0);
        const bool weights = (c.format & HC_VERTEX_BLEND_WEIGHTS) != 0;
        for (int v = 0; v < 3; ++v)
        {
            // Values follow field order: 3 for position, 3 for the normal, 4 for colour, 2 for
            // each texture set, then the weights. Each vertex gets different numbers, so any
            // mix-up between vertices shows.
            tVertexValues values = {double(v), double(v == 1), 0.5 * v};
            if (normal)
                values.insert(values.end(), {0, 0, -1.0 - v});
            if (colour)
                values.insert(values.end(), {double(10 * v), 20, 30, 255});
            for (int s = 0; s < uvSets; ++s)
                values.insert(values.end(), {0.25 * v + s, 1.0 - 0.25 * v});
            // Only two weights are given; the check further down shows the rest come back as 0.
            if (weights)
                values.insert(values.end(), {0.75, 0.25});
            source.mVertices.push_back(values);
        }
        source.mLists = {{false, {0, 1, 2}}};
        sPrimitiveSetBlobs blobs;
        const std::unique_ptr<cHcPrimitiveSet> set = build(source, blobs);
        ASSERT_NE(set, nullptr);
        const cHcPrimitiveSetData& data = set->mData;
        // The blend weights are not among the counted arrays.
        ASSERT_EQ(data.mNumAttributes, c.strides.size());
        for (size_t k = 0; k < c.strides.size(); ++k)
        {
            EXPECT_EQ(data.mArrays[k].mStride, c.strides[k]) << "array " << k;
            EXPECT_EQ(data.mArrays[k].mSize, 3 * c.strides[k]) << "array " << k;
            // Each array starts on a 32-byte boundary.
            EXPECT_EQ(data.mArrays[k].mOffset % 32, 0u);
        }
        // The entry after the last array has attribute 0, which marks the end of the table.
        EXPECT_EQ(data.mArrays[c.strides.size()].mAttribute, 0u);
        for (int v = 0; v < 3; ++v)
        {
            const tVertexValues& values = source.mVertices[size_t(v)];
            // Position entry of vertex v; y is at byte 4 and z at byte 8.
            const uint8_t* p = data.getArrayData(data.mArrays[0]) + v * c.strides[0];
            EXPECT_EQ(readBeFloat(p + 4), float(values[1]));
            EXPECT_EQ(readBeFloat(p + 8), float(values[2]));
            // next is the index in values of the next field to check, k the next array in the
            // table.
            size_t next = 3;
            size_t k = 1;
            if (normal)
            {
                // Normal z is the third float of the entry, values[5] in the vertex.
                const uint8_t* n = data.getArrayData(data.mArrays[k++]) + v * c.strides[1];
                EXPECT_EQ(readBeFloat(n + 8), float(values[5]));
                // Skinned: the position array carries the normal after the
                // position, the normal array the position after the normal.
                if (weights)
                {
                    // Byte 20 is the sixth float: in the position array that is the normal's z, in
                    // the normal array the position's z.
                    EXPECT_EQ(readBeFloat(p + 20), float(values[5]));
                    EXPECT_EQ(readBeFloat(n + 20), float(values[2]));
                }
                next += 3;
            }
            if (colour)
            {
                // Colour is four bytes per vertex, R, G, B, A.
                const uint8_t* rgba = data.getArrayData(data.mArrays[k++]) + v * 4;
                EXPECT_EQ(rgba[0], 10 * v);
                EXPECT_EQ(rgba[1], 20);
                EXPECT_EQ(rgba[3], 255);
                next += 4;
            }
            for (int s = 0; s < uvSets; ++s, next += 2)
            {
                // Each texture array entry is two floats, u then v.
                const uint8_t* uv = data.getArrayData(data.mArrays[k++]) + v * 8;
                EXPECT_EQ(readBeFloat(uv), float(values[next]));
                EXPECT_EQ(readBeFloat(uv + 4), float(values[next + 1]));
            }
            if (weights)
            {
                ASSERT_NE(data.mWeights, nullptr);
                // Weights take 32 bytes per vertex, eight floats; byte 28 is the eighth.
                const uint8_t* w = data.mWeights + v * 32;
                EXPECT_EQ(readBeFloat(w), 0.75f);
                EXPECT_EQ(readBeFloat(w + 4), 0.25f);
                EXPECT_EQ(readBeFloat(w + 28), 0.0f); // missing weights are 0
            }
        }
        // The walk reads the same positions at the same stride.
        const std::vector<sTriangle> triangles = walk(*set);
        ASSERT_EQ(triangles.size(), 1u);
        // The third corner of the single triangle is vertex 2's position, read from the position
        // array.
        EXPECT_TRUE(samePoint(triangles[0].mVertices[2], point(source.mVertices[2])));
    }
}

// One vertex, one set of indices per vertex, so large sets address every
// vertex; the display list is the size the engine reads.
TEST_F(PrimitiveSetBlobsTest, ALargeStripIndexesItsLastVertex)
{
    sPrimitiveSetSource source;
    source.mFormat = HC_VERTEX_POSITION | HC_VERTEX_COLOUR;
    sPrimitiveSetSource::sIndexList strip{true, {}};
    // Vertices zigzag along x (v / 2) between y 0 and 1 (v % 2), so consecutive strip triangles
    // share an edge.
    for (uint32_t v = 0; v < 1000; ++v)
    {
        // Position, then colour as four 255 values, for the POSITION | COLOUR format.
        source.mVertices.push_back({double(v / 2), double(v % 2), 0, 255, 255, 255, 255});
        strip.mIndices.push_back(v);
    }
    source.mLists = {strip};
    sPrimitiveSetBlobs blobs;
    const std::unique_ptr<cHcPrimitiveSet> set = build(source, blobs);
    ASSERT_NE(set, nullptr);
    // The engine's own size for 1000 indices in this format must match what the tool wrote.
    EXPECT_EQ(blobs.mDisplayList.size(), cHcPrimitiveSetDescWii::calcDisplayListSize(1000, source.mFormat));
    const std::vector<sTriangle> triangles = walk(*set);
    // A strip of n indices makes n − 2 triangles: 1000 − 2 = 998.
    ASSERT_EQ(triangles.size(), 998u);
    // Index 999 needs more than one byte; the test expects it at corner 999 % 3 = 0 of the last
    // triangle.
    EXPECT_TRUE(samePoint(triangles.back().mVertices[999 % 3], point(source.mVertices[999])));
}

TEST(PrimitiveSetBlobsErrorTest, SourcesTheEngineCannotLoadAreRefused)
{
    // A single three-number position, reused where only the vertex count matters.
    const tVertexValues p = {0, 0, 0};
    const struct
    {
        const char* name;
        uint32_t format;
        std::vector<tVertexValues> vertices;
        std::vector<sPrimitiveSetSource::sIndexList> lists;
        // A fragment that the error text must contain, checked with find rather than whole-string
        // equality.
        const char* message;
    } cases[] = {
        {"no position", HC_VERTEX_NORMAL, {{0, 0, 1}}, {{false, {0, 0, 0}}}, "needs POSITION"},
        {"short vertex", HC_VERTEX_POSITION, {p, {1, 0}}, {{false, {0, 1, 0}}}, "vertex 1 gives 2 numbers"},
        {"nine weights",
         HC_VERTEX_POSITION | HC_VERTEX_BLEND_WEIGHTS,
         {{0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
         {{false, {0, 0, 0}}},
         "up to 8 blend weights"},
        {"colour range",
         HC_VERTEX_POSITION | HC_VERTEX_COLOUR,
         {{0, 0, 0, 256, 0, 0, 0}},
         {{false, {0, 0, 0}}},
         "0 to 255"},
        {"index beyond",
         HC_VERTEX_POSITION,
         {p, p, p},
         {{false, {0, 1, 3}}},
         "index 3 is beyond the 3 vertices"},
        {"list length", HC_VERTEX_POSITION, {p, p, p}, {{false, {0, 1}}}, "multiple of 3 indices, not 2"},
        {"short strip", HC_VERTEX_POSITION, {p, p, p}, {{true, {0, 1}}}, "at least 3 indices"},
        {"no lists", HC_VERTEX_POSITION, {p}, {}, "needs a Strip or Triangles"},
        {"no vertices", HC_VERTEX_POSITION, {}, {{false, {0, 0, 0}}}, "1 to 65536 vertices, not 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sPrimitiveSetSource source;
        source.mFormat = c.format;
        source.mVertices = c.vertices;
        source.mLists = c.lists;
        sPrimitiveSetBlobs blobs;
        std::string error;
        // Each case must be refused with a message; the blobs are not used afterwards.
        EXPECT_FALSE(Asset::buildPrimitiveSetBlobs(source, blobs, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace
