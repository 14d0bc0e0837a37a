// Reflection texture coordinates: per vertex and frame, the direction in
// which the view ray is reflected by the surface, turned into view space and
// mapped across an environment image. Positions, normals and the coordinates
// written are big-endian floats, as every vertex block the graphics
// processor reads. Main thread only.
#include <cmath>

#include "foundation/maths/maths.h"
#include "platform/gx/gx.h"
#include "platform/os/cache.h"
#include "render/display/display_manager.h"
#include "render/draw/affine_inverse.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/aa_cache.h"
#include "render/geometry/big_endian_floats.h"
#include "render/geometry/primitive_set.h"
#include "render/materials/base_material.h"
#include "render/shaders/shader_technique_wii.h"

namespace
{

// Texture coordinate arrays the vertex formats hold. A stage's channel must be below this to get
// an array, and the second setReflectionTextureCoords indexes texCoordEntries by such a channel,
// so that table needs this many entries.
constexpr unsigned int kTexCoordChannels = 4;

// Reads a 16-bit big-endian value, the form in which the display list stores its vertex count and
// its indices; the bytes 0x01 0x2C give 300.
uint16_t loadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The reflection-mapped stages of the current material pass.
struct sMappedStages
{
    // Stages found so far. mChannels holds that many texture coordinate channels in stage order; a
    // channel used by two stages appears twice.
    int mCount = 0;
    int mChannels[cHcDrawInterfaceWii::kStages] = {};
};

// Goes from the current material to its shader technique and then to the pass being drawn. A
// missing material, a shader of another kind or a missing pass gives no stages. At most kStages
// channels are collected.
sMappedStages findMappedStages(const cHcDrawInterface& draw)
{
    sMappedStages found;
    const cHcBaseMaterial* material = draw.mCurrentMaterial;
    const auto* technique =
        material != nullptr ? dynamic_cast<const cHcShaderTechniqueWii*>(material->getShader()) : nullptr;
    const cHcShaderTechniqueWii::cPass* pass =
        technique != nullptr ? technique->getPass(static_cast<int>(draw.mCurrentPass)) : nullptr;
    if (pass == nullptr)
        return found;
    for (int i = 0; i < pass->getStageCount() && found.mCount < cHcDrawInterfaceWii::kStages; ++i)
    {
        const cHcShaderTechniqueWii::cStage* stage = pass->getStage(i);
        // Channels beyond the four the vertex formats hold have no array.
        if (stage != nullptr && stage->mReflectionMapped && stage->mUVChannel >= 0 &&
            static_cast<unsigned int>(stage->mUVChannel) < kTexCoordChannels)
            found.mChannels[found.mCount++] = stage->mUVChannel;
    }
    return found;
}

// What one computation needs: the camera in object space and the matrix
// that carries object-space normals to view space.
struct sReflectionSpace
{
    float mEye[3];
    cFxMatrix4x4 mToViewInverse; // its transpose carries the normals
};

// The eye is the translation row (elements 12 to 14) of the view-to-object matrix, which is where
// the view-space origin lands in object space. The object-to-view matrix is inverted as an affine
// matrix. vertexTexCoord uses the transpose of that inverse so that normals stay perpendicular to
// their surfaces after a non-uniform scale.
sReflectionSpace reflectionSpace(cHcMatrixPipeline& pipeline)
{
    sReflectionSpace space;
    const cFxMatrix4x4& viewToObject =
        *pipeline.getMatrix(cHcMatrixPipeline::VIEW_SPACE, cHcMatrixPipeline::OBJECT_SPACE);
    for (int i = 0; i < 3; ++i)
        space.mEye[i] = viewToObject.m[12 + i];
    space.mToViewInverse =
        hcAffineInverse(*pipeline.getMatrix(cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::VIEW_SPACE));
    return space;
}

// The coordinate pair of one vertex (position p, normal n in object space).
void vertexTexCoord(const sReflectionSpace& space, const float p[3], const float n[3], float& s, float& t)
{
    // Unit vector from the vertex towards the eye. For a vertex at the eye it stays zero, so R is
    // zero too and reflectionTexCoord gives the image centre.
    float v[3] = {space.mEye[0] - p[0], space.mEye[1] - p[1], space.mEye[2] - p[2]};
    const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const float scale = squared <= kFxSmallestSquaredLength ? 0.0f : 1.0f / std::sqrt(squared);
    for (float& c : v)
        c *= scale;
    // R = 2(n·v)n − v mirrors the eye vector about the normal: n = (0,0,1) and v = (0.6,0,0.8)
    // give (−0.6,0,0.8). The normal is used as given and is not normalised.
    const float twiceDot = 2.0f * (n[0] * v[0] + n[1] * v[1] + n[2] * v[2]);
    const float r[3] = {twiceDot * n[0] - v[0], twiceDot * n[1] - v[1], twiceDot * n[2] - v[2]};
    // R · transpose(inverse): component j is row j of the inverse dotted
    // with R.
    const float* inv = space.mToViewInverse.m;
    float view[3];
    for (int j = 0; j < 3; ++j)
        view[j] = r[0] * inv[4 * j] + r[1] * inv[4 * j + 1] + r[2] * inv[4 * j + 2];
    cHcDrawInterfaceWii::reflectionTexCoord(view, s, t);
}

// Runs `compute(block, n)` for each mapped stage (or takes the first pass's
// block again) and sets the stage's texture coordinate array.
template <class tCompute>
void forEachMappedStage(cHcDrawInterfaceWii& wii, cHcDrawInterface& draw, const sMappedStages& stages,
                        uint32_t vertexCount, tCompute&& compute)
{
    const cHcDrawContext* context = draw.mDrawContext;
    cHcAACacheWii* cache = context != nullptr ? context->mAACache : nullptr;
    // Each mapped stage takes its own cache slot, so the slot index advances once per stage,
    // whether the block was cached or not.
    for (int i = 0; i < stages.mCount; ++i)
    {
        // A block can be cached only when the draw context has a reflection cache with room at the
        // current slot.
        const bool cached = cache != nullptr && cache->mReflectionBuffers != nullptr &&
                            cache->mReflectiveSetIndex < cache->mReflectiveCapacity;
        // A pass after the first takes the block the first pass stored instead of computing it
        // again. The first pass, or any pass that finds the slot empty, computes the block and
        // stores it when caching is possible.
        const bool reuse = cached && cHcDisplayManager::mSingleInstance.mCurrentPass > 0 &&
                           cache->mReflectionBuffers[cache->mReflectiveSetIndex] != nullptr;
        void* block = nullptr;
        if (reuse)
        {
            block = cache->mReflectionBuffers[cache->mReflectiveSetIndex];
        }
        else
        {
            // Asks for 12 bytes per vertex while each pair takes 8. The second overload writes
            // pairs by index and skips any index at or beyond 1.5 × n, the number of pairs this
            // size holds.
            block = wii.getDynamicGeometryBuffer(static_cast<int>(12 * vertexCount));
            compute(static_cast<uint8_t*>(block), stages.mChannels[i]);
            if (cached)
                cache->mReflectionBuffers[cache->mReflectiveSetIndex] = block;
        }
        // Stride 8: each entry is one big-endian (s, t) float pair.
        GXSetArray(static_cast<GXAttr>(GX_VA_TEX0 + stages.mChannels[i]), block, 8);
        // A reused block is given up once it has been set: the slot is emptied, so a later pass
        // finding it empty computes into a fresh block.
        if (reuse)
            cache->mReflectionBuffers[cache->mReflectiveSetIndex] = nullptr;
        if (cache != nullptr)
            ++cache->mReflectiveSetIndex;
    }
}

// The vertex count of the set's first primitive, no more than its display
// list holds index groups for.
uint32_t listVertexCount(const cHcPrimitiveSetData& data, unsigned int arrayCount)
{
    // The display list starts with one byte, then the 16-bit vertex count at offset 1, then for
    // each vertex one 16-bit index per array. With 64 bytes and 3 arrays, (64 − 3) / 6 = 10 groups
    // fit, so a count of 12 is cut to 10.
    if (data.mDisplayList == nullptr || data.mDisplayListSize < 3 || arrayCount == 0)
        return 0;
    const uint32_t held = (data.mDisplayListSize - 3) / (2 * arrayCount);
    const uint32_t count = loadU16(data.mDisplayList + 1);
    return count < held ? count : held;
}

} // namespace

// Maps a view-space direction to the image: s = 0.5 + x / 2|d| and t = 1 − (0.5 + y / 2|d|), both
// between 0 and 1. Direction (1,0,0) gives s 1, t 0.5; direction (0,1,0) gives s 0.5, t 0, because
// t runs downwards from the top.
void cHcDrawInterfaceWii::reflectionTexCoord(const float direction[3], float& s, float& t)
{
    const float squared = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
    if (squared <= kFxSmallestSquaredLength)
    {
        // No direction: the image's centre rather than a division by zero.
        s = 0.5f;
        t = 0.5f;
        return;
    }
    const float twiceLength = 2.0f * std::sqrt(squared);
    s = 0.5f + direction[0] / twiceLength;
    t = 1.0f - (0.5f + direction[1] / twiceLength);
}

// The interleaved kind: vertices are 24-byte position-then-normal records, such as the skinned
// block, found by the first index of each display-list group. Pairs are written through the
// write-gather pipe in display-list order, the k-th pair for the k-th group.
void cHcDrawInterfaceWii::setReflectionTextureCoords(const cHcPrimitiveSet& set, unsigned int arrayCount,
                                                     const float* interleaved)
{
    cHcDrawInterface& draw = *mOwner;
    const sMappedStages stages = findMappedStages(draw);
    if (stages.mCount == 0 || interleaved == nullptr)
        return;
    const cHcPrimitiveSetData& data = set.mData;
    const uint32_t n = listVertexCount(data, arrayCount);
    const sReflectionSpace space = reflectionSpace(draw.mMatrixPipeline);
    const auto* vertices = reinterpret_cast<const uint8_t*>(interleaved);
    forEachMappedStage(*this, draw, stages, n,
                       [&](uint8_t* block, int)
                       {
                           // Cache lines over the block are discarded before the pipe writes to
                           // memory around the cache, so that no stale line is written back over
                           // the pipe's output later.
                           DCInvalidateRange(block, 12 * n);
                           mPipeStart = mPipeCursor =
                               static_cast<uint8_t*>(const_cast<void*>(GXRedirectWriteGatherPipe(block)));
                           const uint8_t* group = data.mDisplayList + 3;
                           for (uint32_t k = 0; k < n; ++k, group += 2 * arrayCount)
                           {
                               // Position in bytes 0 to 11 of the record, normal in bytes 12 to
                               // 23.
                               const uint8_t* vertex = vertices + loadU16(group) * 24u;
                               float p[3], normal[3];
                               for (int i = 0; i < 3; ++i)
                               {
                                   p[i] = hcLoadBigEndianFloat(vertex + 4 * i);
                                   normal[i] = hcLoadBigEndianFloat(vertex + 12 + 4 * i);
                               }
                               float s, t;
                               vertexTexCoord(space, p, normal, s, t);
                               hcStoreBigEndianFloat(mPipeCursor, s);
                               hcStoreBigEndianFloat(mPipeCursor + 4, t);
                               mPipeCursor += 8;
                           }
                           // The pipe sends whole 32-byte bursts, so zeros complete the last burst
                           // before the pipe is handed back.
                           while ((mPipeCursor - mPipeStart) % 32 != 0)
                               *mPipeCursor++ = 0;
                           GXRestoreWriteGatherPipe();
                           mPipeStart = mPipeCursor = nullptr;
                       });
}

// The separate-arrays kind. The position is found by the first index of each group and the normal
// by the index at normalEntry. Each pair is stored at the group's texture coordinate index for the
// stage's channel, so the block follows the display list's own texture coordinate indices.
void cHcDrawInterfaceWii::setReflectionTextureCoords(const cHcPrimitiveSet& set, unsigned int arrayCount,
                                                     unsigned int normalEntry, const unsigned int* texCoordEntries,
                                                     const float* positions, const float* normals)
{
    cHcDrawInterface& draw = *mOwner;
    // With no normals, no positions, or a normal entry outside the groups, there is nothing to
    // compute.
    if (normals == nullptr || positions == nullptr || normalEntry >= arrayCount)
        return;
    const sMappedStages stages = findMappedStages(draw);
    if (stages.mCount == 0)
        return;
    const cHcPrimitiveSetData& data = set.mData;
    const uint32_t n = listVertexCount(data, arrayCount);
    const sReflectionSpace space = reflectionSpace(draw.mMatrixPipeline);
    const auto* positionBytes = reinterpret_cast<const uint8_t*>(positions);
    const auto* normalBytes = reinterpret_cast<const uint8_t*>(normals);
    forEachMappedStage(*this, draw, stages, n,
                       [&](uint8_t* block, int channel)
                       {
                           const unsigned int entry = texCoordEntries[channel];
                           // The block holds 1.5 × n pairs: an index at or
                           // beyond that would write past it and is skipped.
                           const uint32_t capacity = 12 * n / 8;
                           uint32_t highest = 0;
                           bool wrote = false;
                           const uint8_t* group = data.mDisplayList + 3;
                           for (uint32_t k = 0; k < n; ++k, group += 2 * arrayCount)
                           {
                               // A texture coordinate entry outside the groups makes every vertex
                               // be skipped.
                               const uint32_t index = entry < arrayCount ? loadU16(group + 2 * entry) : capacity;
                               if (index >= capacity)
                                   continue;
                               const uint8_t* position = positionBytes + loadU16(group) * 12u;
                               const uint8_t* normal = normalBytes + loadU16(group + 2 * normalEntry) * 12u;
                               float p[3], nrm[3];
                               for (int i = 0; i < 3; ++i)
                               {
                                   p[i] = hcLoadBigEndianFloat(position + 4 * i);
                                   nrm[i] = hcLoadBigEndianFloat(normal + 4 * i);
                               }
                               float s, t;
                               vertexTexCoord(space, p, nrm, s, t);
                               // Written through the cache, unlike the pipe of the interleaved
                               // kind, hence the flush below of the span from pair 0 to the
                               // highest pair written.
                               hcStoreBigEndianFloat(block + 8 * index, s);
                               hcStoreBigEndianFloat(block + 8 * index + 4, t);
                               highest = index > highest ? index : highest;
                               wrote = true;
                           }
                           if (wrote)
                               DCFlushRange(block, 8 * (highest + 1));
                       });
}
