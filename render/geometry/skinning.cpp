// Skinned primitive sets: each vertex blended from up to eight matrices by
// its weights, on the main processor, into a block of the dynamic geometry
// buffer that the set's display list draws from.
//
// Vertices and weights come into the locked cache in batches of 96, two
// slots taking turns; the results leave through the write-gather pipe, here
// a cursor into the block. Inputs and outputs are big-endian floats: the
// graphics processor reads the block as the position (and normal) array.
// Main thread only.
#include <algorithm>

#include "foundation/debug/debug_stream.h"
#include "platform/gx/gx.h"
#include "platform/os/cache.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/aa_cache.h"
#include "render/geometry/big_endian_floats.h"
#include "render/geometry/primitive_set.h"

namespace
{

// Locked-cache offsets of the two batch slots of vertices and of weights.
constexpr uint32_t kVertexSlot0 = 0x0000;
// Weight slots start after two vertex slots of the interleaved kind: 2 × 96 × 24 = 4608 bytes. The
// plain kind's slots, at 12 bytes a vertex, use only the first half of that span.
constexpr uint32_t kWeightSlot0 = 0x1200;
// One weight slot holds a batch's weightArray records; slot 1 starts this many bytes after slot 0.
constexpr uint32_t kWeightSlotBytes = cHcDrawInterfaceWii::kSkinBatch * sizeof(cHcDrawInterfaceWii::weightArray);

// Stores a big-endian float at the pipe cursor and moves the cursor on by 4 bytes.
void pipeFloat(uint8_t*& cursor, float value)
{
    hcStoreBigEndianFloat(cursor, value);
    cursor += 4;
}

// One vertex blended from N matrices; a weight of exactly 0 skips its
// matrix. The normal (w 0) takes no translation and is not renormalised.
template <unsigned int N, bool tInterleaved>
void skinBatch(const float* vertices, const cHcDrawInterfaceWii::weightArray* weights, const cFxMatrix4x4* matrices,
               unsigned int count, uint8_t*& cursor)
{
    // Input records are 3 floats (position) or 6 (position then normal), and the output has the
    // same layout, blended.
    constexpr unsigned int kFloats = tInterleaved ? 6 : 3;
    for (unsigned int v = 0; v < count; ++v)
    {
        const float* in = vertices + v * kFloats;
        const float p[3] = {hcLoadBigEndianFloat(in), hcLoadBigEndianFloat(in + 1), hcLoadBigEndianFloat(in + 2)};
        float n[3] = {};
        if constexpr (tInterleaved)
            for (int i = 0; i < 3; ++i)
                n[i] = hcLoadBigEndianFloat(in + 3 + i);
        float position[3] = {};
        float normal[3] = {};
        for (unsigned int k = 0; k < N; ++k)
        {
            // The k-th weight of vertex v goes with matrix k; all N weights are read for every
            // vertex.
            const float w = hcLoadBigEndianFloat(&weights[v].mWeights[k]);
            if (w == 0.0f)
                continue;
            const float* m = matrices[k].m;
            for (int j = 0; j < 3; ++j)
            {
                // Row-vector convention: component j is p dotted with column j plus the
                // translation in element 12 + j. Weights are summed as given, so weights that do
                // not add up to 1 scale the result.
                position[j] += w * (p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j]);
                if constexpr (tInterleaved)
                    normal[j] += w * (n[0] * m[j] + n[1] * m[4 + j] + n[2] * m[8 + j]);
            }
        }
        for (float value : position)
            pipeFloat(cursor, value);
        if constexpr (tInterleaved)
            for (float value : normal)
                pipeFloat(cursor, value);
    }
}

template <bool tInterleaved>
void skinByCount(unsigned int matrixCount, const float* vertices, const cHcDrawInterfaceWii::weightArray* weights,
                 const cFxMatrix4x4* matrices, unsigned int count, uint8_t*& cursor)
{
    // Dispatches on the matrix count to a skinBatch instance built for that count, so the inner
    // loop has a fixed length. Counts outside 1 to 8 stop with a message and skin nothing.
    switch (matrixCount)
    {
    case 1: return skinBatch<1, tInterleaved>(vertices, weights, matrices, count, cursor);
    case 2: return skinBatch<2, tInterleaved>(vertices, weights, matrices, count, cursor);
    case 3: return skinBatch<3, tInterleaved>(vertices, weights, matrices, count, cursor);
    case 4: return skinBatch<4, tInterleaved>(vertices, weights, matrices, count, cursor);
    case 5: return skinBatch<5, tInterleaved>(vertices, weights, matrices, count, cursor);
    case 6: return skinBatch<6, tInterleaved>(vertices, weights, matrices, count, cursor);
    case 7: return skinBatch<7, tInterleaved>(vertices, weights, matrices, count, cursor);
    case 8: return skinBatch<8, tInterleaved>(vertices, weights, matrices, count, cursor);
    default:
        cDebugStream::stopMsg("Unsupported number of floats %d", static_cast<int>(matrixCount));
    }
}

void* lockedCache(uint32_t offset)
{
    // Host address of a locked-cache offset, the address both the loads and the skinning use.
    return LCHostAddress(LC_BASE_ADDRESS + offset);
}

} // namespace

void cHcDrawInterfaceWii::skinVertexArrays(const float* vertices, const weightArray* weights,
                                           const cFxMatrix4x4* matrices, const unsigned int& count)
{
    // mBlendTransformCount sets how many matrices each vertex uses. The cursor passed is the
    // member, advanced in place, so the write-gather pipe must already be redirected to the block.
    skinByCount<false>(mBlendTransformCount, vertices, weights, matrices, count, mPipeCursor);
}

void cHcDrawInterfaceWii::skinInterleavedVertexArrays(const float* vertices, const weightArray* weights,
                                                      const cFxMatrix4x4* matrices, const unsigned int& count)
{
    skinByCount<true>(mBlendTransformCount, vertices, weights, matrices, count, mPipeCursor);
}

namespace
{

// The batched walk shared by both kinds: the next batch loads into the other
// slot while the current one is skinned.
template <class tSkin>
void skinWithCaching(const float* vertices, const cHcDrawInterfaceWii::weightArray* weights, unsigned int count,
                     uint32_t vertexBytes, tSkin&& skin)
{
    // With kSkinBatch at 96, a slot holds 1152 bytes of 12-byte vertices or 2304 bytes of 24-byte
    // ones.
    const uint32_t vertexSlotBytes = cHcDrawInterfaceWii::kSkinBatch * vertexBytes;
    // Queues two transfers into the given slot: the vertices and the weights of vertices first to
    // first + n.
    auto load = [&](int slot, unsigned int first, unsigned int n)
    {
        LCLoadData(lockedCache(kVertexSlot0 + slot * vertexSlotBytes),
                   reinterpret_cast<const uint8_t*>(vertices) + static_cast<size_t>(first) * vertexBytes,
                   n * vertexBytes);
        LCLoadData(lockedCache(kWeightSlot0 + slot * kWeightSlotBytes), weights + first,
                   n * sizeof(cHcDrawInterfaceWii::weightArray));
    };
    auto skinSlot = [&](int slot, unsigned int n)
    {
        skin(static_cast<const float*>(lockedCache(kVertexSlot0 + slot * vertexSlotBytes)),
             static_cast<const cHcDrawInterfaceWii::weightArray*>(lockedCache(kWeightSlot0 + slot * kWeightSlotBytes)),
             static_cast<const cFxMatrix4x4*>(LCHostAddress(cHcDrawInterfaceWii::kLockedBlendingMatrices)), n);
    };
    // Trace for 200 vertices: slot 0 gets vertices 0–95. The loop loads 96–191 into slot 1 while
    // skinning slot 0, then loads 192–199 into slot 0 while skinning slot 1. After the loop the
    // last 8 are skinned from slot 0. With 96 or fewer vertices the loop never runs.
    unsigned int current = count < cHcDrawInterfaceWii::kSkinBatch ? count : cHcDrawInterfaceWii::kSkinBatch;
    unsigned int done = current;
    int slot = 0;
    load(slot, 0, current);
    // The first batch must be in place before skinning of it begins.
    LCQueueWait(0);
    while (done < count)
    {
        const unsigned int next = std::min(count - done, cHcDrawInterfaceWii::kSkinBatch);
        load(1 - slot, done, next);
        // Waits until at most the two transfers just queued remain, so the slot about to be
        // skinned is fully loaded while the next load overlaps the skinning.
        LCQueueWait(2);
        skinSlot(slot, current);
        done += next;
        slot = 1 - slot;
        current = next;
    }
    // Every transfer must have finished before the last batch is read.
    LCQueueWait(0);
    skinSlot(slot, current);
}

} // namespace

void cHcDrawInterfaceWii::skinVertexArrayWithCaching(const float* vertices, const weightArray* weights,
                                                     const unsigned int& count)
{
    // 12-byte records: positions only.
    skinWithCaching(vertices, weights, count, 12,
                    [this](const float* v, const weightArray* w, const cFxMatrix4x4* m, unsigned int n)
                    { skinVertexArrays(v, w, m, n); });
}

void cHcDrawInterfaceWii::skinInterleavedVertexArrayWithCaching(const float* vertices, const weightArray* weights,
                                                                const unsigned int& count)
{
    skinWithCaching(vertices, weights, count, 24,
                    [this](const float* v, const weightArray* w, const cFxMatrix4x4* m, unsigned int n)
                    { skinInterleavedVertexArrays(v, w, m, n); });
}

// Records the call and sets the set's formats and indexed descriptors. It then points the
// processor at the set's arrays, skins the positions (and normals) into a dynamic block or takes
// the block an earlier pass made, and runs the display list.
void cHcDrawInterfaceWii::drawSkinnedSet(const cHcPrimitiveSet& set)
{
    mOwner->record({eHcDrawCall::drawSkinnedSet});
    const cHcPrimitiveSetData& data = set.mData;
    GXClearVtxDesc();
    if (data.mAttributeFormats != nullptr)
        GXSetVtxAttrFmtv(GX_VTXFMT0, data.mAttributeFormats);
    if (data.mIndexedDescriptors != nullptr)
        GXSetVtxDescv(data.mIndexedDescriptors);

    const uint8_t* positions = nullptr;
    uint32_t positionBytes = 0;
    bool interleaved = false;
    uint32_t entries = 0;
    // The table ends at an entry with attribute 0, so a[1] can always be read while a is not that
    // end entry. entries counts every entry walked, including the normal of a pair, and is passed
    // on as the array count of each display-list group.
    for (const sHcVertexArrayEntry* a = data.mArrays; a != nullptr && a->mAttribute != 0; ++a, ++entries)
    {
        // A position array directly followed by a normal array is treated as one interleaved array
        // of 24-byte records. Both are pointed at the skinned block below, so neither gets its own
        // array here.
        if (a->mAttribute == GX_VA_POS && a[1].mAttribute == GX_VA_NRM)
        {
            positions = data.getArrayData(*a);
            positionBytes = a->mSize;
            interleaved = true;
            ++a;
            ++entries;
            continue;
        }
        // A lone position array is still set here and is replaced by the skinned block when one
        // exists.
        if (a->mAttribute == GX_VA_POS)
        {
            positions = data.getArrayData(*a);
            positionBytes = a->mSize;
        }
        GXSetArray(static_cast<GXAttr>(a->mAttribute), data.getArrayData(*a), static_cast<uint8_t>(a->mStride));
    }
    const uint32_t vertexBytes = interleaved ? 24 : 12;
    // An interleaved array of 2400 bytes gives 100 vertices.
    const unsigned int count = positionBytes / vertexBytes;

    const cHcDrawContext* context = mOwner->mDrawContext;
    cHcAACacheWii* cache = context != nullptr ? context->mAACache : nullptr;
    // The same per-set cache scheme as for reflection coordinates: the first pass stores its block
    // at mSkinnedSetIndex and later passes take it.
    const bool cached = cache != nullptr && cache->mSkinnedSetIndex < cache->mSkinnedCapacity &&
                        cache->mSkinnedBuffers != nullptr;
    void* block = nullptr;
    const bool reuse =
        cached && cHcDisplayManager::mSingleInstance.mCurrentPass > 0 && cache->mSkinnedBuffers[cache->mSkinnedSetIndex];
    if (reuse)
    {
        block = cache->mSkinnedBuffers[cache->mSkinnedSetIndex];
    }
    else if (positions != nullptr && data.mWeights != nullptr && count > 0 && mBlendTransformCount > 0)
    {
        const uint32_t bytes = count * vertexBytes;
        block = getDynamicGeometryBuffer(static_cast<int>(bytes));
        // As with the reflection coordinates, stale cache lines over the block must not be written
        // back over the pipe's output.
        DCInvalidateRange(block, bytes);
        mPipeStart = mPipeCursor = static_cast<uint8_t*>(const_cast<void*>(GXRedirectWriteGatherPipe(block)));
        const auto* weights = reinterpret_cast<const weightArray*>(data.mWeights);
        if (interleaved)
            skinInterleavedVertexArrayWithCaching(reinterpret_cast<const float*>(positions), weights, count);
        else
            skinVertexArrayWithCaching(reinterpret_cast<const float*>(positions), weights, count);
        // The pipe sends whole 32-byte bursts: the last is padded with zeros,
        // inside the block's rounding.
        while ((mPipeCursor - mPipeStart) % 32 != 0)
            *mPipeCursor++ = 0;
        GXRestoreWriteGatherPipe();
        mPipeStart = mPipeCursor = nullptr;
        if (interleaved)
            setReflectionTextureCoords(set, entries, static_cast<const float*>(block));
        if (cached)
            cache->mSkinnedBuffers[cache->mSkinnedSetIndex] = block;
    }

    if (block != nullptr)
    {
        // The interleaved kind uses stride 24, with the normals in the same records 12 bytes on.
        GXSetArray(GX_VA_POS, block, static_cast<uint8_t>(vertexBytes));
        if (interleaved)
            GXSetArray(GX_VA_NRM, static_cast<uint8_t*>(block) + 12, 24);
    }
    if (data.mDisplayList != nullptr)
        GXCallDisplayList(data.mDisplayList, data.mDisplayListSize);

    if (reuse)
    {
        // A reused block is consumed by this draw: its slot and the matching second-buffer slot
        // are emptied.
        cache->mSkinnedBuffers[cache->mSkinnedSetIndex] = nullptr;
        if (cache->mSkinnedSecondBuffers != nullptr)
            cache->mSkinnedSecondBuffers[cache->mSkinnedSetIndex] = nullptr;
    }
    // Advances for every skinned set drawn, whether cached or not.
    if (cache != nullptr)
        ++cache->mSkinnedSetIndex;
}
