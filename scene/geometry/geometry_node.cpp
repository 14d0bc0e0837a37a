/*
 * Geometry nodes of a model's graph, each owning an array of primitive sets taken from main memory
 * and drawn under the current draw context. A draw first tests visibility (the named object's bit
 * in the context's visibility set, or its hidden flag, then the occluder), then selects a
 * transform (the instance matrix, a primary transform id, or a list of blended skin ids), then
 * draws the primitive sets or, in a statistics colouring mode, reports them instead.
 * Multi-instance draws run the single draw once per instance not excluded, making each instance's
 * context current in turn. A loader sets the count of sets first and then fills each index,
 * handing over every description it passes.
 */
#include "scene/geometry/geometry_node.h"

#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/draw/draw_statistics.h"
#include "render/geometry/named_geometry_object.h"
#include "render/geometry/primitive_set.h"
#include "render/materials/base_material.h"
#include "scene/nodes/node_draw_support.h"
#include "scene/nodes/occluder.h"

namespace
{

using scene_nodes::drawInterface;

bool currentMaterialFacesViewer()
{
    const cHcBaseMaterial* material = drawInterface().mCurrentMaterial;
    // Every view-facing mode except NOT_VIEW_FACING counts, and no current material counts as not
    // facing.
    return material != nullptr && material->getViewFacing() != cHcBaseMaterial::NOT_VIEW_FACING;
}

} // namespace

bool hcAcceptTransformID(int32_t id)
{
    // Ids are stored as uint16_t, so only 0 to 65535 fit; anything else is logged and refused, and
    // the caller keeps its previous id.
    if (id >= 0 && id <= 0xFFFF)
        return true;
    cDebugStream::outputError("Transform id %d outside 0 .. 65535\n", id);
    return false;
}

void hcDrawEachInstance(const cHcSceneGraphNode& node, cHcMultiDrawContext& multi)
{
    cHcDrawInterface& draw = drawInterface();
    for (uint32_t i = 0; i < multi.mInstanceCount; ++i)
    {
        if (multi.isExcluded(i))
            continue;
        cHcDrawContext& context = multi.mContexts[i];
        // Each instance's context is made current only around its own draw of the node, so
        // visibility, occluder and transforms come from that instance.
        draw.setDrawContext(context, true);
        node.draw();
        draw.clearDrawContext(context, true);
    }
}

// ---------------------------------------------------------------------------
// Plain geometry node
// ---------------------------------------------------------------------------

cHcGeometryNode::~cHcGeometryNode()
{
    releasePrimitiveSets();
}

void cHcGeometryNode::releasePrimitiveSets()
{
    // The count is still read by the free below, so it is reset only after the block is freed with
    // the size it was allocated with.
    for (int i = 0; i < mPrimitiveSetCount; ++i)
        mPrimitiveSets[i].~cHcPrimitiveSet();
    if (mPrimitiveSets != nullptr)
        gHcMainMemory->free(mPrimitiveSets, static_cast<int>(mPrimitiveSetCount * sizeof(cHcPrimitiveSet)));
    mPrimitiveSets = nullptr;
    mPrimitiveSetCount = 0;
}

void cHcGeometryNode::setPrimitiveSetByDescCount(int count)
{
    // The old sets are always released first, so a negative, too large or zero count, or a failed
    // allocation, all leave the node with no sets.
    releasePrimitiveSets();
    if (count < 0 || count > kMaxPrimitiveSets)
    {
        cDebugStream::outputError("A geometry node cannot hold %d primitive sets (at most %d)\n", count,
                                  kMaxPrimitiveSets);
        return;
    }
    if (count == 0)
        return;
    void* block = gHcMainMemory->alloc(static_cast<int>(count * sizeof(cHcPrimitiveSet)));
    if (block == nullptr)
    {
        cDebugStream::outputError("No room for %d primitive sets of a geometry node\n", count);
        return;
    }
    mPrimitiveSets = static_cast<cHcPrimitiveSet*>(block);
    for (int i = 0; i < count; ++i)
        new (&mPrimitiveSets[i]) cHcPrimitiveSet();
    // Fits in uint8_t because count was bounded by kMaxPrimitiveSets above.
    mPrimitiveSetCount = static_cast<uint8_t>(count);
}

// Takes ownership of `desc`: every path through this function deletes it, so it must come from
// plain new. Replacing a slot destroys the set there before building the new one in place.
void cHcGeometryNode::setPrimitiveSetByDesc(int index, cHcPrimitiveSetDesc& desc)
{
    // A console set whose counts or sizes disagree with its blocks means a
    // damaged file: the model is refused as a whole (a model load unwinds from
    // the stop) rather than drawn with a part silently missing.
    if (auto* wii = dynamic_cast<cHcPrimitiveSetDescWii*>(&desc))
    {
        // Filled by isConsistent with the text the assert reports.
        char reason[192];
        if (!wii->isConsistent(reason, sizeof reason))
        {
            // Inside a model load the stop unwinds, and the load's clean-up
            // of its temporaries takes the description.
            FxAssertMsg(false, "%s", reason);
            delete &desc;
            return;
        }
    }
    if (index >= 0 && index < mPrimitiveSetCount)
    {
        mPrimitiveSets[index].~cHcPrimitiveSet();
        new (&mPrimitiveSets[index]) cHcPrimitiveSet(desc);
    }
    else
    {
        cDebugStream::outputError("Primitive set %d outside a geometry node of %d sets\n", index,
                                  mPrimitiveSetCount);
    }
    delete &desc;
}

cHcPrimitiveSetDesc& cHcGeometryNode::getPrimitiveSetByDesc(int) const
{
    // The index is ignored; every call returns the same function-local default description, so a
    // change a caller makes to it is seen by all later callers.
    static cHcPrimitiveSetDesc sEmpty;
    return sEmpty;
}

const cHcPrimitiveSet* cHcGeometryNode::getPrimitiveSet(int index) const
{
    // An index outside the sets gives null.
    return index >= 0 && index < mPrimitiveSetCount ? &mPrimitiveSets[index] : nullptr;
}

void cHcGeometryNode::setVariantFlag(uint8_t flag, bool on)
{
    // `flag` may hold several bits, and all of them are set or cleared together.
    if (on)
        mVariantFlags = static_cast<uint8_t>(mVariantFlags | flag);
    else
        mVariantFlags = static_cast<uint8_t>(mVariantFlags & ~flag);
}

bool cHcGeometryNode::isCollidable() const
{
    // A node without a named object always counts as collidable.
    return mNamedObject == nullptr || mNamedObject->isCollidable();
}

bool cHcGeometryNode::isVisibleForDraw() const
{
    const cHcDrawContext* context = drawInterface().mDrawContext;
    bool visible = true;
    if (mNamedObject != nullptr)
    {
        if (context != nullptr && context->mVisibilitySet != nullptr)
        {
            const uint32_t bit = mNamedObject->mIndex;
            // Bit `mIndex` is word mIndex / 32, bit mIndex % 32: index 37 reads bit 5 of word 1.
            visible = (context->mVisibilitySet[bit / 32] & (1u << (bit % 32))) != 0;
        }
        else
        {
            visible = !mNamedObject->isHidden();
        }
    }
    // The occluder is asked only about nodes that passed the named-object test; nodes without a
    // named object rely on it alone.
    if (visible && context != nullptr && context->mOccluder != nullptr)
        visible = context->mOccluder->isVisible(*this, mOcclusionHandle);
    return visible;
}

void cHcGeometryNode::drawPrimitiveSets() const
{
    cHcDrawInterface& draw = drawInterface();
    if (currentMaterialFacesViewer())
        draw.makeViewerFacing();
    cHcDrawStatistics& statistics = cHcDrawStatistics::getIt();
    // In any colouring mode other than DISPLAY_NORMAL the sets are reported to the statistics and
    // nothing is drawn.
    if (statistics.getColouringMode() != cHcDrawStatistics::DISPLAY_NORMAL)
    {
        // Reported instead of drawn: per-pass variants once, in pass 0.
        statistics.beginDrawNode(this);
        if ((mVariantFlags & kPerPassVariants) != 0)
        {
            if (draw.mCurrentPass == 0 && mPrimitiveSetCount > 0)
                statistics.drawModifiedPrimitiveSet(&mPrimitiveSets[0]);
        }
        else
        {
            for (int i = 0; i < mPrimitiveSetCount; ++i)
                statistics.drawModifiedPrimitiveSet(&mPrimitiveSets[i]);
        }
        return;
    }
    // Nonzero flags without the per-pass bit draw no set at all.
    if (mVariantFlags == 0)
    {
        for (int i = 0; i < mPrimitiveSetCount; ++i)
            draw.drawPrimitiveSet(mPrimitiveSets[i]);
    }
    else if ((mVariantFlags & kPerPassVariants) != 0)
    {
        // One set per pass of the material; a pass beyond the sets has none.
        if (draw.mCurrentPass < mPrimitiveSetCount)
            draw.drawPrimitiveSet(mPrimitiveSets[draw.mCurrentPass]);
    }
}

void cHcGeometryNode::draw() const
{
    if (!isVisibleForDraw())
        return;
    const cHcDrawContext* context = drawInterface().mDrawContext;
    // Only when transforms are world is the instance matrix (index -1) selected; otherwise the
    // transform already current stays.
    if (context != nullptr && context->mTransformsAreWorld)
        drawInterface().setTransform(-1);
    drawPrimitiveSets();
}

void cHcGeometryNode::drawMulti(cHcMultiDrawContext& multi) const
{
    hcDrawEachInstance(*this, multi);
}

// ---------------------------------------------------------------------------
// Same-state kinds
// ---------------------------------------------------------------------------

void cHcGeometryNodeSameState::setPrimaryTransformID(int32_t id)
{
    if (!hcAcceptTransformID(id))
        return;
    // The id was checked to fit 0 to 65535, so the narrowing keeps its value.
    mPrimaryTransformID = static_cast<uint16_t>(id);
}

void cHcGeometryNodeSameState::draw() const
{
    if (!isVisibleForDraw())
        return;
    drawInterface().setTransform(mPrimaryTransformID);
    drawPrimitiveSets();
}

void cHcGeometryNodeSameStateSkinned::setTransformIDCount(int count)
{
    if (count < 0 || count > kMaxSkinTransforms)
    {
        cDebugStream::outputError("A skinned geometry node cannot blend %d transforms (at most %d)\n", count,
                                  kMaxSkinTransforms);
        // An out-of-range count is logged and drops to 0, so the node blends nothing until a valid
        // count is set.
        mSkinTransformCount = 0;
        return;
    }
    mSkinTransformCount = static_cast<uint32_t>(count);
}

void cHcGeometryNodeSameStateSkinned::setTransformID(int index, int32_t id)
{
    // The slot must be below the current count, so setTransformIDCount has to come first.
    if (index < 0 || index >= static_cast<int>(mSkinTransformCount))
    {
        cDebugStream::outputError("Transform id slot %d outside a skinned geometry node of %u\n", index,
                                  mSkinTransformCount);
        return;
    }
    if (!hcAcceptTransformID(id))
        return;
    mSkinTransformIDs[index] = static_cast<uint16_t>(id);
}

int32_t cHcGeometryNodeSameStateSkinned::getTransformID(int index) const
{
    // An out-of-range slot returns 0, the same as a stored id of 0.
    return index >= 0 && index < static_cast<int>(mSkinTransformCount) ? mSkinTransformIDs[index] : 0;
}

void cHcGeometryNodeSameStateSkinned::draw() const
{
    if (!isVisibleForDraw())
        return;
    cHcDrawInterface& draw = drawInterface();
    // Identity is selected first, and then the instance matrix when transforms are world, before
    // the blending ids are loaded.
    draw.setIdentityTransform();
    if (draw.mDrawContext != nullptr && draw.mDrawContext->mTransformsAreWorld)
        draw.setTransform(-1);
    draw.setNumBlendingTransforms(mSkinTransformCount);
    for (uint32_t i = 0; i < mSkinTransformCount; ++i)
        draw.setBlendingTransform(mSkinTransformIDs[i], i);
    drawPrimitiveSets();
    // The blending count returns to 0 so the nodes drawn after this one do not blend.
    draw.setNumBlendingTransforms(0);
}
