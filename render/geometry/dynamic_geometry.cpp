/*
 * Supplies per-frame scratch memory and sent-state caching to the draw interface, and storage for
 * dynamic primitive sets. getDynamicGeometryBuffer hands out consecutive blocks of the current
 * buffer, each rounded to 32 bytes, and can track current and peak use. setArrays points the
 * hardware at a set's arrays and has sSentVertexState remember them, so that matches can later
 * tell whether a set's formats, descriptors and arrays are already in place; it then computes
 * reflection coordinates. A dynamic set owns two host-memory vertex buffers, which
 * unlockVertexBuffer publishes as its vertex data, and its primitive count follows its vertex
 * count by primitive type.
 */
#include "render/geometry/dynamic_geometry.h"

#include <cstdlib>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/primitive_set.h"
#include "render/geometry/vertex_type.h"

namespace
{

// Alignment of each dynamic set's vertex buffers.
constexpr int kBufferAlignment = 32;

} // namespace

// ---------------------------------------------------------------------------
// The dynamic geometry buffer
// ---------------------------------------------------------------------------

void* cHcDrawInterfaceWii::getDynamicGeometryBuffer(int size)
{
    // Always at least one 32-byte line beyond the request: restoring the
    // write-gather pipe after streaming into the block pads it to 32 bytes.
    const uint32_t rounded = static_cast<uint32_t>(size) + 32u - static_cast<uint32_t>(size) % 32u;
    // Worked: size 40 rounds to 64 and size 64 to 96, since a multiple of 32 still gains a full
    // line; every block's size is thus a multiple of 32.
    const uint32_t sizeUsed = mDynamicWriteOffset;
    const uint32_t sizeRequired = rounded;
    // The assertion reports the overflow, and the test after it stops the program even where the
    // assertion returns, so a block never reaches past the end of its buffer.
    FxAssertMsgAs(mDynamicBuffers != nullptr && sizeUsed + sizeRequired < static_cast<uint32_t>(mDynamicBufferSize),
                  "(sizeUsed + sizeRequired < mDynamicBufferSize)",
                  "Dynamic geometry buffer needs to be bigger, you've used it all up.");
    if (mDynamicBuffers == nullptr || sizeUsed + sizeRequired >= static_cast<uint32_t>(mDynamicBufferSize))
        std::abort(); // an assertion hook let the stop return
    // The buffers lie back to back, mDynamicBufferSize bytes each, and mDynamicBufferIndex picks
    // the current one: index 1 with a size of 65536 and an offset of 64 gives byte 65600.
    uint8_t* block = mDynamicBuffers + static_cast<size_t>(mDynamicBufferIndex) * mDynamicBufferSize + sizeUsed;
    mDynamicWriteOffset += rounded;
    // With tracking on, each buffer keeps its current use and the highest use seen, so the peak
    // shows how large the buffer must be.
    if (mDynamicUsageTracking)
    {
        uint32_t& current = mDynamicCurrentUse[mDynamicBufferIndex];
        current += rounded;
        if (current > mDynamicPeakUse[mDynamicBufferIndex])
            mDynamicPeakUse[mDynamicBufferIndex] = current;
    }
    return block;
}

// The array table ends at an entry without an attribute.
bool cHcDrawInterfaceWii::sSentVertexState::matches(const cHcPrimitiveSetData& data) const
{
    // A state never recorded, or one whose stamp differs from the host's current stamp, is stale:
    // the set must be sent again.
    if (!mValid || mStamp != GXHostVertexStateStamp())
        return false;
    int n = 0;
    // Each attribute format must equal the recorded entry at the same position, and both lists
    // must have the same length; a longer list fails once n reaches mFormatCount.
    for (const GXVtxAttrFmtList* f = data.mAttributeFormats; f != nullptr && f->attr != GX_VA_NULL; ++f, ++n)
    {
        const sFormat& kept = mFormats[n];
        if (n == mFormatCount || kept.mAttr != static_cast<uint32_t>(f->attr) ||
            kept.mCount != static_cast<uint32_t>(f->cnt) || kept.mType != static_cast<uint32_t>(f->compType) ||
            kept.mFrac != f->frac)
            return false;
    }
    // A missing list sends nothing, as an empty one does.
    if (n != mFormatCount)
        return false;
    n = 0;
    // The indexed descriptors are compared the same way, by attribute and index type.
    for (const GXVtxDescList* d = data.mIndexedDescriptors; d != nullptr && d->attr != GX_VA_NULL; ++d, ++n)
    {
        if (n == mDescriptorCount || mDescriptors[n].mAttr != static_cast<uint32_t>(d->attr) ||
            mDescriptors[n].mType != static_cast<uint32_t>(d->type))
            return false;
    }
    if (n != mDescriptorCount)
        return false;
    n = 0;
    // Arrays also compare their base address and stride, so a set with the same formats but other
    // vertex data does not count as sent.
    for (const sHcVertexArrayEntry* a = data.mArrays; a != nullptr && a->mAttribute != 0; ++a, ++n)
    {
        if (n == mArrayCount || mArrays[n].mAttr != a->mAttribute || mArrays[n].mBase != data.getArrayData(*a) ||
            mArrays[n].mStride != static_cast<uint8_t>(a->mStride))
            return false;
    }
    return n == mArrayCount;
}

void cHcDrawInterfaceWii::sSentVertexState::remember(const cHcPrimitiveSetData& data)
{
    // The state stays invalid until all three lists are recorded. A list longer than kMaxEntries
    // leaves it invalid, so matches fails and such a set is sent every time.
    mValid = false;
    int n = 0;
    for (const GXVtxAttrFmtList* f = data.mAttributeFormats; f != nullptr && f->attr != GX_VA_NULL; ++f, ++n)
    {
        if (n == kMaxEntries)
            return;
        mFormats[n] = {static_cast<uint32_t>(f->attr), static_cast<uint32_t>(f->cnt),
                       static_cast<uint32_t>(f->compType), f->frac};
    }
    mFormatCount = n;
    n = 0;
    for (const GXVtxDescList* d = data.mIndexedDescriptors; d != nullptr && d->attr != GX_VA_NULL; ++d, ++n)
    {
        if (n == kMaxEntries)
            return;
        mDescriptors[n] = {static_cast<uint32_t>(d->attr), static_cast<uint32_t>(d->type)};
    }
    mDescriptorCount = n;
    n = 0;
    for (const sHcVertexArrayEntry* a = data.mArrays; a != nullptr && a->mAttribute != 0; ++a, ++n)
    {
        if (n == kMaxEntries)
            return;
        mArrays[n] = {a->mAttribute, data.getArrayData(*a), static_cast<uint8_t>(a->mStride)};
    }
    mArrayCount = n;
    // The stamp is read after the lists, once the arrays have been sent, so matches compares
    // against the host state as those arrays left it.
    mStamp = GXHostVertexStateStamp();
    mValid = true;
}

void cHcDrawInterfaceWii::setArrays(const cHcPrimitiveSet& set, bool send)
{
    const cHcPrimitiveSetData& data = set.mData;
    const float* positions = nullptr;
    const float* normals = nullptr;
    unsigned int normalEntry = 0;
    unsigned int texCoordEntries[4] = {};
    unsigned int entries = 0;
    // Walks the array table up to its zero-attribute end. It notes the position and normal bases
    // and the table entry of the normal and of each of texture coordinates 0 to 3; with send it
    // also points the hardware at each array.
    for (const sHcVertexArrayEntry* array = data.mArrays; array != nullptr && array->mAttribute != 0;
         ++array, ++entries)
    {
        const uint8_t* base = data.getArrayData(*array);
        if (array->mAttribute == GX_VA_POS)
            positions = reinterpret_cast<const float*>(base);
        else if (array->mAttribute == GX_VA_NRM)
        {
            normals = reinterpret_cast<const float*>(base);
            normalEntry = entries;
        }
        else if (array->mAttribute >= GX_VA_TEX0 && array->mAttribute < GX_VA_TEX0 + 4u)
            texCoordEntries[array->mAttribute - GX_VA_TEX0] = entries;
        if (send)
            GXSetArray(static_cast<GXAttr>(array->mAttribute), base, static_cast<uint8_t>(array->mStride));
    }
    // Before the reflection coordinates, whose own arrays move the stamp on:
    // the next set then sends its arrays again.
    if (send)
        mSentVertexState.remember(data);
    // A set with no arrays has nothing to reflect.
    if (entries == 0)
        return;
    // Positions interleaved with normals share one array of 24-byte elements.
    if (data.mArrays[0].mStride == 24)
        setReflectionTextureCoords(set, entries, positions);
    else
        setReflectionTextureCoords(set, entries, normalEntry, texCoordEntries, positions, normals);
}

// ---------------------------------------------------------------------------
// Dynamic primitive sets
// ---------------------------------------------------------------------------

cHcPrimitiveSetDynamicData::~cHcPrimitiveSetDynamicData()
{
    // Both buffers were allocated with capacity times stride bytes, the size freed here; after a
    // failed allocation the capacity is zero and the buffers are null.
    const int bytes = static_cast<int>(mCapacity * mStride);
    for (uint8_t*& buffer : mBuffers)
    {
        if (buffer != nullptr)
            gHcMainMemory->freeAligned(buffer, bytes);
        buffer = nullptr;
    }
    if (mData != nullptr)
        mData->mVertexData = nullptr;
}

cHcPrimitiveSetDynamic::cHcPrimitiveSetDynamic(unsigned int capacity, unsigned int flags, cHcVertexType& type)
{
    cHcPrimitiveSetDynamicData& dynamic = mDynamicData;
    dynamic.mData = &mData;
    dynamic.mStride = type.calcSingleVertexSize();
    // The size is formed in 64 bits: 100000 vertices of 32 bytes give 3200000 bytes. Only a
    // product from 1 to INT32_MAX, the heap's int size range, is allocated.
    const uint64_t bytes = static_cast<uint64_t>(capacity) * dynamic.mStride;
    if (bytes > 0 && bytes <= static_cast<uint64_t>(INT32_MAX))
    {
        for (uint8_t*& buffer : dynamic.mBuffers)
            buffer = static_cast<uint8_t*>(gHcMainMemory->allocAligned(static_cast<int>(bytes), kBufferAlignment));
    }
    // A set needs both buffers. If either failed, the other is returned and the capacity drops to
    // zero, so accessVertexDirect has no valid index.
    if (dynamic.mBuffers[0] == nullptr || dynamic.mBuffers[1] == nullptr)
    {
        for (uint8_t*& buffer : dynamic.mBuffers)
        {
            if (buffer != nullptr)
                gHcMainMemory->freeAligned(buffer, static_cast<int>(bytes));
            buffer = nullptr;
        }
        capacity = 0;
    }
    dynamic.mCapacity = capacity;
    // Only a console vertex type carries hardware format flags; any other type has its tables
    // built from flags 0.
    const auto* wii = dynamic_cast<const cHcVertexTypeWii*>(&type);
    mData.createFromType(wii != nullptr ? wii->mFormatFlags : 0u);
    mCapacity = capacity;
    mFlags = flags;
}

void cHcPrimitiveSetDynamic::unlockVertexBuffer()
{
    // Draws read mVertexData, so it is pointed at the buffer just written; call this after writing
    // the vertices and before drawing.
    mDynamicData.mDrawBuffer = mDynamicData.mWriteBuffer;
    mData.mVertexData = mDynamicData.mBuffers[mDynamicData.mDrawBuffer];
}

void cHcPrimitiveSetDynamic::setNumVertices(unsigned int n)
{
    mNumVertices = n;
    // For example, a triangle list of 9 vertices gets 3 primitives, unless kKeepPrimitiveCount
    // keeps a count set by hand.
    if ((mFlags & kKeepPrimitiveCount) == 0)
        updateNumPrimitives(n);
}

void cHcPrimitiveSetDynamic::updateNumPrimitives(unsigned int n)
{
    switch (mPrimitiveType)
    {
    case GX_QUADS:
        // Leftover vertices make no primitive: 10 quad vertices give 2.
        mNumPrimitives = n / 4;
        break;
    case GX_TRIANGLES:
        mNumPrimitives = n / 3;
        break;
    // A strip or fan of n vertices makes n - 2 triangles: 5 vertices give 3, and fewer than 3 give
    // none.
    case GX_TRIANGLESTRIP:
    case GX_TRIANGLEFAN:
        mNumPrimitives = n > 2 ? n - 2 : 0;
        break;
    case GX_LINES:
        mNumPrimitives = n / 2;
        break;
    case GX_LINESTRIP:
        mNumPrimitives = n > 1 ? n - 1 : 0;
        break;
    case GX_POINTS:
        mNumPrimitives = n;
        break;
    // Any other type keeps its previous count.
    default:
        break;
    }
}
