// Drawing a model: its world transforms, the draw context one draw fills
// and makes current, the culling volumes that carry the model's maximum
// visible distance, and the drawing of one model at many places in one walk
// of its graph. Main thread only.

#include <alloca.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/memory/heaps/memory_heap.h"
#include "render/draw/affine_inverse.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/aa_cache.h"
#include "render/lighting/lighting_rig.h"
#include "scene/geometry/geometry.h"
#include "scene/nodes/node_draw_support.h"
#include "scene/nodes/scene_graph_node.h"

namespace
{

// Squared lengths up to this count as length 0.
constexpr float kZeroLengthSquared = 1.24726e-37f;
// Index of the far plane in a culling volume's plane array; setupCullingVolumes moves it only when
// the volume has more than this many planes.
constexpr int kFarPlane = 1;

using scene_nodes::drawInterface;

// A transform set over `matrices` with `model` as the instance's own matrix.
cHcTransformSet makeTransformSet(uint32_t count, const cFxMatrix4x4* matrices, const cFxMatrix4x4* model)
{
    // The set points at the caller's arrays and does not copy them, so `matrices` and `model` must
    // stay valid for as long as the set is used.
    cHcTransformSet set;
    set.mFlags = 0;
    set.mCount = count;
    set.mMatrices = matrices;
    set.mInstanceMatrix = model;
    return set;
}

} // namespace

// Walks the transforms in index order: a transform whose parent is -1 is a root and gets its local
// matrix alone when transformsAreWorld is set, or its local matrix multiplied with `model`
// otherwise; any other transform gets its local matrix multiplied with its parent's world matrix.
// The parent's world matrix is read from this same loop, so each parent index must be lower than
// its child's, or the child uses a matrix left from an earlier call.
void cHcGeometry::computeWorldTransforms(const cFxMatrix4x4& model, bool transformsAreWorld)
{
    for (uint32_t i = 0; i < mNumTransforms; ++i)
    {
        const int32_t parent = mTransformDependencies[i];
        if (parent == -1)
            mWorldTransforms[i] =
                transformsAreWorld ? mLocalTransforms[i] : hcMultiply(mLocalTransforms[i], model);
        else
            mWorldTransforms[i] = hcMultiply(mLocalTransforms[i], mWorldTransforms[parent]);
    }
}

// Returns the largest maximum visible distance over the LOD controllers; starting from 0 means no
// controllers gives 0 and negative distances never win. Controllers at 50 and 120 give 120.
float cHcGeometry::getMaxVisibleDistance() const
{
    float maximum = 0.0f;
    for (uint32_t i = 0; i < mLODControllerCount; ++i)
        maximum = std::max(maximum, mLODControllers[i].mMaxVisibleDistance);
    return maximum;
}

void cHcGeometry::draw(const cFxMatrix4x4& model, cHcOccluder* occluder, cHcLightingRig* rig,
                       cHcMaterialModifier* modifier, bool depthSort, int forcedLOD, bool transformsAreWorld,
                       cHcAACacheWii* aaCache)
{
    // Fills mWorldTransforms from `model`, then wraps them with `model` as the instance matrix
    // (index -1 of the set).
    computeWorldTransforms(model, transformsAreWorld);
    cHcTransformSet transforms = makeTransformSet(mNumTransforms, mWorldTransforms, &model);
    draw(transforms, occluder, rig, modifier, depthSort, forcedLOD, transformsAreWorld, aaCache);
}

void cHcGeometry::draw(cHcTransformSet& transforms, cHcOccluder* occluder, cHcLightingRig* rig,
                       cHcMaterialModifier* modifier, bool depthSort, int forcedLOD, bool transformsAreWorld,
                       cHcAACacheWii* aaCache)
{
    // Fields not set below (visibility set, viewpoint override, LOD offset and scale) stay as the
    // default-constructed instance data has them.
    cHcGeometryInstanceData instance;
    instance.mTransforms = &transforms;
    instance.mOccluder = occluder;
    instance.mLightingRig = rig;
    instance.mMaterialModifier = modifier;
    instance.mDepthSort = depthSort;
    instance.mForcedLOD = forcedLOD;
    instance.mTransformsAreWorld = transformsAreWorld;
    instance.mAACache = aaCache;
    draw(instance);
}

void cHcGeometry::draw(cHcGeometryInstanceData& instance)
{
    // With no transform set or no graph nothing is drawn, and the AA cache and rig are left
    // untouched.
    if (instance.mTransforms == nullptr || mRoot == nullptr)
        return;
    cHcDrawContext context;
    context.mTransformSet = *instance.mTransforms;
    context.mOccluder = instance.mOccluder;
    context.mLightingRig = instance.mLightingRig;
    context.mVisibilitySet = instance.mNamedObjectVisibility;
    context.mAACache = instance.mAACache;
    context.mMaterialModifier = instance.mMaterialModifier;
    context.mForcedLodIndex = instance.mForcedLOD;
    context.mViewpointOverride = instance.mViewpointOverride;
    context.mViewpoint[0] = instance.mViewpoint.x;
    context.mViewpoint[1] = instance.mViewpoint.y;
    context.mViewpoint[2] = instance.mViewpoint.z;
    context.mViewpoint[3] = instance.mViewpoint.w;
    context.mLodIndexOffset = instance.mLODIndexOffset;
    context.mLodDistanceScale = instance.mLODDistanceScale;
    context.mTransformsAreWorld = instance.mTransformsAreWorld;
    // setupCullingVolumes reads the transform set, the viewpoint fields and this distance, so all
    // of them are filled before it is called.
    context.mMaxVisibleDistance = getMaxVisibleDistance();
    setupCullingVolumes(context);
    if (instance.mAACache != nullptr)
    {
        // Each draw restarts the cache's skinned and reflective set counters at 0.
        instance.mAACache->mSkinnedSetIndex = 0;
        instance.mAACache->mReflectiveSetIndex = 0;
    }
    if (instance.mDepthSort)
        context.mDepthSortRequest = true;

    cHcDrawInterface& draw = drawInterface();
    // The context lives on this stack frame, so it is current only for the walk below and is
    // cleared before the function returns.
    draw.setDrawContext(context, false);
    mRoot->draw();
    // Light selectors in the graph narrow the rig; the next user finds it
    // whole again.
    if (instance.mLightingRig != nullptr)
        instance.mLightingRig->selectAll();
    draw.clearDrawContext(context, false);
}

// Builds the world culling volume from the draw interface's current one (or a default volume), and
// a model-space copy transformed by the affine inverse of the instance matrix, identity when the
// set has none. The far plane of both is then pushed out to the model's maximum visible distance
// measured from the eye.
void cHcGeometry::setupCullingVolumes(cHcDrawContext& context)
{
    cHcDrawInterface& draw = drawInterface();
    const cFxMatrix4x4* instanceMatrix = context.mTransformSet.getTransform(-1);
    const cFxMatrix4x4& m = instanceMatrix != nullptr ? *instanceMatrix : gIdentity;

    context.mWorldCullingVolume = draw.mCullingVolume != nullptr ? *draw.mCullingVolume : cHcCullingVolume();
    context.mModelCullingVolume = context.mWorldCullingVolume;
    context.mModelCullingVolume.transform(hcAffineInverse(m));

    float eye = 0.0f;
    if (context.mViewpointOverride)
    {
        const float* v = context.mViewpoint;
        const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
        // With an override the eye distance is the length of the whole four-component viewpoint:
        // (3, 4, 0, 0) gives 25, a distance of 5 and a base of -5. A near-zero length gives 0.
        eye = squared > kZeroLengthSquared ? std::sqrt(squared) : 0.0f;
    }
    else
    {
        // Without an override the eye term is element 14 of the world-to-view matrix.
        eye = draw.mMatrixPipeline.getMatrix(cHcMatrixPipeline::WORLD_SPACE, cHcMatrixPipeline::VIEW_SPACE)
                  ->m[14];
    }
    context.mFarPlaneBase = -eye;

    const cFxVector4& far = context.mWorldCullingVolume.mPlanes[kFarPlane];
    // Row j of the model matrix's 3 × 3 part applied to the far plane's normal.
    float scaled[3];
    // For a uniform scale of 2 and a far normal of (0, 0, 1), scaled is (0, 0, 2), squared is 4
    // and the model scale below is 0.5.
    for (int j = 0; j < 3; ++j)
        scaled[j] = m.m[4 * j] * far.x + m.m[4 * j + 1] * far.y + m.m[4 * j + 2] * far.z;
    const float squared = scaled[0] * scaled[0] + scaled[1] * scaled[1] + scaled[2] * scaled[2];
    context.mFarPlaneModelScale = squared > kZeroLengthSquared ? 1.0f / std::sqrt(squared) : 0.0f;
    // Far normal dotted with the model matrix's translation: with normal (0, 0, 1) and translation
    // (0, 0, 10) the offset is 10.
    context.mFarPlaneModelOffset = far.x * m.m[12] + far.y * m.m[13] + far.z * m.m[14];

    // Without a far plane (no view port set one) there is nothing to move.
    if (context.mWorldCullingVolume.mPlaneCount <= static_cast<uint32_t>(kFarPlane))
        return;
    // With a maximum distance of 120 and a base of -5 the world far plane's w is 115; with the
    // scale 0.5 and offset 10 above the model far plane's w is 0.5 × 125 = 62.5. A degenerate
    // model scale of 0 gives a model w of 0.
    const float worldDistance = context.mMaxVisibleDistance + context.mFarPlaneBase;
    context.mWorldCullingVolume.mPlanes[kFarPlane].w = worldDistance;
    context.mModelCullingVolume.mPlanes[kFarPlane].w =
        context.mFarPlaneModelScale * (worldDistance + context.mFarPlaneModelOffset);
}

// Fills only the given fields, the maximum visible distance and the culling volumes; every other
// field of *context stays as it was, and drawMultipleInstances hands in a freshly constructed one.
void cHcGeometry::createDrawContext(cHcDrawContext* context, const cHcTransformSet& transforms,
                                    cHcOccluder* occluder, cHcLightingRig* rig, cHcMaterialModifier* modifier,
                                    bool transformsAreWorld, cHcAACacheWii* aaCache)
{
    context->mTransformSet = transforms;
    context->mOccluder = occluder;
    context->mLightingRig = rig;
    context->mMaterialModifier = modifier;
    context->mTransformsAreWorld = transformsAreWorld;
    context->mAACache = aaCache;
    context->mMaxVisibleDistance = getMaxVisibleDistance();
    setupCullingVolumes(*context);
}

// Draws the model at each of the first `count` matrices in a single walk of the graph. With no
// instance buffer nothing is drawn; with n = 10 and a buffer of 8, only the first 8 are drawn.
void cHcGeometry::drawMultipleInstances(unsigned int n, const cFxMatrix4x4* matrices, cHcOccluder* occluder,
                                        cHcLightingRig* rig, cHcMaterialModifier* modifier)
{
    // The buffer bounds the instances one walk can draw.
    const uint32_t count = mInstanceRenderingDCBuffer != nullptr ? std::min<uint32_t>(n, mNumOfInstances) : 0;
    // Each instance gets its world transforms plus one more slot for its own instance matrix.
    const std::size_t perInstance = mNumTransforms + 1;
    cFxMatrix4x4* scratch = nullptr;
    if (count > 0)
    {
        // On the stack, aligned as the model's own arrays are.
        void* raw = alloca(sizeof(cFxMatrix4x4) * perInstance * count + kArrayAlignment);
        // Rounds the address up to the next multiple of kArrayAlignment, which the mask requires
        // to be a power of two: with 16, an address of 4100 becomes 4112.
        scratch = reinterpret_cast<cFxMatrix4x4*>((reinterpret_cast<uintptr_t>(raw) + kArrayAlignment - 1) &
                                                  ~static_cast<uintptr_t>(kArrayAlignment - 1));
    }
    for (uint32_t k = 0; k < count; ++k)
    {
        // Reconstructs the buffer slot so no field from a previous draw carries over.
        cHcDrawContext* context = new (&mInstanceRenderingDCBuffer[k]) cHcDrawContext();
        // computeWorldTransforms overwrites the shared mWorldTransforms for every instance, so
        // they are copied into this instance's own slice before the next instance is computed.
        computeWorldTransforms(matrices[k], false);
        cFxMatrix4x4* mine = scratch + k * perInstance;
        if (mNumTransforms > 0)
            std::memcpy(mine, mWorldTransforms, sizeof(cFxMatrix4x4) * mNumTransforms);
        // The instance matrix sits after the world transforms in scratch, which lives until this
        // function returns and so covers the walk below.
        mine[mNumTransforms] = matrices[k];
        const cHcTransformSet transforms = makeTransformSet(mNumTransforms, mine, &mine[mNumTransforms]);
        createDrawContext(context, transforms, occluder, rig, modifier, false, nullptr);
    }

    // One bit per instance, rounded up to whole words: 40 instances give 2 words and 64 bits, all
    // cleared before the walk.
    const uint32_t words = (count + 31) / 32;
    uint32_t* bits = words > 0 ? static_cast<uint32_t*>(alloca(sizeof(uint32_t) * words)) : nullptr;
    for (uint32_t w = 0; w < words; ++w)
        bits[w] = 0;
    cHcMultiDrawContext multi(count, cFxBitArray(words * 32, bits), mInstanceRenderingDCBuffer);
    if (mRoot != nullptr)
        mRoot->drawMulti(multi);
    if (rig != nullptr)
        rig->selectAll();
}

// Frees the old buffer to the heap it came from, with the size it was allocated with, and resets
// to the empty state before any new allocation, so every return path leaves either no buffer or a
// complete one.
void cHcGeometry::setUpInstanceRenderBuffer(unsigned int n, cFxMemoryHeap* heap)
{
    if (mInstanceRenderingDCBuffer != nullptr)
    {
        mInstanceDrawContextHeap->freeAligned(mInstanceRenderingDCBuffer,
                                              static_cast<int>(sizeof(cHcDrawContext) * mNumOfInstances));
    }
    mInstanceRenderingDCBuffer = nullptr;
    mNumOfInstances = 0;
    mInstanceDrawContextHeap = nullptr;
    // Without a heap, or beyond what one block can hold, there is no buffer
    // and multi-instance draws draw nothing.
    if (n == 0 || heap == nullptr || n > static_cast<unsigned int>(INT_MAX) / sizeof(cHcDrawContext))
        return;
    void* block = heap->allocAligned(static_cast<int>(sizeof(cHcDrawContext) * n), kArrayAlignment);
    if (block == nullptr)
        return;
    mInstanceRenderingDCBuffer = static_cast<cHcDrawContext*>(block);
    for (unsigned int i = 0; i < n; ++i)
        new (&mInstanceRenderingDCBuffer[i]) cHcDrawContext();
    mNumOfInstances = n;
    mInstanceDrawContextHeap = heap;
}

void cHcGeometry::staticTidyUp()
{
    // Leaves the geometry with no instance buffer, so later multi-instance draws draw nothing.
    setUpInstanceRenderBuffer(0, nullptr);
}
