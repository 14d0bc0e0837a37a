// Primitive sets: display-list blocks, vertex data compaction, the hardware
// tables, refusal of descriptions that disagree with their blocks, and the
// triangle walk.

#include "render/geometry/primitive_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "tests/render/geometry/primitive_set_builder.h"

namespace
{

using namespace primtest;

// Three positions, three colours and one texture coordinate: arrays of 36,
// 12 and 8 bytes stored packed.
sStrip threeArrays()
{
    // Each vertex is {position, colour, texture coordinate} indices. The texture index is always 0
    // because there is only one pair.
    sStrip strip;
    strip.format = 0x1101;
    strip.vertices = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}};
    // 36 bytes of positions, three RGBA8 colours in 12 bytes, and one float pair in 8 bytes: 56
    // bytes packed, with arrays at 0, 36 and 48.
    strip.arrays = {{floats({0, 0, 0, 1, 0, 0, 0, 1, 0})},
                    {{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}},
                    {floats({0.25f, 0.75f})}};
    return strip;
}

// Positions only, one per vertex of the strip.
sStrip positionsOnly(const std::vector<cFxVector4>& positions, const std::vector<uint16_t>& indices)
{
    // Each strip vertex has one field. Only x, y and z of each position are written, 12 bytes
    // each, and w is dropped.
    sStrip strip;
    strip.format = 0x1;
    for (uint16_t index : indices)
        strip.vertices.push_back({index});
    sArray array;
    for (const cFxVector4& p : positions)
        for (float f : {p.x, p.y, p.z})
            putBeFloat(array.bytes, f);
    strip.arrays = {array};
    return strip;
}

// The inherited TearDown checks that every test leaves both heaps empty.
class PrimitiveSetTest : public PrimitiveSetHeaps
{
};

TEST_F(PrimitiveSetTest, DisplayListBlocksEndOnTheNextMultipleOf32)
{
    // A block holds 1 command byte, 2 count bytes and 2 bytes per index per field, rounded up to
    // 32. For example, 100 × 3 fields gives 3 + 600 = 603, which rounds to 608. 0x10000 vertices
    // overflow the 16-bit count, so the size is 0.
    const struct
    {
        uint32_t indices;
        uint32_t format;
        uint32_t size;
    } cases[] = {
        {100, 0x1101, 608},  // n = 603
        {100, 0x11, 416},    // two fields: n = 403
        {2, 0x1, 32},        // n = 7
        {2, 0x10000001, 32}, // the weights have no index in the list
        {0x10000, 0x1, 0},   // more vertices than the count can hold
        {4, 0x10000000, 0},  // no field the processor reads
    };
    for (const auto& c : cases)
        EXPECT_EQ(cHcPrimitiveSetDescWii::calcDisplayListSize(c.indices, c.format), c.size)
            << c.indices << " indices, format 0x" << std::hex << c.format;

    // Acquiring the blob sizes the display-list block from mIndices and mDataType, the same way
    // calcDisplayListSize does.
    auto* desc = new cHcPrimitiveSetDescWii;
    desc->mIndices = 100;
    desc->mDataType = 0x1101;
    void* data = nullptr;
    int size = 0;
    desc->acquireBlob(data, size, false, true);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 608);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 32, 0u);
    EXPECT_GE(mem2Heap().getUsedBytes(), 608);
    void* again = nullptr;
    // A second acquire hands back the block already held.
    desc->acquireBlob(again, size, false, true);
    EXPECT_EQ(again, data);
    delete desc;
    // Deleting the description frees the block it still owns.
    EXPECT_EQ(mem2Heap().getUsedBytes(), 0);
}

TEST_F(PrimitiveSetTest, CompactionPutsEveryArrayOn32Bytes)
{
    cHcPrimitiveSetDescWii* desc = build(threeArrays());
    ASSERT_NE(desc, nullptr);
    cHcPrimitiveSetDescWii::cHcVertexArrayWii& array = *desc->mVertexArray;
    // mDataSize is the packed 56. mDataBlockSize is each array rounded up to 32 and summed: 64 +
    // 32 + 32 = 128.
    EXPECT_EQ(array.mDataSize, 56u);
    EXPECT_EQ(array.mDataBlockSize, 128u);
    // These bytes are copied before the set is built because building moves the arrays within the
    // block.
    const std::vector<uint8_t> colours(array.mDataBlock + 36, array.mDataBlock + 48);
    const std::vector<uint8_t> uv(array.mDataBlock + 48, array.mDataBlock + 56);

    const cHcPrimitiveSet set(*desc);
    // Three strip vertices make 3 - 2 = 1 triangle.
    EXPECT_EQ(set.mNumPrimitives, 1u);
    // The compacted offsets are written back into the description's array.
    EXPECT_EQ(array.mArrayOffset[0], 0);
    EXPECT_EQ(array.mArrayOffset[1], 64);
    EXPECT_EQ(array.mArrayOffset[2], 96);
    const cHcPrimitiveSetData& data = set.mData;
    EXPECT_EQ(data.mVertexDataSize, 128u);
    EXPECT_EQ(std::vector<uint8_t>(data.mVertexData + 64, data.mVertexData + 76), colours);
    EXPECT_EQ(std::vector<uint8_t>(data.mVertexData + 96, data.mVertexData + 104), uv);

    // The set took both blocks.
    EXPECT_EQ(array.mDataBlock, nullptr);
    EXPECT_EQ(desc->mDisplayListBlock, nullptr);
    // The list takes 3 + 3 vertices × 3 fields × 2 bytes = 21 bytes, rounded up to 32.
    EXPECT_EQ(data.mDisplayListSize, 32u);

    ASSERT_EQ(data.mNumAttributes, 3u);
    // Entries are {attribute, offset, stride, size}. Each table ends with an empty entry after its
    // three attributes.
    const sHcVertexArrayEntry arrays[4] = {
        {GX_VA_POS, 0, 12, 36}, {GX_VA_CLR0, 64, 4, 12}, {GX_VA_TEX0, 96, 8, 8}, {}};
    const GXAttr attributes[4] = {GX_VA_POS, GX_VA_CLR0, GX_VA_TEX0, GX_VA_NULL};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.mArrays[i].mAttribute, arrays[i].mAttribute);
        EXPECT_EQ(data.mArrays[i].mOffset, arrays[i].mOffset);
        EXPECT_EQ(data.mArrays[i].mStride, arrays[i].mStride);
        EXPECT_EQ(data.mArrays[i].mSize, arrays[i].mSize);
        EXPECT_EQ(data.mAttributeFormats[i].attr, attributes[i]);
        EXPECT_EQ(data.mIndexedDescriptors[i].attr, attributes[i]);
        EXPECT_EQ(data.mDirectDescriptors[i].attr, attributes[i]);
    }
    // Each field gets both an indexed and a direct descriptor. The indexed ones use 16-bit
    // indices, as the display list writes them.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(data.mIndexedDescriptors[i].type, GX_INDEX16);
        EXPECT_EQ(data.mDirectDescriptors[i].type, GX_DIRECT);
        EXPECT_EQ(data.mAttributeFormats[i].frac, 0);
    }
    EXPECT_EQ(data.mAttributeFormats[0].cnt, GX_POS_XYZ);
    EXPECT_EQ(data.mAttributeFormats[1].compType, GX_RGBA8);
    EXPECT_EQ(data.mAttributeFormats[2].compType, GX_F32);
    EXPECT_EQ(data.mWeights, nullptr);
    delete desc;
}

TEST_F(PrimitiveSetTest, ArraysMovingTowardsTheStartKeepTheirBytes)
{
    // Rounded sizes 32 each; the file leaves gaps, so arrays 1 and 2 move
    // towards the start and array 2's new place overlaps array 1's old one.
    sStrip strip;
    strip.format = 0x3001; // position, texture coordinates 0 and 1
    strip.vertices = {{0, 0, 0}, {0, 0, 0}};
    // The arrays hold 12, 8 and 8 bytes at file offsets 0, 60 and 80, and compact to 0, 32 and 64.
    // Array 2's new bytes 64-71 cover bytes 64-67 of array 1's old 60-67. So array 1 has to be
    // moved before array 2 lands, or the check at 32 fails.
    strip.arrays = {{floats({1, 2, 3}), 0}, {floats({4, 5}), 60}, {floats({6, 7}), 80}};
    cHcPrimitiveSetDescWii* desc = build(strip);
    ASSERT_NE(desc, nullptr);
    const cHcPrimitiveSet set(*desc);
    const cHcPrimitiveSetData& data = set.mData;
    ASSERT_NE(data.mArrays, nullptr);
    EXPECT_EQ(data.mArrays[1].mOffset, 32u);
    EXPECT_EQ(data.mArrays[2].mOffset, 64u);
    EXPECT_EQ(std::vector<uint8_t>(data.mVertexData + 32, data.mVertexData + 40), floats({4, 5}));
    EXPECT_EQ(std::vector<uint8_t>(data.mVertexData + 64, data.mVertexData + 72), floats({6, 7}));
    delete desc;
}

TEST_F(PrimitiveSetTest, ASkinnedSetInterleavesPositionsAndNormalsAndFindsItsWeights)
{
    sStrip strip;
    strip.format = 0x10000011;
    strip.vertices = {{0, 0}, {1, 1}, {2, 2}};
    // Per vertex the position, then the normal.
    const std::vector<uint8_t> interleaved = floats({0, 0, 0, 0, 0, 1, 5, 0, 0, 0, 0, 1, 0, 5, 0, 0, 0, 1});
    // Mend: weights that do not cover every vertex (skinning reads 32 bytes
    // a vertex) make the set empty.
    strip.arrays = {{interleaved}, {interleaved}, {{1, 2, 3, 4}}};
    cHcPrimitiveSetDescWii* shortWeights = build(strip);
    ASSERT_NE(shortWeights, nullptr);
    // Four bytes of weights fall short of the 3 × 32 = 96 needed, so the set has no display list.
    EXPECT_EQ(cHcPrimitiveSet(*shortWeights).mData.mDisplayList, nullptr);
    delete shortWeights;

    // Bytes 0 and 3 are marked so the check can show they survive the move.
    std::vector<uint8_t> weights(3 * 32, 0);
    weights[0] = 1;
    weights[3] = 4;
    strip.arrays = {{interleaved}, {interleaved}, {weights}};
    cHcPrimitiveSetDescWii* desc = build(strip);
    ASSERT_NE(desc, nullptr);
    const cHcPrimitiveSet set(*desc);
    const cHcPrimitiveSetData& data = set.mData;
    ASSERT_EQ(data.mNumAttributes, 2u);
    // Both fields read the same interleaved bytes with a 24-byte stride, a position followed by a
    // normal.
    EXPECT_EQ(data.mArrays[0].mStride, 24u);
    EXPECT_EQ(data.mArrays[1].mStride, 24u);
    // Each 72-byte array rounds up to 96, so the normals start at 96 and the weights at 192.
    EXPECT_EQ(data.mArrays[1].mOffset, 96u);
    // The weights have no hardware attribute, so the third entry is the terminator.
    EXPECT_EQ(data.mArrays[2].mAttribute, 0u);
    ASSERT_EQ(data.mWeights, data.mVertexData + 192);
    EXPECT_EQ(data.mWeights[3], 4);

    // The walk reads the position of index k at byte 24k.
    struct cCollect : iHcTriangleVisitor
    {
        // Returns false, which refuses every triangle. Since done is never set, the walk still
        // ends true.
        bool visitTriangle(cFxVector4* v, cFxVector2*, cFxVector4&, bool&) override
        {
            for (int i = 0; i < 3; ++i)
                mVertices.push_back(v[i]);
            return false;
        }
        std::vector<cFxVector4> mVertices;
    } collect;
    EXPECT_TRUE(data.walkTriangles(collect, false));
    ASSERT_EQ(collect.mVertices.size(), 3u);
    // Index 1 reads bytes 24-35, (5, 0, 0), and w comes back as 1.
    EXPECT_EQ(collect.mVertices[1], cFxVector4(5, 0, 0, 1));
    EXPECT_EQ(collect.mVertices[2], cFxVector4(0, 5, 0, 1));
    delete desc;
}

TEST_F(PrimitiveSetTest, DescriptionsThatDisagreeWithTheirBlocksAreRefused)
{
    using tFile = void (*)(sStrip&);                   // a change to what the file holds
    using tLoaded = void (*)(cHcPrimitiveSetDescWii&); // a change after loading
    // Each case starts from threeArrays. The file step changes the strip before build; the loaded
    // step changes the description after. The numbers trace from there. The colour array has 12/4
    // = 3 elements, so index 3 is past its end. Byte 2 is the low byte of the big-endian vertex
    // count, which turns 3 into 4. The rounded arrays total 128, less than 200. Data of 50 bytes
    // ends before array 2's 48 + 8. Offset 30 lies inside array 0's bytes 0-35.
    const struct
    {
        const char* name;
        tFile file;
        tLoaded loaded;
        const char* message;
    } cases[] = {
        {"17 arrays", nullptr, [](cHcPrimitiveSetDescWii& d) { d.mVertexArray->setArrayCount(17); },
         "Vertex array has 17 arrays; at most 16 are allowed"},
        {"an array missing", nullptr, [](cHcPrimitiveSetDescWii& d) { d.mVertexArray->setArrayCount(2); },
         "Vertex array has 2 arrays where format 0x1101 needs 3"},
        {"an index beyond its array", [](sStrip& s) { s.vertices[2][1] = 3; }, nullptr,
         "Display list vertex 2 indexes element 3 of vertex array 1, which has 3"},
        {"a count the list does not hold", nullptr,
         [](cHcPrimitiveSetDescWii& d) { d.mDisplayListBlock[2] = 4; },
         "Primitive set display list holds 4 vertices, its description 3"},
        {"data beyond the arrays", [](sStrip& s) { s.dataSize = 200; }, nullptr,
         "Vertex data of 200 bytes is larger than its arrays rounded up (128)"},
        {"an array outside the data", [](sStrip& s) { s.dataSize = 50; }, nullptr,
         "Vertex array 2 (offset 48, 8 bytes) lies outside the 50 bytes of data"},
        {"overlapping arrays", [](sStrip& s) { s.arrays[1].offset = 30; }, nullptr,
         "Vertex array 1 overlaps or precedes the array before it"},
        {"a partial element", [](sStrip& s) { s.arrays[1].bytes.pop_back(); }, nullptr,
         "Vertex array 1 of 11 bytes is not a whole number of 4-byte elements"},
        {"a one-vertex strip", [](sStrip& s) { s.vertices.resize(1); }, nullptr,
         "Primitive set strip of 1 vertices (2 to 65535 are allowed)"},
        {"no position", [](sStrip& s) { s.format = 0x1100; }, nullptr,
         "Primitive set format 0x1100 has no position"},
        {"no vertex array", nullptr, [](cHcPrimitiveSetDescWii& d) { d.mVertexArray = nullptr; },
         "Primitive set has no vertex array"},
        // A file's blocks shorter than their declared sizes: the blocks are
        // sized by the declarations, so the missing bytes would be zeros.
        {"a display list one byte short", nullptr, [](cHcPrimitiveSetDescWii& d) { d.blobFilled(20); },
         "Primitive set display list: the file holds 20 of the 21 bytes its strip needs"},
        {"a display list far short", nullptr, [](cHcPrimitiveSetDescWii& d) { d.blobFilled(0); },
         "Primitive set display list: the file holds 0 of the 21 bytes its strip needs"},
        {"vertex data one byte short", nullptr,
         [](cHcPrimitiveSetDescWii& d)
         { d.mVertexArray->blobFilled(static_cast<int>(d.mVertexArray->mDataSize) - 1); },
         "Vertex data: the file holds 55 of its 56 bytes (DataSize)"},
        {"vertex data far short", nullptr, [](cHcPrimitiveSetDescWii& d) { d.mVertexArray->blobFilled(4); },
         "Vertex data: the file holds 4 of its 56 bytes (DataSize)"},
    };
    // The blob cases compare against the 21 bytes the list needs (3 + 3 × 3 × 2) and the 56 bytes
    // of DataSize.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sStrip strip = threeArrays();
        if (c.file != nullptr)
            c.file(strip);
        cHcPrimitiveSetDescWii* desc = build(strip);
        ASSERT_NE(desc, nullptr);
        if (c.loaded != nullptr)
            c.loaded(*desc);
        // 192 bytes is room for the longest message above.
        char reason[192] = {};
        EXPECT_FALSE(desc->isConsistent(reason, sizeof reason));
        EXPECT_STREQ(reason, c.message);

        // The set is empty and the blocks stay with the descriptions.
        const cHcPrimitiveSet set(*desc);
        EXPECT_EQ(set.mData.mArrays, nullptr);
        EXPECT_EQ(set.mData.mVertexData, nullptr);
        EXPECT_EQ(set.mData.mDisplayList, nullptr);
        delete desc;
        // Temporaries are deleted on every round, so the heap check sees only this case.
        cHcTemporary::deleteAll();
        EXPECT_EQ(mem2Heap().getUsedBytes(), 0);
    }
    char reason[192] = {};
    cHcPrimitiveSetDescWii* good = build(threeArrays());
    EXPECT_TRUE(good->isConsistent(reason, sizeof reason)) << reason;
    // Filling the exact sizes, 21 bytes of list and 56 of data, still passes.
    good->blobFilled(21);
    good->mVertexArray->blobFilled(static_cast<int>(good->mVertexArray->mDataSize));
    EXPECT_TRUE(good->isConsistent(reason, sizeof reason)) << "blocks filled exactly: " << reason;
    delete good;
}

TEST_F(PrimitiveSetTest, TheSetFreesItsBlocksAndTables)
{
    cFxMemoryHeap* main = gHcMainMemory;
    const int mainBefore = main->getUsedBytes();
    {
        cHcPrimitiveSetDescWii* desc = build(threeArrays());
        ASSERT_NE(desc, nullptr);
        const cHcPrimitiveSet set(*desc);
        delete desc;
        cHcTemporary::deleteAll();
        // After the description is gone, the second bank holds only the set's 128 bytes of vertex
        // data and its 32-byte list.
        EXPECT_EQ(mem2Heap().getUsedBytes(), 128 + 32);
        // Four tables of 4 entries: 16, 8, 8 and 16 bytes each.
        EXPECT_EQ(main->getUsedBytes() - mainBefore, 4 * (16 + 8 + 8 + 16));
    }
    // Leaving the scope destroys the set, which returns both heaps to where they started.
    EXPECT_EQ(mem2Heap().getUsedBytes(), 0);
    EXPECT_EQ(main->getUsedBytes(), mainBefore);
}

// ---------------------------------------------------------------------------
// The triangle walk
// ---------------------------------------------------------------------------

struct sTriangle
{
    cFxVector4 vertices[3];
    cFxVector4 normal;
    bool hasTexCoords = false;
    // These stay zero unless the walk passes texture coordinates.
    cFxVector2 texCoords[3] = {{0, 0}, {0, 0}, {0, 0}};
};

class cRecordingVisitor : public iHcTriangleVisitor
{
public:
    // Copies one visited triangle. It sets done when the count reaches mStopAt (-1 never matches)
    // and returns mAccept, the acceptance the walk tests.
    bool visitTriangle(cFxVector4* vertices, cFxVector2* texCoords, cFxVector4& normal, bool& done) override
    {
        sTriangle t;
        for (int i = 0; i < 3; ++i)
        {
            t.vertices[i] = vertices[i];
            if (texCoords != nullptr)
                t.texCoords[i] = texCoords[i];
        }
        t.hasTexCoords = texCoords != nullptr;
        t.normal = normal;
        mTriangles.push_back(t);
        if (mStopAt == static_cast<int>(mTriangles.size()))
            done = true;
        return mAccept;
    }

    std::vector<sTriangle> mTriangles;
    bool mAccept = true;
    int mStopAt = -1;
};

// Five points zigzag in the z = 0 plane with w of 1. The strip 0-4 gives three triangles in that
// plane.
const std::vector<cFxVector4> kGrid = {{0, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}};

TEST_F(PrimitiveSetTest, ARepeatedIndexLeavesOnlyTheTriangleWithoutIt)
{
    // The third vertex repeats the second's position index.
    cHcPrimitiveSetDescWii* desc = build(positionsOnly(kGrid, {0, 1, 1, 2, 3}));
    ASSERT_NE(desc, nullptr);
    const cHcPrimitiveSet set(*desc);
    cRecordingVisitor visitor;
    // The strip's triangles are (0,1,1), (1,1,2) and (1,2,3). The first two repeat index 1 and are
    // skipped. Texture coordinates are asked for, but there is no texture field, so none come.
    EXPECT_TRUE(set.mData.walkTriangles(visitor, true));
    ASSERT_EQ(visitor.mTriangles.size(), 1u);
    const sTriangle& t = visitor.mTriangles[0];
    // Vertices 2, 3 and 4 in slots 2, 0 and 1.
    EXPECT_EQ(t.vertices[0], kGrid[2]);
    EXPECT_EQ(t.vertices[1], kGrid[3]);
    EXPECT_EQ(t.vertices[2], kGrid[1]);
    EXPECT_FALSE(t.hasTexCoords);
    delete desc;
}

TEST_F(PrimitiveSetTest, EveryTriangleOfAStripFacesTheSameWay)
{
    cHcPrimitiveSetDescWii* desc = build(positionsOnly(kGrid, {0, 1, 2, 3, 4}));
    ASSERT_NE(desc, nullptr);
    const cHcPrimitiveSet set(*desc);
    cRecordingVisitor visitor;
    EXPECT_TRUE(set.mData.walkTriangles(visitor, false));
    ASSERT_EQ(visitor.mTriangles.size(), 3u);
    for (const sTriangle& t : visitor.mTriangles)
        EXPECT_EQ(t.normal, cFxVector4(0, 0, 1, 0));
    delete desc;
}

TEST_F(PrimitiveSetTest, StopsOnlyWhenAnAcceptedTriangleAsksTo)
{
    const struct
    {
        bool accept;
        int stopAt;
        bool result;
        size_t visited;
    } cases[] = {
        {true, 1, false, 1}, // accepted and done: the walk stops at once
        {false, 1, true, 3}, // done on a refused triangle: the walk goes on
        {true, -1, true, 3},
    };
    cHcPrimitiveSetDescWii* desc = build(positionsOnly(kGrid, {0, 1, 2, 3, 4}));
    ASSERT_NE(desc, nullptr);
    const cHcPrimitiveSet set(*desc);
    for (const auto& c : cases)
    {
        cRecordingVisitor visitor;
        visitor.mAccept = c.accept;
        visitor.mStopAt = c.stopAt;
        EXPECT_EQ(set.mData.walkTriangles(visitor, false), c.result);
        EXPECT_EQ(visitor.mTriangles.size(), c.visited);
    }
    delete desc;
}

TEST_F(PrimitiveSetTest, TwoVerticesMakeNoTriangle)
{
    cHcPrimitiveSetDescWii* desc = build(positionsOnly(kGrid, {0, 1}));
    ASSERT_NE(desc, nullptr);
    const cHcPrimitiveSet set(*desc);
    cRecordingVisitor visitor;
    // Two vertices give 2 - 2 = 0 triangles, and the walk still returns true.
    EXPECT_TRUE(set.mData.walkTriangles(visitor, true));
    EXPECT_TRUE(visitor.mTriangles.empty());
    // An empty set walks nothing either.
    const cHcPrimitiveSet empty;
    // A default-constructed set has nothing to walk and also returns true.
    EXPECT_TRUE(empty.mData.walkTriangles(visitor, true));
    EXPECT_TRUE(visitor.mTriangles.empty());
    delete desc;
}

TEST_F(PrimitiveSetTest, TextureCoordinatesComeOnlyWhenAsked)
{
    sStrip strip = threeArrays();
    strip.arrays[2] = {floats({0.25f, 0.75f, 0.5f, 0.125f})};
    // The third index picks a pair: vertices 0 and 2 use (0.5, 0.125), and vertex 1 uses (0.25,
    // 0.75).
    strip.vertices = {{0, 0, 1}, {1, 1, 0}, {2, 2, 1}};
    cHcPrimitiveSetDescWii* desc = build(strip);
    ASSERT_NE(desc, nullptr);
    const cHcPrimitiveSet set(*desc);
    for (bool want : {false, true})
    {
        cRecordingVisitor visitor;
        EXPECT_TRUE(set.mData.walkTriangles(visitor, want));
        ASSERT_EQ(visitor.mTriangles.size(), 1u);
        const sTriangle& t = visitor.mTriangles[0];
        EXPECT_EQ(t.hasTexCoords, want);
        if (want)
        {
            // These trace the pairs chosen above: 0.5 from pair 1, 0.75 from pair 0, and 0.125
            // from pair 1.
            EXPECT_EQ(t.texCoords[0].x, 0.5f);
            EXPECT_EQ(t.texCoords[1].y, 0.75f);
            EXPECT_EQ(t.texCoords[2].y, 0.125f);
        }
        // The position is the same whether texture coordinates are asked for or not: (1, 0, 0)
        // with w of 1.
        EXPECT_EQ(t.vertices[1], cFxVector4(1, 0, 0, 1));
    }
    delete desc;
}

} // namespace
