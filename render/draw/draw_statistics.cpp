/*
 * Draws a primitive set's first primitive in one flat debug colour for the draw statistics
 * singleton, and frees that singleton's address-keyed records. drawStripPrimitiveSet picks a key
 * from the colouring mode: the set, the current node or the current material. keyColour turns that
 * key into a colour. The method then sets up the vertex pipeline for direct positions and colours
 * and walks the set's big-endian display list, fetching each vertex position from the set's vertex
 * data. getIt builds the instance on first use, with every table on the main heap.
 */
#include "render/draw/draw_statistics.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "foundation/memory/memory_config.h"
#include "platform/gx/gx.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/primitive_set.h"

namespace
{

// Model blocks stay big-endian, as the graphics processor reads them.
uint16_t readU16(const uint8_t* p)
{
    // Most significant byte first: bytes 0x01 0x02 give 258.
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

float readFloat(const uint8_t* p)
{
    // The first byte is the highest of the 32-bit pattern; memcpy reinterprets that pattern as a
    // float without aliasing the integer.
    const uint32_t bits = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t step(uint32_t x)
{
    // One linear congruential step, modulo 2^32 through unsigned wraparound; keyColour chains
    // three of them.
    return x * 214013u + 2531011u;
}

uint8_t channel(uint32_t s)
{
    // Takes bits 16 to 30 and reduces them modulo 255, so a channel runs from 0 to 254; for s =
    // 2531011 those bits give 38.
    return static_cast<uint8_t>(((s >> 16) & 0x7FFFu) % 255u);
}

uint32_t keyOf(const void* p)
{
    // The low 32 bits: the key only has to tell objects apart.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Records of one kind, each with its node, back to the table's heap.
template <class tRecord> void freeRecords(cHcDrawStatistics::tRecordTable<tRecord>& table)
{
    cFxMemoryHeap* heap = table.getNodeHeap();
    while (tRecord** item = table.getFirst())
    {
        // The record pointer is read out before remove, since item points into the node that
        // remove gives up; the loop ends once getFirst finds the table empty.
        tRecord* record = *item;
        table.remove(table.nodeOf(*item));
        record->~tRecord();
        heap->free(record, static_cast<int>(sizeof(tRecord)));
    }
}

} // namespace

int pointerHashFunction(const void* const& key)
{
    // Heap blocks are 16-byte aligned: the four low bits of most addresses
    // are zero and would leave fifteen of sixteen buckets empty.
    return static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 4));
}

cHcDrawStatistics::cHcDrawStatistics()
{
    // Runs before gHcMainMemory is read, as the instance is built by whichever getIt call comes
    // first.
    hcBaseEnsureMemoryInitialised();
    cFxMemoryHeap* main = gHcMainMemory;
    mPrimitiveSets.setNodeHeap(main);
    mGeometryNodes.setNodeHeap(main);
    mMaterials.setNodeHeap(main);
    mTextures.setNodeHeap(main);
    std::fill(std::begin(mCounters), std::end(mCounters), 0u);
}

cHcDrawStatistics& cHcDrawStatistics::getIt()
{
    static cHcDrawStatistics instance;
    return instance;
}

void cHcDrawStatistics::freePrimitiveSets()
{
    freeRecords(mPrimitiveSets);
    freeRecords(mGeometryNodes);
    freeRecords(mTextures);
}

cHcColour cHcDrawStatistics::keyColour(uint32_t key)
{
    // Key 0 gives s1 = 2531011 and hence green 38; red and blue come from the next two steps, so
    // the same key always yields the same colour.
    const uint32_t s1 = step(key);
    const uint32_t s2 = step(s1);
    const uint32_t s3 = step(s2);
    return cHcColour(channel(s2), channel(s1), channel(s3), 255.0f);
}

void cHcDrawStatistics::drawStripPrimitiveSet(const cHcPrimitiveSet* set)
{
    ++mStripsDrawn;
    uint32_t key = 0;
    // DISPLAY_NORMAL, DISPLAY_ROOMS and any other mode leave the key at 0, so every set shares
    // keyColour(0).
    switch (mColouringMode)
    {
    case DISPLAY_STRIPS:
        key = keyOf(set);
        break;
    case DISPLAY_NODES:
        key = keyOf(mCurrentNode);
        break;
    case DISPLAY_MATERIALS:
        key = keyOf(cHcDrawInterface::mSingleInstance.mCurrentMaterial);
        break;
    default:
        break;
    }
    const cHcColour c = keyColour(key);
    const auto r = static_cast<uint8_t>(c.mR), g = static_cast<uint8_t>(c.mG), b = static_cast<uint8_t>(c.mB);

    // The pipeline state is set before the checks below, so it changes even when the set turns out
    // to have nothing to draw.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);

    if (set == nullptr)
        return;
    const cHcPrimitiveSetData& data = set->mData;
    if (data.mArrays == nullptr || data.mDisplayList == nullptr || data.mDisplayListSize < 3 ||
        data.mVertexData == nullptr)
        return;
    const sHcVertexArrayEntry* positions = nullptr;
    uint32_t arrayCount = 0;
    // The attribute table ends at an entry whose attribute is 0; arrayCount counts every entry,
    // and positions keeps the first position array.
    for (const sHcVertexArrayEntry* a = data.mArrays; a->mAttribute != 0; ++a, ++arrayCount)
        if (a->mAttribute == GX_VA_POS && positions == nullptr)
            positions = a;
    if (positions == nullptr || arrayCount == 0)
        return;
    // Positions interleaved with normals: one index steps over both.
    const bool interleaved = data.mArrays[0].mAttribute == GX_VA_POS && arrayCount > 1 &&
                             data.mArrays[1].mAttribute == GX_VA_NRM;
    const uint32_t positionStride = interleaved ? 24u : 12u;

    const uint8_t* list = data.mDisplayList;
    // Each vertex in the list carries one 16-bit index per array; with two arrays a vertex takes 4
    // bytes, so a 43-byte list holds at most (43 - 3) / 4 = 10 vertices after its 3-byte header,
    // whatever its count field says.
    const uint32_t vertexBytes = arrayCount * 2;
    // No more vertices than the list holds: its count is outside data.
    const uint32_t count =
        std::min<uint32_t>(readU16(list + 1), (data.mDisplayListSize - 3) / vertexBytes);
    // The low three bits of the command byte name the vertex format.
    GXBegin(static_cast<GXPrimitive>(list[0] & 0xF8), GX_VTXFMT0, static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        // The first index of each vertex is taken as the position index; with the interleaved
        // stride of 24, index 5 at array offset 0 lands at byte 120.
        const uint32_t offset = positions->mOffset + readU16(list + 3 + i * vertexBytes) * positionStride;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        // A position that would run past the vertex data is sent as the origin, so the number of
        // vertices sent still matches the count given to GXBegin.
        if (offset + 12 <= data.mVertexDataSize)
        {
            x = readFloat(data.mVertexData + offset);
            y = readFloat(data.mVertexData + offset + 4);
            z = readFloat(data.mVertexData + offset + 8);
        }
        GXPosition3f32(x, y, z);
        GXColor4u8(r, g, b, 255);
    }
    GXEnd();
}
