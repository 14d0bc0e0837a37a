/*
 * Implements the culling and level-of-detail nodes declared in the header. Boxes and spheres test
 * a context through passesCull, which both their draw and the shared drawMultiCulled template use.
 * Each draw saves the inside flags before the test and restores them after the children, so a flag
 * set in one subtree never reaches its siblings. The selector picks a child through getLODIndex,
 * which also moves the context's far planes. Its drawMulti gives each level its own exclusion set,
 * and its visitAll chooses which children a visit walks from the context's bias.
 */
#include "scene/nodes/bounding_nodes.h"

#include <alloca.h>

#include <algorithm>
#include <cmath>

#include "foundation/maths/maths.h"
#include "render/draw/culling_volume.h"
#include "scene/geometry/geometry.h"
#include "scene/nodes/node_draw_support.h"
#include "scene/nodes/occluder.h"
#include "scene/nodes/scene_graph_copier.h"
#include "scene/sorting/z_sorted_scene_graph.h"
#include "scene/visitors/visitor_context.h"
#include "scene/visitors/visitor_graph_node.h"

using namespace scene_nodes;

namespace
{

// Lengths at or below the library's smallest squared length count as exactly 0, so a degenerate
// box or a zero viewpoint gives a radius or distance of 0 rather than the root of a tiny value.
float lengthOrZero(float squared)
{
    return squared <= kFxSmallestSquaredLength ? 0.0f : std::sqrt(squared);
}

// The multi-instance draw of a culling node: instances whose node fails the
// cull are excluded below it; the children are drawn when any instance
// passes. Every instance's inside flags are restored after the children
// (and a sphere's unspent depth-sort requests dropped).
template <class tNode> void drawMultiCulled(const tNode& node, cHcMultiDrawContext& multi, bool clearSortRequest)
{
    const uint32_t count = multi.mInstanceCount;
    // Exclusion bits are packed 32 to a word: 40 instances need (40 + 31) / 32 = 2 words.
    const uint32_t wordCount = (count + 31) / 32;
    // The extra word keeps the alloca size above zero when there are no instances.
    uint32_t* words = static_cast<uint32_t*>(alloca(sizeof(uint32_t) * (wordCount + 1)));
    // The parent's exclusions are copied into this node's own set, so culled instances are
    // excluded only below this node; words the parent's set lacks start at 0, meaning not
    // excluded.
    for (uint32_t w = 0; w < wordCount; ++w)
        words[w] = multi.mExclusions.getWords() != nullptr && w < multi.mExclusions.getWordCount()
                       ? multi.mExclusions.getWords()[w]
                       : 0;
    cHcMultiDrawContext mine(count, cFxBitArray(wordCount * 32, words), multi.mContexts);
    // Flags are saved for every instance, excluded ones too, because the restore loop below walks
    // all of them.
    sInsideFlags* saved = static_cast<sInsideFlags*>(alloca(sizeof(sInsideFlags) * (count + 1)));
    bool anyVisible = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        cHcDrawContext& context = multi.mContexts[i];
        new (&saved[i]) sInsideFlags(context);
        if (multi.isExcluded(i))
            continue;
        // A failing instance is excluded only in mine; a passing one may have its inside flag set,
        // which its descendants then see.
        if (node.passesCull(context))
            anyVisible = true;
        else
            mine.mExclusions.setBit(i);
    }
    // When every instance is culled or excluded, the children are skipped altogether.
    if (anyVisible)
    {
        for (int c = 0; c < node.getChildCount(); ++c)
            if (const cHcSceneGraphNode* child = node.getChild(c))
                const_cast<cHcSceneGraphNode*>(child)->drawMulti(mine);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        cHcDrawContext& context = multi.mContexts[i];
        // For spheres the request is dropped on every instance, including excluded ones and ones
        // whose test returned early as outside, as in the single draw.
        if (clearSortRequest)
            context.mDepthSortRequest = false;
        saved[i].restore(context);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Box
// ---------------------------------------------------------------------------

void cHcSGBoundingBox::setBoxMax(const cFxVector4& corner)
{
    mBoxMax = corner;
    mBoxCentre = cFxVector4((mBoxMin.x + mBoxMax.x) * 0.5f, (mBoxMin.y + mBoxMax.y) * 0.5f,
                            (mBoxMin.z + mBoxMax.z) * 0.5f, (mBoxMin.w + mBoxMax.w) * 0.5f);
    // Example: min (0,0,0) and max (2,2,2) give centre (1,1,1), half-diagonal squared 3 and radius
    // √3 × 1.01 ≈ 1.749; w is averaged but takes no part in the radius.
    const float dx = mBoxMax.x - mBoxCentre.x;
    const float dy = mBoxMax.y - mBoxCentre.y;
    const float dz = mBoxMax.z - mBoxCentre.z;
    // Slightly larger, so that rounding never culls a corner.
    mBoxRadius = lengthOrZero(dx * dx + dy * dy + dz * dz) * 1.01f;
}

bool cHcSGBoundingBox::passesCull(cHcDrawContext& context) const
{
    // When an ancestor was already found wholly inside, every descendant box is inside too, so the
    // test is skipped; mIgnoreCullCheck always draws.
    if (mIgnoreCullCheck || context.mInside)
        return true;
    const cHcCullingVolume& volume = context.mModelCullingVolume;
    int32_t result = volume.cullSphere(mBoxCentre, mBoxRadius);
    // The sphere only encloses the box: a crossing sphere asks the box itself.
    if (result == cHcCullingVolume::kCrossing)
        result = volume.cullBox(mBoxMin, mBoxMax);
    if (result == cHcCullingVolume::kOutside)
        return false;
    // Inside sets the flag so that boxes below skip their own tests; the caller restores it after
    // the subtree.
    if (result == cHcCullingVolume::kInside)
        context.mInside = true;
    return true;
}

void cHcSGBoundingBox::draw() const
{
    cHcDrawContext* context = drawInterface().mDrawContext;
    // With no current draw context the children are drawn with no culling at all.
    if (context == nullptr)
    {
        drawChildren(*this);
        return;
    }
    // Saving before the test and restoring after the children keeps an inside flag found here from
    // reaching the siblings drawn after this box.
    const sInsideFlags saved(*context);
    if (passesCull(*context))
        drawChildren(*this);
    saved.restore(*context);
}

void cHcSGBoundingBox::drawMulti(cHcMultiDrawContext& multi) const
{
    drawMultiCulled(*this, multi, false);
}

void cHcSGBoundingBoxOccluded::draw() const
{
    const cHcDrawContext* context = drawInterface().mDrawContext;
    // The occluder is asked before the culling test, and only when the context has one; a hidden
    // box draws nothing and leaves the context untouched.
    if (context != nullptr && context->mOccluder != nullptr &&
        !context->mOccluder->isVisible(*this, mOcclusionHandle))
        return;
    cHcSGBoundingBox::draw();
}

// ---------------------------------------------------------------------------
// Sphere
// ---------------------------------------------------------------------------

bool cHcSGBoundingSphere::passesCull(cHcDrawContext& context) const
{
    if (mIgnoreCullCheck)
        return true;
    cFxVector4 centre = mCentre;
    float radius = mRadius;
    const cHcCullingVolume* volume = &context.mModelCullingVolume;
    // With a transform, the centre is moved by it and the radius grows by the largest axis scale
    // (radius 2 with scales 1, 3, 2 is tested as 6), and the world volume is used instead of the
    // model one. A missing transform leaves the radius unscaled but still tests in world space.
    if (mTransformID != -1)
    {
        centre = transformPoint(context, mTransformID, mCentre);
        const cFxMatrix4x4* m = context.mTransformSet.getTransform(mTransformID);
        if (m != nullptr)
            radius = mRadius * std::max({m->getScaleX(), m->getScaleY(), m->getScaleZ()});
        volume = &context.mWorldCullingVolume;
    }
    const int32_t result = volume->cullSphere(centre, radius);
    if (result == cHcCullingVolume::kOutside)
        return false;
    if (result == cHcCullingVolume::kInside)
        context.mInside = true;
    // Inside is recorded before any depth-sort handling, so it holds whether the subtree is drawn
    // now or queued.
    if (!context.mDepthSortRequest)
        return true;

    // Cleared before the list is asked, so the request is spent even when no list exists or the
    // list refuses the node.
    context.mDepthSortRequest = false;
    cHcZSortedSceneGraph* list = drawInterface().mZSortedSceneGraph;
    if (list == nullptr)
        return true;
    // A root-space sphere still needs its world position for the depth; a transformed sphere
    // reuses the centre computed above.
    const cFxVector4 world = mTransformID == -1 ? transformPoint(context, -1, mCentre) : centre;
    // Queued, the subtree is drawn with the list later in the frame.
    return !list->addNode(viewDepth(world), *this, true, false, -1);
}

void cHcSGBoundingSphere::draw() const
{
    cHcDrawContext* context = drawInterface().mDrawContext;
    if (context == nullptr)
    {
        drawChildren(*this);
        return;
    }
    const sInsideFlags saved(*context);
    if (passesCull(*context))
        drawChildren(*this);
    // The request is spent on the first sphere drawn, visible or not.
    context->mDepthSortRequest = false;
    saved.restore(*context);
}

void cHcSGBoundingSphere::drawMulti(cHcMultiDrawContext& multi) const
{
    drawMultiCulled(*this, multi, true);
}

// ---------------------------------------------------------------------------
// Level-of-detail selector
// ---------------------------------------------------------------------------

int cHcSGNodeLODSelector::getLevelCount() const
{
    return mLODController != nullptr ? static_cast<int>(mLODController->mLODCount) : 0;
}

int cHcSGNodeLODSelector::getLODIndex(cHcDrawContext& context) const
{
    if (mLODController == nullptr)
        return -1;
    const cHcGeometryLODController& controller = *mLODController;
    // The level point goes through the selector's transform. The context's maximum visible
    // distance becomes the controller's last visible distance, while the far planes move to the
    // controller's maximum one; neither is restored here.
    const cFxVector4 p = transformPoint(context, mTransformID, mPoint);

    context.mMaxVisibleDistance = controller.getLastVisibleDistance();
    setFarPlanes(context, controller.mMaxVisibleDistance);

    float distance = 0.0f;
    // A viewpoint override takes the length of the viewpoint vector and ignores the level point;
    // otherwise the view depth of the transformed point is used.
    if (context.mViewpointOverride)
    {
        const float* v = context.mViewpoint;
        distance = lengthOrZero(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    else
    {
        distance = viewDepth(p);
    }

    // A forced index skips the distance rule but still gets the offset below; otherwise the
    // distance is scaled first, so a scale of 2 picks a level as if the model were twice as far.
    int index = context.mForcedLodIndex != -1
                    ? context.mForcedLodIndex
                    : controller.getLODForDistance(distance * context.mLodDistanceScale);
    const int levels = getLevelCount();
    // The offset applies only to a real index below the last level: with 4 levels and offset 1,
    // index 1 becomes 2 while index 3 stays 3.
    if (context.mLodIndexOffset != 0 && index != -1 && index < levels - 1)
        index += context.mLodIndexOffset;
    return index;
}

void cHcSGNodeLODSelector::draw() const
{
    cHcDrawContext* context = drawInterface().mDrawContext;
    const int levels = getLevelCount();
    // With no draw context no level is drawn, only the children after the levels.
    if (context != nullptr)
    {
        const int index = getLODIndex(*context);
        // The index is checked against both the level count and the child count, so levels without
        // a child draw nothing.
        if (index >= 0 && index < levels && index < mChildCount && mChildren[index] != nullptr)
            mChildren[index]->draw();
    }
    // The children after the levels show at every distance.
    for (int i = levels; i < mChildCount; ++i)
        if (mChildren[i] != nullptr)
            mChildren[i]->draw();
}

void cHcSGNodeLODSelector::drawMulti(cHcMultiDrawContext& multi) const
{
    // Levels beyond the child count are dropped; with no levels the call returns before any child
    // is drawn, the children after the levels included.
    const int levels = std::min(getLevelCount(), static_cast<int>(mChildCount));
    if (levels <= 0)
        return;
    const uint32_t count = multi.mInstanceCount;
    const uint32_t wordCount = (count + 31) / 32;
    // One exclusion set per level, every instance excluded until it chooses
    // the level.
    uint32_t* words = static_cast<uint32_t*>(alloca(sizeof(uint32_t) * (wordCount * levels + 1)));
    // chosen marks the levels whose words are set up; the words of a level no instance picks are
    // never written or read.
    bool* chosen = static_cast<bool*>(alloca(sizeof(bool) * levels));
    for (int level = 0; level < levels; ++level)
        chosen[level] = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Instances excluded above are skipped without calling getLODIndex, so their far planes
        // are left alone; an index of -1 or past the levels puts the instance in no level.
        if (multi.isExcluded(i))
            continue;
        const int level = getLODIndex(multi.mContexts[i]);
        if (level < 0 || level >= levels)
            continue;
        uint32_t* mine = words + wordCount * level;
        // The first instance to pick a level sets every bit of that level's words, and each
        // instance that picks it clears its own bit. Example: of 3 instances, 0 and 2 pick level
        // 1, so in level 1's word only bit 1 and bits 3 to 31 stay set.
        if (!chosen[level])
        {
            chosen[level] = true;
            for (uint32_t w = 0; w < wordCount; ++w)
                mine[w] = ~0u;
        }
        mine[i / 32] &= ~(1u << (i % 32));
    }
    for (int level = 0; level < levels; ++level)
    {
        // Each chosen level child draws once, with its own exclusion set over the shared contexts.
        if (!chosen[level] || mChildren[level] == nullptr)
            continue;
        cHcMultiDrawContext levelMulti(count, cFxBitArray(wordCount * 32, words + wordCount * level),
                                       multi.mContexts);
        mChildren[level]->drawMulti(levelMulti);
    }
}

void cHcSGNodeLODSelector::visitAll(cHcVisitorGraphNode* visitor, cHcVisitorContext& context,
                                    unsigned long long skipMask)
{
    unsigned long long mask = skipMask;
    unsigned int index = 0;
    // The selector itself is visited first; the visitor may update the mask and the finished bits
    // before any child is walked.
    visitor->visitAllWithSingleSceneNode(*this, context, mask, index);

    const int levels = std::min(getLevelCount(), static_cast<int>(mChildCount));
    int level = -1;
    int start = 0;
    // LeastDetailed walks only the last level and MostDetailed only child 0, and each then goes on
    // from the first child after the levels. Any other bias leaves level -1 and start 0, so every
    // child is walked.
    if (context.mLodVisitBias == eLodVisitBias_LeastDetailed)
    {
        level = levels - 1;
        start = levels;
    }
    else if (context.mLodVisitBias == eLodVisitBias_MostDetailed)
    {
        level = levels > 0 ? 0 : -1;
        start = levels;
    }
    // Finished bits from the context are folded into the mask after each walk; once bit 0 is set,
    // the loop walks no further child.
    mask |= context.mFinishedMask;
    if (level >= 0 && mChildren[level] != nullptr)
    {
        mChildren[level]->visitAll(visitor, context, mask);
        mask |= context.mFinishedMask;
    }
    for (int i = start; i < mChildCount && (mask & 1u) == 0; ++i)
    {
        if (mChildren[i] != nullptr)
            mChildren[i]->visitAll(visitor, context, mask);
        mask |= context.mFinishedMask;
    }
}

float cHcSGNodeLODSelector::findMaxVisibleDistance()
{
    // The base answer is widened by the controller's own distance and stored back, so the
    // controller's maximum never shrinks.
    float largest = cHcSceneGraphNode::findMaxVisibleDistance();
    if (mLODController == nullptr)
        return largest;
    largest = std::max(largest, mLODController->mMaxVisibleDistance);
    mLODController->mMaxVisibleDistance = largest;
    return largest;
}

void cHcSGNodeLODSelector::copyReferences(cHcSceneGraphCopier& copier)
{
    // The copy then points at the copier's counterpart of the controller, not at the source
    // model's.
    mLODController = copier.copyOf(mLODController);
}
