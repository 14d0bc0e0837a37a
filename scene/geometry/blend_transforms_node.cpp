/*
 * Keeps a main-heap array of 16-bit transform ids. setTransformIDCount replaces it with a zeroed
 * array, setTransformID fills slots inside the count, and draw hands the whole array to the
 * current material's shader before drawing the children. The destructor and every count change
 * release the array first.
 */
#include "scene/geometry/blend_transforms_node.h"

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "render/draw/draw_interface.h"
#include "render/materials/base_material.h"
#include "render/shaders/shader.h"
#include "scene/geometry/geometry_node.h"

cHcSGNodeBlendTransforms::~cHcSGNodeBlendTransforms()
{
    releaseTransformIDs();
}

void cHcSGNodeBlendTransforms::releaseTransformIDs()
{
    if (mBlendTransformIDs != nullptr)
        gHcMainMemory->free(mBlendTransformIDs, static_cast<int>(mBlendTransformCount * sizeof(uint16_t)));
    mBlendTransformIDs = nullptr;
    mBlendTransformCount = 0;
}

void cHcSGNodeBlendTransforms::setTransformIDCount(int count)
{
    // Releasing before the checks means a refused count leaves no array and a count of 0.
    releaseTransformIDs();
    if (count < 0 || count > 0xFFFF)
    {
        cDebugStream::outputError("A blend-transforms node cannot hold %d transform ids\n", count);
        return;
    }
    if (count == 0)
        return;
    void* block = gHcMainMemory->alloc(static_cast<int>(count * sizeof(uint16_t)));
    if (block == nullptr)
    {
        cDebugStream::outputError("No room for %d transform ids of a blend-transforms node\n", count);
        return;
    }
    mBlendTransformIDs = static_cast<uint16_t*>(block);
    for (int i = 0; i < count; ++i)
        mBlendTransformIDs[i] = 0;
    // The count is set only once the block exists, so the bound checks never admit an index into a
    // null array.
    mBlendTransformCount = static_cast<uint32_t>(count);
}

void cHcSGNodeBlendTransforms::setTransformID(int index, int32_t id)
{
    if (index < 0 || index >= static_cast<int>(mBlendTransformCount))
    {
        cDebugStream::outputError("Transform id slot %d outside a blend-transforms node of %u\n", index,
                                  mBlendTransformCount);
        return;
    }
    if (!hcAcceptTransformID(id))
        return;
    mBlendTransformIDs[index] = static_cast<uint16_t>(id);
}

int32_t cHcSGNodeBlendTransforms::getTransformID(int index) const
{
    // An index outside the count reads as 0, the same as a slot never set.
    return index >= 0 && index < static_cast<int>(mBlendTransformCount) ? mBlendTransformIDs[index] : 0;
}

void cHcSGNodeBlendTransforms::draw() const
{
    const cHcBaseMaterial* material = cHcDrawInterface::mSingleInstance.mCurrentMaterial;
    // Without a material or shader, no matrices are updated, but the children are still drawn.
    if (cHcShader* shader = material != nullptr ? material->getShader() : nullptr)
        shader->updateBlendingMatrices(mBlendTransformCount, mBlendTransformIDs);
    // The base's draw hands each child this node's IgnoreCullCheck first.
    cHcSceneGraphNode::draw();
}

void cHcSGNodeBlendTransforms::drawMulti(cHcMultiDrawContext& multi) const
{
    hcDrawEachInstance(*this, multi);
}
