/*
 * Implements the material, collision, light-selector, material-list and depth-sorter nodes. The
 * material node brackets its subtree: setupCullingVolumes may pull the far planes in to the
 * material's own distance and clear the inside flags, the children are drawn once per pass, and
 * restoreCullingVolumes then puts the planes and flags back. Single and multi-instance draws keep
 * that same order. The collision node owns one primitive set built from a description. The
 * inserter puts its sets on the material's list instead of drawing them, and the depth sorter
 * hands its subtree to the depth-sorted list.
 */
#include "scene/nodes/material_nodes.h"

#include <alloca.h>

#include <new>

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "render/geometry/named_geometry_object.h"
#include "render/draw/draw_statistics.h"
#include "render/lighting/lighting_rig.h"
#include "render/materials/base_material.h"
#include "scene/nodes/bounding_nodes.h"
#include "scene/nodes/node_draw_support.h"
#include "scene/nodes/occluder.h"
#include "scene/nodes/scene_graph_copier.h"
#include "scene/sorting/z_sorted_scene_graph.h"
#include "scene/visitors/visitor_context.h"

using namespace scene_nodes;

// ---------------------------------------------------------------------------
// Material node
// ---------------------------------------------------------------------------

cHcSGNodeMaterial::~cHcSGNodeMaterial()
{
    // The handles are freed to the main heap with their size in bytes, two per handle.
    if (mOcclusionHandles != nullptr)
        gHcMainMemory->free(mOcclusionHandles, static_cast<int>(sizeof(int16_t) * mOcclusionHandleCount));
}

void cHcSGNodeMaterial::setupCullingVolumes(cHcDrawContext& context, cCullVolumeState& state) const
{
    float distance = context.mMaxVisibleDistance;
    // Example: a context distance of 500 with a custom distance of 200 moves the planes to 200 and
    // clears both flags; a custom 800 leaves the planes at 500.
    if (mMaterial != nullptr && mMaterial->getHasCustomMaxVisibleDistance() &&
        mMaterial->getCustomMaxVisibleDistance() < distance)
    {
        // What lay inside the farther planes may not lie inside the nearer.
        state.mInside = context.mInside;
        state.mCullingFlag = context.mCullingFlag;
        context.mInside = false;
        context.mCullingFlag = false;
        state.mSaved = 1;
        distance = mMaterial->getCustomMaxVisibleDistance();
    }
    // The far-plane terms are saved every time, because restore always writes them back.
    getFarPlaneTerms(context, state.mWorldFarTerm, state.mModelFarTerm);
    setFarPlanes(context, distance);
}

void cHcSGNodeMaterial::restoreCullingVolumes(cHcDrawContext& context, const cCullVolumeState& state) const
{
    setFarPlaneTerms(context, state.mWorldFarTerm, state.mModelFarTerm);
    // The flags are written back only when setup cleared them.
    if (state.mSaved != 0)
    {
        context.mInside = state.mInside != 0;
        context.mCullingFlag = state.mCullingFlag != 0;
    }
}

void cHcSGNodeMaterial::draw() const
{
    if (mMaterial == nullptr || !mMaterial->getVisible())
        return;
    cHcDrawInterface& draw = drawInterface();
    cHcDrawContext* context = draw.mDrawContext;
    if (context == nullptr)
        return;
    if (mOcclusionHandleCount > 0 && context->mOccluder != nullptr)
    {
        // The node draws when any one handle is visible; the loop stops at the first.
        bool visible = false;
        for (uint32_t i = 0; i < mOcclusionHandleCount && !visible; ++i)
            visible = context->mOccluder->isVisible(*this, mOcclusionHandles[i]);
        if (!visible)
            return;
    }
    // Setup comes after the visibility checks, so a node that returns early never touches the
    // planes.
    cCullVolumeState state;
    setupCullingVolumes(*context, state);
    const int passes = mMaterial->getNumPasses();
    // The whole subtree is drawn once for each material pass, with that pass index and the
    // context's lighting rig.
    for (int pass = 0; pass < passes; ++pass)
    {
        draw.setMaterial(mMaterial, static_cast<unsigned int>(pass), context->mLightingRig);
        drawChildren(*this);
    }
    restoreCullingVolumes(*context, state);
}

void cHcSGNodeMaterial::drawMulti(cHcMultiDrawContext& multi) const
{
    // At least one instance is needed, because the first context is used to set the material;
    // occlusion handles are not asked here.
    if (mMaterial == nullptr || !mMaterial->getVisible() || multi.mInstanceCount == 0)
        return;
    cCullVolumeState* states =
        static_cast<cCullVolumeState*>(alloca(sizeof(cCullVolumeState) * multi.mInstanceCount));
    // Every state is default-constructed, but only instances not excluded are set up, and the
    // restore loop below keeps the same rule.
    for (uint32_t i = 0; i < multi.mInstanceCount; ++i)
    {
        new (&states[i]) cCullVolumeState();
        if (!multi.isExcluded(i))
            setupCullingVolumes(multi.mContexts[i], states[i]);
    }
    cHcDrawInterface& draw = drawInterface();
    cHcDrawContext& first = multi.mContexts[0];
    const int passes = mMaterial->getNumPasses();
    for (int pass = 0; pass < passes; ++pass)
    {
        // The first instance's context is made current again before each pass, and its lighting
        // rig serves every instance.
        draw.setDrawContext(first, false);
        draw.setMaterial(mMaterial, static_cast<unsigned int>(pass), first.mLightingRig);
        for (int c = 0; c < mChildCount; ++c)
            if (mChildren[c] != nullptr)
                mChildren[c]->drawMulti(multi);
    }
    // The first context is cleared once, after the last pass and before the instances' planes are
    // restored.
    draw.clearDrawContext(first, false);
    for (uint32_t i = 0; i < multi.mInstanceCount; ++i)
        if (!multi.isExcluded(i))
            restoreCullingVolumes(multi.mContexts[i], states[i]);
}

void cHcSGNodeMaterial::visitAll(cHcVisitorGraphNode* visitor, cHcVisitorContext& context,
                                 unsigned long long skipMask)
{
    // Set before the children are walked and not reset after, so later siblings still see this
    // material unless another material node replaces it.
    context.mCurrentMaterial = mMaterial;
    cHcSceneGraphNode::visitAll(visitor, context, skipMask);
}

bool cHcSGNodeMaterial::isCollidable() const
{
    return mMaterial != nullptr && mMaterial->getCollidable();
}

void cHcSGNodeMaterial::copyReferences(cHcSceneGraphCopier& copier)
{
    mMaterial = copier.copyOf(mMaterial);
}

// ---------------------------------------------------------------------------
// Collision node
// ---------------------------------------------------------------------------

void cHcSGCollisionNode::setPrimitiveSetByDesc(cHcCollisionPrimitiveSetDesc& desc)
{
    // The held set is destroyed in place and rebuilt, copied from the description's set or
    // default-constructed when there is none.
    mPrimitiveSet.~cHcPrimitiveSet();
    if (desc.mPrimitiveSet != nullptr)
        new (&mPrimitiveSet) cHcPrimitiveSet(*desc.mPrimitiveSet);
    else
        new (&mPrimitiveSet) cHcPrimitiveSet();
    // The node then deletes both the description's set and the description, which must come from
    // new and must not be used by the caller afterwards.
    delete desc.mPrimitiveSet;
    delete &desc;
}

cHcCollisionPrimitiveSetDesc& cHcSGCollisionNode::getPrimitiveSetByDesc() const
{
    // Every node shares one static empty description, since none is kept.
    static cHcCollisionPrimitiveSetDesc sEmpty;
    return sEmpty;
}

void cHcSGCollisionNode::draw() const
{
    cHcDrawInterface& draw = drawInterface();
    cHcDrawContext* context = draw.mDrawContext;
    // Without a context the flags come from a default-constructed context only to fill saved, and
    // nothing is restored.
    const sInsideFlags saved = context != nullptr ? sInsideFlags(*context) : sInsideFlags(cHcDrawContext());
    // Pass 0 with no lighting rig; the set is drawn with no culling test.
    draw.setMaterial(mMaterial, 0, nullptr);
    draw.drawPrimitiveSet(mPrimitiveSet);
    if (context != nullptr)
        saved.restore(*context);
}

void cHcSGCollisionNode::drawMulti(cHcMultiDrawContext& multi) const
{
    hcDrawEachInstance(*this, multi);
}

bool cHcSGCollisionNode::isCollidable() const
{
    // A named object that is not collidable overrides the material.
    if (mNamedObject != nullptr && !mNamedObject->isCollidable())
        return false;
    return mMaterial != nullptr && mMaterial->getCollidable();
}

// ---------------------------------------------------------------------------
// Light selector
// ---------------------------------------------------------------------------

void cHcSGLightSelectorByBox::draw() const
{
    cHcDrawInterface& draw = drawInterface();
    const cHcDrawContext* context = draw.mDrawContext;
    if (context != nullptr && mBoundingBox != nullptr)
    {
        // Only a rig of the reducable kind is narrowed to the point lights overlapping the box.
        // The selection is not undone after the children, which are drawn in every case.
        if (auto* rig = dynamic_cast<cHcLightingRigReducable*>(context->mLightingRig))
        {
            rig->selectPointLightsOverlapping(mBoundingBox->mBoxMin, mBoundingBox->mBoxMax);
            draw.updateSelectedLights();
        }
    }
    drawChildren(*this);
}

// ---------------------------------------------------------------------------
// Material-list inserter
// ---------------------------------------------------------------------------

void cHcSGMatPrimListInserter::setMaterial(cHcBaseMaterial* material)
{
    // Keeps the address of the material's list head so that draw can prepend to it; no material
    // means no list.
    mPrimitiveListHead = material != nullptr ? &material->mPrimitiveSets : nullptr;
}

void cHcSGMatPrimListInserter::draw() const
{
    if (!isVisibleForDraw())
        return;
    // Outside the normal colouring mode the sets are drawn at once instead of being listed.
    if (cHcDrawStatistics::getIt().getColouringMode() != cHcDrawStatistics::DISPLAY_NORMAL)
    {
        drawPrimitiveSets();
        return;
    }
    if (mPrimitiveListHead == nullptr)
        return;
    // Each set is prepended unless the list already holds it, because relinking a listed set would
    // cut the list or make it loop. Example: list A, B and sets S0, S1 give S1, S0, A, B.
    for (int i = 0; i < mPrimitiveSetCount; ++i)
    {
        cHcPrimitiveSet& set = mPrimitiveSets[i];
        bool listed = false;
        for (const cHcPrimitiveSet* at = *mPrimitiveListHead; at != nullptr && !listed; at = at->mNext)
            listed = at == &set;
        if (listed)
            continue;
        set.mNext = *mPrimitiveListHead;
        *mPrimitiveListHead = &set;
    }
}

// ---------------------------------------------------------------------------
// Depth sorter
// ---------------------------------------------------------------------------

void cHcSGNodeZSorter::draw() const
{
    cHcDrawInterface& draw = drawInterface();
    cHcZSortedSceneGraph* list = draw.mZSortedSceneGraph;
    // Nothing is queued while the sorted list itself is drawing, so when the list later draws this
    // node its children are drawn instead of being queued again.
    if (!draw.mZSortedDrawing && list != nullptr && draw.mDrawContext != nullptr)
    {
        const float depth = viewDepth(transformPoint(*draw.mDrawContext, mTransformID, mSortPoint));
        // A single non-null child is handed over by itself, otherwise the sorter node is; the
        // depth comes from the sort point moved by the sorter's transform.
        const bool handedOver =
            mChildCount == 1 && mChildren[0] != nullptr
                ? list->addNode(depth, *mChildren[0], false, mSingleChildTransform, mChildTransformID)
                : list->addNode(depth, *this, true, mSingleChildTransform, mChildTransformID);
        // When the list takes the node the subtree is left to the list; otherwise it is drawn now.
        if (handedOver)
            return;
    }
    drawChildren(*this);
}
