/*
 * Builds console primitive sets from loaded descriptions and reads their triangles back. A
 * description owns a display-list block and a vertex data block, both in the second memory heap.
 * isConsistent checks their sizes, the array layout and every display-list index. The set
 * constructor then takes both blocks over, packs the arrays onto 32-byte boundaries, flushes them
 * from the data cache and fills the format, descriptor and array tables that createFromType
 * builds. walkTriangles decodes the indexed strip from the display list, reads big-endian
 * positions and texture coordinates, and hands each non-degenerate triangle with its face normal
 * to a visitor.
 */
#include "render/geometry/primitive_set.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "platform/os/cache.h"
#include "render/geometry/vertex_type.h"

namespace
{

constexpr int kBlockAlignment = 32;
// The largest count that the display list's 16-bit vertex count can hold.
constexpr uint32_t kMaxStripVertices = 0xFFFF;
constexpr float kZeroLengthSquared = 1.24726e-37f;

uint32_t roundUp32(uint32_t size)
{
    // Rounds up to a multiple of 32: 40 gives 64, 64 stays 64, and 0 stays 0.
    return (size + 31u) & ~31u;
}

uint16_t readBe16(const uint8_t* p)
{
    // Display lists and vertex data are big-endian: the byte pair 1, 2 reads as 258.
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

float readBeFloat(const uint8_t* p)
{
    const uint32_t bits = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Declared with printf checking, so each message's arguments are checked against its format.
bool refuse(char* reason, int reasonSize, const char* format, ...) __attribute__((format(printf, 3, 4)));

bool refuse(char* reason, int reasonSize, const char* format, ...)
{
    // Writes the formatted message only when a buffer with room is given. It always returns false,
    // so a check can return its refusal directly.
    if (reason != nullptr && reasonSize > 0)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(reason, static_cast<size_t>(reasonSize), format, args);
        va_end(args);
    }
    return false;
}

// Position, normal and blend weights together: the position and normal
// arrays then hold 24-byte elements (position, then normal, per vertex).
bool isSkinnedFormat(uint32_t flags)
{
    const uint32_t skinned = HC_VERTEX_POSITION | HC_VERTEX_NORMAL | HC_VERTEX_BLEND_WEIGHTS;
    // All three bits must be set; position and normal alone are not enough.
    return (flags & skinned) == skinned;
}

// Bytes of one element of the array that holds `field`.
uint32_t elementSize(const sHcVertexField& field, uint32_t flags)
{
    // A position or normal element of the skinned layout is 24 bytes, because both share one
    // interleaved array; otherwise it is three floats, 12 bytes.
    if (field.mUsage == HC_USAGE_POSITION || field.mUsage == HC_USAGE_NORMAL)
        return isSkinnedFormat(flags) ? 24 : 12;
    return field.mBytes;
}

void* allocBlock(cFxMemoryHeap* heap, uint32_t size)
{
    // A missing heap, a zero size or a size beyond int is refused without allocating. A block that
    // is given is zeroed, which also gives the array table its zero-attribute end.
    if (heap == nullptr || size == 0 || size > static_cast<uint32_t>(INT_MAX))
        return nullptr;
    void* block = heap->allocAligned(static_cast<int>(size), kBlockAlignment);
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

void freeBlock(cFxMemoryHeap* heap, void* block, uint32_t size)
{
    // Freeing needs the allocation size, so every owner keeps the size it allocated with; a null
    // block is skipped.
    if (heap != nullptr && block != nullptr)
        heap->freeAligned(block, static_cast<int>(size));
}

} // namespace

// ---------------------------------------------------------------------------
// Descriptions
// ---------------------------------------------------------------------------

cHcPrimitiveSetDescWii::~cHcPrimitiveSetDescWii()
{
    // A block that the set constructor has taken is null here, so it is freed only when no set
    // took it.
    freeBlock(gHcMem2Memory, mDisplayListBlock, mDisplayListBlockSize);
}

uint32_t cHcPrimitiveSetDescWii::calcDisplayListSize(uint32_t indices, uint32_t formatFlags)
{
    // Each vertex holds one 16-bit index per hardware field, after 3 header bytes: one leading
    // byte, then the big-endian vertex count that isConsistent reads. A format without fields, or
    // a count beyond 16 bits, gives 0.
    const uint32_t fields = hcCountHardwareFields(formatFlags);
    if (fields == 0 || indices > kMaxStripVertices)
        return 0;
    // n is odd, so the block always ends with at least one padding byte.
    const uint32_t n = 3 + indices * fields * 2;
    // Worked: 4 vertices of 2 fields take 3 + 16 = 19 bytes, rounded to 32; 10 vertices of 3
    // fields take 63 bytes, rounded to 64.
    return n + 32 - n % 32;
}

void cHcPrimitiveSetDescWii::acquireBlob(void*& data, int& size, bool, bool)
{
    // The block is allocated once, sized from mIndices and mDataType, so these must be set before
    // the blob is read; a failed allocation hands back a null block of size 0.
    if (mDisplayListBlock == nullptr)
    {
        const uint32_t needed = calcDisplayListSize(mIndices, mDataType);
        mDisplayListBlock = static_cast<uint8_t*>(allocBlock(gHcMem2Memory, needed));
        mDisplayListBlockSize = mDisplayListBlock != nullptr ? needed : 0;
    }
    data = mDisplayListBlock;
    size = static_cast<int>(mDisplayListBlockSize);
}

bool cHcPrimitiveSetDescWii::isConsistent(char* reason, int reasonSize) const
{
    const uint32_t flags = mDataType;
    if (mVertexArray == nullptr)
        return refuse(reason, reasonSize, "Primitive set has no vertex array");
    if (mIndices < 2 || mIndices > kMaxStripVertices)
        return refuse(reason, reasonSize, "Primitive set strip of %u vertices (2 to %u are allowed)",
                      mIndices, kMaxStripVertices);
    if ((flags & HC_VERTEX_POSITION) == 0)
        return refuse(reason, reasonSize, "Primitive set format 0x%x has no position", flags);
    const uint32_t listSize = calcDisplayListSize(mIndices, flags);
    // The block must be exactly the size calcDisplayListSize gives, which also refuses a block
    // that failed to allocate.
    if (mDisplayListBlock == nullptr || mDisplayListBlockSize != listSize)
        return refuse(reason, reasonSize, "Primitive set display list of %u bytes where its strip needs %u",
                      mDisplayListBlock != nullptr ? mDisplayListBlockSize : 0, listSize);
    // Bytes the strip really uses, without padding. A negative mDisplayListFilled skips the check
    // against what the file supplied.
    const uint32_t listBytes = 3 + mIndices * hcCountHardwareFields(flags) * 2;
    if (mDisplayListFilled >= 0 && static_cast<uint32_t>(mDisplayListFilled) < listBytes)
        return refuse(reason, reasonSize,
                      "Primitive set display list: the file holds %d of the %u bytes its strip needs",
                      mDisplayListFilled, listBytes);
    // The count stored at bytes 1 and 2 must agree with the description, since walkTriangles reads
    // it from there.
    if (readBe16(mDisplayListBlock + 1) != mIndices)
        return refuse(reason, reasonSize, "Primitive set display list holds %u vertices, its description %u",
                      readBe16(mDisplayListBlock + 1), mIndices);

    const cHcVertexArrayWii& array = *mVertexArray;
    if (array.mArrayCount > cHcVertexArrayWii::kMaxArrays)
        return refuse(reason, reasonSize, "Vertex array has %u arrays; at most %d are allowed",
                      array.mArrayCount, cHcVertexArrayWii::kMaxArrays);
    const uint32_t fields = hcCountHardwareFields(flags);
    // One array per hardware field, plus one for the blend weights, which come after them.
    const uint32_t arrays = fields + ((flags & HC_VERTEX_BLEND_WEIGHTS) != 0 ? 1 : 0);
    if (array.mArrayCount != arrays)
        return refuse(reason, reasonSize, "Vertex array has %u arrays where format 0x%x needs %u",
                      array.mArrayCount, flags, arrays);
    const uint32_t rounded = array.calcRoundedSize();
    // The data block must be exactly the sum of the rounded arrays, so packing the arrays later
    // stays inside it.
    if (array.mDataBlock == nullptr || array.mDataBlockSize != rounded)
        return refuse(reason, reasonSize, "Vertex data block of %u bytes where its arrays need %u",
                      array.mDataBlock != nullptr ? array.mDataBlockSize : 0, rounded);
    if (array.mDataSize > rounded)
        return refuse(reason, reasonSize, "Vertex data of %u bytes is larger than its arrays rounded up (%u)",
                      array.mDataSize, rounded);
    if (array.mDataFilled >= 0 && static_cast<uint32_t>(array.mDataFilled) < array.mDataSize)
        return refuse(reason, reasonSize, "Vertex data: the file holds %d of its %u bytes (DataSize)",
                      array.mDataFilled, array.mDataSize);

    // Arrays lie in field order, one after the other, inside the data.
    uint32_t elementSizes[cHcVertexArrayWii::kMaxArrays] = {};
    uint32_t k = 0;
    for (const sHcVertexField& field : kHcVertexFields)
        if ((flags & field.mBit) != 0)
            elementSizes[k++] = elementSize(field, flags);
    // Offsets and sizes are widened to 64 bits, so a large offset plus size cannot wrap past the
    // data-size check.
    int64_t previousEnd = 0;
    for (uint32_t i = 0; i < arrays; ++i)
    {
        const int64_t offset = array.mArrayOffset[i];
        const int64_t size = array.mArraySize[i];
        if (offset < 0 || size < 0 || offset + size > array.mDataSize)
            return refuse(reason, reasonSize,
                          "Vertex array %u (offset %d, %d bytes) lies outside the %u bytes of data", i,
                          array.mArrayOffset[i], array.mArraySize[i], array.mDataSize);
        // Arrays must ascend without overlapping; compactArrays relies on this order.
        if (offset < previousEnd)
            return refuse(reason, reasonSize, "Vertex array %u overlaps or precedes the array before it", i);
        previousEnd = offset + size;
        // The blend weights' layout is the skinning's; it is not checked here.
        if (i < fields && size % elementSizes[i] != 0)
            return refuse(reason, reasonSize,
                          "Vertex array %u of %d bytes is not a whole number of %u-byte elements", i,
                          array.mArraySize[i], elementSizes[i]);
    }

    // Skinning reads one weight record per position: the weights must cover
    // every vertex of the position array.
    if ((flags & HC_VERTEX_BLEND_WEIGHTS) != 0 && (flags & HC_VERTEX_POSITION) != 0 && fields > 0)
    {
        // Worked: a 240-byte position array of 12-byte elements holds 20 vertices, which need 20
        // weight records.
        const uint64_t vertices = static_cast<uint64_t>(array.mArraySize[0]) / elementSizes[0];
        const uint64_t needed = vertices * kHcWeightRecordBytes;
        if (static_cast<uint64_t>(array.mArraySize[fields]) < needed)
            return refuse(reason, reasonSize, "Blend weights of %d bytes where %llu vertices need %llu",
                          array.mArraySize[fields], static_cast<unsigned long long>(vertices),
                          static_cast<unsigned long long>(needed));
    }

    // Every index of every display-list vertex must name an element inside its array, so later
    // reads stay within the data; 10 vertices of 3 fields mean 30 checks.
    for (uint32_t v = 0; v < mIndices; ++v)
    {
        const uint8_t* indices = mDisplayListBlock + 3 + 2 * fields * v;
        for (uint32_t f = 0; f < fields; ++f)
        {
            const uint32_t index = readBe16(indices + 2 * f);
            const uint32_t count = static_cast<uint32_t>(array.mArraySize[f]) / elementSizes[f];
            if (index >= count)
                return refuse(reason, reasonSize,
                              "Display list vertex %u indexes element %u of vertex array %u, which has %u", v,
                              index, f, count);
        }
    }
    return true;
}

cHcPrimitiveSetDescWii::cHcVertexArrayWii::~cHcVertexArrayWii()
{
    // The data block is freed only if no set took it over.
    freeBlock(gHcMem2Memory, mDataBlock, mDataBlockSize);
}

void cHcPrimitiveSetDescWii::cHcVertexArrayWii::acquireBlob(void*& data, int& size, bool, bool allocate)
{
    // Allocates only when asked and not yet allocated. The size comes from the arrays, so the
    // count and sizes must be set first.
    if (allocate && mDataBlock == nullptr)
    {
        const uint32_t rounded = calcRoundedSize();
        mDataBlock = static_cast<uint8_t*>(allocBlock(gHcMem2Memory, rounded));
        mDataBlockSize = mDataBlock != nullptr ? rounded : 0;
    }
    data = mDataBlock;
    // A DataSize beyond the arrays would overrun the buffer: only what fits
    // is read, and isConsistent refuses the array.
    size =
        mDataBlock != nullptr ? static_cast<int>(mDataSize < mDataBlockSize ? mDataSize : mDataBlockSize) : 0;
}

void cHcPrimitiveSetDescWii::cHcVertexArrayWii::setArrayCount(int count)
{
    // A negative count is stored as zero arrays.
    mArrayCount = count > 0 ? static_cast<uint32_t>(count) : 0;
}

void cHcPrimitiveSetDescWii::cHcVertexArrayWii::setArrayOffset(int index, int32_t offset)
{
    // An index outside 0 to kMaxArrays - 1 is ignored, and the getters return 0 for it.
    if (index >= 0 && index < kMaxArrays)
        mArrayOffset[index] = offset;
}

void cHcPrimitiveSetDescWii::cHcVertexArrayWii::setArraySize(int index, int32_t size)
{
    if (index >= 0 && index < kMaxArrays)
        mArraySize[index] = size;
}

int32_t cHcPrimitiveSetDescWii::cHcVertexArrayWii::getArrayOffset(int index) const
{
    return index >= 0 && index < kMaxArrays ? mArrayOffset[index] : 0;
}

int32_t cHcPrimitiveSetDescWii::cHcVertexArrayWii::getArraySize(int index) const
{
    return index >= 0 && index < kMaxArrays ? mArraySize[index] : 0;
}

uint32_t cHcPrimitiveSetDescWii::cHcVertexArrayWii::calcRoundedSize() const
{
    // Negative sizes count as empty and the count is capped at kMaxArrays: sizes 40 and 12 give 64
    // + 32 = 96 bytes.
    const uint32_t count = mArrayCount < kMaxArrays ? mArrayCount : kMaxArrays;
    uint64_t total = 0;
    for (uint32_t k = 0; k < count; ++k)
        total += roundUp32(mArraySize[k] > 0 ? static_cast<uint32_t>(mArraySize[k]) : 0);
    // Beyond what a heap can give: no block, and isConsistent refuses it.
    return total <= static_cast<uint64_t>(INT_MAX) ? static_cast<uint32_t>(total) : 0;
}

// ---------------------------------------------------------------------------
// Hardware tables
// ---------------------------------------------------------------------------

cHcPrimitiveSetData::~cHcPrimitiveSetData()
{
    freeTables();
}

unsigned int cHcPrimitiveSetData::calcVertFormatNumAtrbs(unsigned int flags)
{
    return hcCountHardwareFields(flags);
}

void cHcPrimitiveSetData::freeTables()
{
    // Each table holds one entry per attribute plus its terminator, the sizes createFromType
    // allocated; they are computed before mNumAttributes is cleared.
    const uint32_t entries = mNumAttributes + 1;
    cFxMemoryHeap* heap = gHcMainMemory;
    freeBlock(heap, mAttributeFormats, entries * sizeof(GXVtxAttrFmtList));
    freeBlock(heap, mIndexedDescriptors, entries * sizeof(GXVtxDescList));
    freeBlock(heap, mDirectDescriptors, entries * sizeof(GXVtxDescList));
    freeBlock(heap, mArrays, entries * sizeof(sHcVertexArrayEntry));
    mAttributeFormats = nullptr;
    mIndexedDescriptors = nullptr;
    mDirectDescriptors = nullptr;
    mArrays = nullptr;
    mNumAttributes = 0;
}

void cHcPrimitiveSetData::createFromType(unsigned int flags)
{
    // Rebuilding frees any earlier tables first.
    freeTables();
    const uint32_t count = calcVertFormatNumAtrbs(flags);
    const uint32_t entries = count + 1;
    cFxMemoryHeap* heap = gHcMainMemory;
    mAttributeFormats = static_cast<GXVtxAttrFmtList*>(allocBlock(heap, entries * sizeof(GXVtxAttrFmtList)));
    mIndexedDescriptors = static_cast<GXVtxDescList*>(allocBlock(heap, entries * sizeof(GXVtxDescList)));
    mDirectDescriptors = static_cast<GXVtxDescList*>(allocBlock(heap, entries * sizeof(GXVtxDescList)));
    mArrays = static_cast<sHcVertexArrayEntry*>(allocBlock(heap, entries * sizeof(sHcVertexArrayEntry)));
    mNumAttributes = count;
    // All four tables or none: on any failure every table is freed and mArrays is left null, which
    // the set constructor checks.
    if (mAttributeFormats == nullptr || mIndexedDescriptors == nullptr || mDirectDescriptors == nullptr ||
        mArrays == nullptr)
    {
        freeTables();
        return;
    }
    uint32_t i = 0;
    for (const sHcVertexField& field : kHcVertexFields)
    {
        if ((flags & field.mBit) == 0)
            continue;
        mAttributeFormats[i] = {field.mAttribute, field.mCount, field.mType, 0};
        // Model sets index their arrays with 16-bit indices, matching the display list; the direct
        // descriptors serve vertices sent field by field.
        mIndexedDescriptors[i] = {field.mAttribute, GX_INDEX16};
        mDirectDescriptors[i] = {field.mAttribute, GX_DIRECT};
        ++i;
    }
    // These terminators end the lists that matches and remember walk; the array table's zero end
    // comes from the zeroed block.
    mAttributeFormats[i].attr = GX_VA_NULL;
    mIndexedDescriptors[i].attr = GX_VA_NULL;
    mDirectDescriptors[i].attr = GX_VA_NULL;
}

// ---------------------------------------------------------------------------
// Building a set
// ---------------------------------------------------------------------------

namespace
{

// Moves every array so that it starts on 32 bytes, the arrays keeping their
// order; returns the new total. Arrays that move towards the start go first,
// from the first on, then those that move towards the end, from the last on,
// so that no array is overwritten before it has moved.
uint32_t compactArrays(uint8_t* block, int32_t* offsets, const int32_t* sizes, uint32_t count)
{
    uint32_t target[cHcPrimitiveSetDescWii::cHcVertexArrayWii::kMaxArrays] = {};
    uint32_t total = 0;
    // Worked: arrays of 40 and 20 bytes at offsets 8 and 100 get targets 0 and 64, a total of 96,
    // and both move towards the start.
    for (uint32_t k = 0; k < count; ++k)
    {
        target[k] = total;
        total += roundUp32(static_cast<uint32_t>(sizes[k]));
    }
    for (uint32_t k = 0; k < count; ++k)
        if (target[k] < static_cast<uint32_t>(offsets[k]))
            std::memmove(block + target[k], block + offsets[k], static_cast<size_t>(sizes[k]));
    for (uint32_t k = count; k-- > 0;)
        if (target[k] > static_cast<uint32_t>(offsets[k]))
            std::memmove(block + target[k], block + offsets[k], static_cast<size_t>(sizes[k]));
    for (uint32_t k = 0; k < count; ++k)
        offsets[k] = static_cast<int32_t>(target[k]);
    return total;
}

} // namespace

cHcPrimitiveSet::cHcPrimitiveSet(cHcPrimitiveSetDesc& base) : mNumPrimitives(base.mNumPrimitives)
{
    // Only a console description holds the blocks and layout used below. Any other kind, or an
    // inconsistent one, leaves the set empty and prints an error.
    auto* desc = dynamic_cast<cHcPrimitiveSetDescWii*>(&base);
    char reason[192];
    if (desc == nullptr)
    {
        cDebugStream::outputError("Primitive set description is not of the console's kind");
        return;
    }
    if (!desc->isConsistent(reason, sizeof reason))
    {
        cDebugStream::outputError("%s", reason);
        return;
    }
    const uint32_t flags = desc->mDataType;
    mData.createFromType(flags);
    // Without tables, the description keeps its blocks, and they are freed with it.
    if (mData.mArrays == nullptr)
        return;

    cHcPrimitiveSetDescWii::cHcVertexArrayWii& array = *desc->mVertexArray;
    uint8_t* block = array.mDataBlock;
    mData.mVertexData = block;
    mData.mDisplayList = desc->mDisplayListBlock;
    mData.mDisplayListSize = desc->mDisplayListBlockSize;
    // The set takes both blocks over; clearing them in the description keeps its destructor from
    // freeing them a second time.
    array.mDataBlock = nullptr;
    array.mDataBlockSize = 0;
    desc->mDisplayListBlock = nullptr;
    desc->mDisplayListBlockSize = 0;

    // After packing, the vertex size equals the rounded size the block was allocated with, the
    // size the destructor frees it with.
    mData.mVertexDataSize = compactArrays(block, array.mArrayOffset, array.mArraySize, array.mArrayCount);
    // The data cache is written back, so the graphics processor reads the packed data from memory.
    DCFlushRange(block, mData.mVertexDataSize);

    uint32_t k = 0;
    uint32_t entry = 0;
    const bool skinned = isSkinnedFormat(flags);
    auto addArray = [&](uint32_t attribute, uint32_t stride)
    {
        // Each entry records the array's offset within the vertex block, its stride and its size;
        // walkTriangles bounds its reads by that size.
        mData.mArrays[entry++] = {attribute, static_cast<uint32_t>(array.mArrayOffset[k]), stride,
                                  static_cast<uint32_t>(array.mArraySize[k])};
        ++k;
    };
    for (const sHcVertexField& field : kHcVertexFields)
        if ((flags & field.mBit) != 0)
            addArray(field.mAttribute, skinned && field.mUsage <= HC_USAGE_NORMAL ? 24 : field.mBytes);
    // After the hardware fields, k indexes the blend weights' array, which gets a pointer but no
    // table entry.
    if ((flags & HC_VERTEX_BLEND_WEIGHTS) != 0)
        mData.mWeights = block + array.mArrayOffset[k];

    DCFlushRange(block, array.mDataSize);
    // The display list is flushed too, since the hardware reads it from memory.
    DCFlushRange(mData.mDisplayList, mData.mDisplayListSize);
}

cHcPrimitiveSet::~cHcPrimitiveSet()
{
    // Both blocks are freed with the sizes recorded when they were taken over; an empty set has
    // null blocks, which freeBlock skips.
    freeBlock(gHcMem2Memory, mData.mVertexData, mData.mVertexDataSize);
    freeBlock(gHcMem2Memory, mData.mDisplayList, mData.mDisplayListSize);
    mData.mVertexData = nullptr;
    mData.mDisplayList = nullptr;
}

// ---------------------------------------------------------------------------
// The triangle walk
// ---------------------------------------------------------------------------

cFxVector4 cHcFaceNormal::get() const
{
    // A face built with a ready normal returns it; otherwise the normal comes from the three
    // vertices.
    if (mVertices == nullptr)
        return mNormal;
    // Swapping the edges gives every triangle of a strip the same winding.
    const cFxVector4 a = (mTurned ? mVertices[1] : mVertices[2]) - mVertices[0];
    const cFxVector4 b = (mTurned ? mVertices[2] : mVertices[1]) - mVertices[0];
    // The cross product of two edges from vertex 0 is scaled to unit length, and w is cleared so
    // the result is a direction.
    cFxVector4 normal = a.cross3NoSetW(b);
    const float lengthSquared = normal.magnitude3Squared();
    // Parallel edges have no normal; the zero vector stands for it.
    normal = lengthSquared > kZeroLengthSquared ? normal * (1.0f / std::sqrt(lengthSquared))
                                                : cFxVector4(0.0f, 0.0f, 0.0f, 0.0f);
    normal.w = 0.0f;
    return normal;
}

bool cHcPrimitiveSetData::walkTriangles(iHcTriangleVisitor& visitor, bool wantTexCoords) const
{
    // Nothing to walk counts as a finished walk: true means the visitor did not stop it.
    if (mArrays == nullptr || mVertexData == nullptr || mDisplayList == nullptr || mDisplayListSize < 3)
        return true;
    const sHcVertexArrayEntry* position = nullptr;
    const sHcVertexArrayEntry* texture = nullptr;
    uint32_t positionField = 0;
    uint32_t textureField = 0;
    uint32_t fields = 0;
    // The fields are the table's arrays up to the zero entry; each display-list vertex holds one
    // 16-bit index per field, in this order.
    for (; fields < mNumAttributes && mArrays[fields].mAttribute != 0; ++fields)
    {
        if (mArrays[fields].mAttribute == GX_VA_POS)
        {
            position = &mArrays[fields];
            positionField = fields;
        }
        else if (mArrays[fields].mAttribute == GX_VA_TEX0)
        {
            texture = &mArrays[fields];
            textureField = fields;
        }
    }
    if (position == nullptr)
        return true;
    // Texture coordinates come only from set 0, and only when asked for.
    const bool gatherTexCoords = wantTexCoords && texture != nullptr;
    uint32_t count = readBe16(mDisplayList + 1);
    // A list shorter than its count holds only the vertices that fit.
    const uint32_t fit = (mDisplayListSize - 3) / (2 * fields);
    if (count > fit)
        count = fit;

    cFxVector4 vertices[3];
    cFxVector2 texCoords[3] = {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
    uint32_t positionIndices[3] = {};
    // False for an index outside its array, which ends the walk.
    auto load = [&](uint32_t vertex, int slot)
    {
        const uint8_t* indices = mDisplayList + 3 + 2 * fields * vertex;
        const uint32_t index = readBe16(indices + 2 * positionField);
        // The index is checked in 64 bits against the array's recorded size: the 12 bytes of a
        // position must lie inside it, and texture coordinates need 8.
        if (uint64_t{index} * position->mStride + 12 > position->mSize)
            return false;
        const uint8_t* p = getArrayData(*position) + index * position->mStride;
        vertices[slot].setXYZW(readBeFloat(p), readBeFloat(p + 4), readBeFloat(p + 8), 1.0f);
        positionIndices[slot] = index;
        if (gatherTexCoords)
        {
            const uint32_t t = readBe16(indices + 2 * textureField);
            if (uint64_t{t} * texture->mStride + 8 > texture->mSize)
                return false;
            const uint8_t* q = getArrayData(*texture) + t * texture->mStride;
            texCoords[slot].setXY(readBeFloat(q), readBeFloat(q + 4));
        }
        return true;
    };
    // Fewer than three vertices make no triangle.
    if (count < 3 || !load(0, 0) || !load(1, 1))
        return true;

    bool done = false;
    for (uint32_t j = 2; j < count; ++j)
    {
        // Vertex j goes to slot j % 3, overwriting the oldest, so the slots always hold the
        // strip's last three vertices.
        if (!load(j, static_cast<int>(j % 3)))
            return true;
        // A triangle that repeats a position index has no area and is skipped, but it still counts
        // towards the odd and even winding.
        if (positionIndices[0] == positionIndices[1] || positionIndices[1] == positionIndices[2] ||
            positionIndices[0] == positionIndices[2])
            continue;
        // Odd triangles of a strip turn the other way.
        const cHcFaceNormal face(vertices, ((j - 2) & 1) != 0);
        // The walk ends only when the visitor returns true and sets done, and then reports false;
        // any other result moves on to the next triangle.
        if (visitor.visitFace(vertices, gatherTexCoords ? texCoords : nullptr, face, done) && done)
            return false;
    }
    // A walk that reaches the end reports true.
    return true;
}
