/*
 * Builds one model's pose from skeletal animations and turns it into world matrices. initialise
 * copies the geometry's bind-pose local matrices and parent indices, and sets up one binder per
 * animation slot; each binder maps animation bones to transform indices by name. A posing call
 * clears the static working arrays shared by every controller, lets the animations write rotation,
 * translation and scale for the transforms they reach (setting their bits), then rebuilds only
 * those local matrices. calculateWorldTransforms chains each local matrix onto its parent's final
 * matrix, so parents need lower indices than their children to use this frame's values.
 */
#include "scene/animation/shape_animation_controller.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "foundation/text/name.h"
#include "render/draw/matrix_pipeline.h"
#include "scene/animation/animation.h"
#include "scene/geometry/geometry.h"

namespace
{

// Byte alignment asked of the heap for both matrix arrays.
constexpr int kMatrixAlignment = 64;
// mScaleMode value meaning the local matrices carry the bind pose's own scale, which posing must
// put back.
constexpr int32_t kScaledTransforms = 2;

sMatrix4x4* allocMatrices(cFxMemoryHeap* heap, uint32_t count)
{
    // No transforms gives a null array without touching the heap; the callers' loops then run zero
    // times.
    if (count == 0)
        return nullptr;
    auto* matrices = static_cast<sMatrix4x4*>(
        heap->allocAligned(static_cast<int>(count * sizeof(sMatrix4x4)), kMatrixAlignment));
    FxAssertMsg(matrices != nullptr, "No room for %u matrices of an animated model", count);
    return matrices;
}

// The heap takes the block's size, so count must equal the count it was allocated with; release
// passes mTransformCount and mTransformCount + 1 to match initialise.
void freeMatrices(cFxMemoryHeap* heap, sMatrix4x4* matrices, uint32_t count)
{
    if (matrices != nullptr)
        heap->freeAligned(matrices, static_cast<int>(count * sizeof(sMatrix4x4)));
}

// Rotation q, scale s and translation t as a local-to-parent matrix (rows
// as the renderer reads them: row 3 the translation). The diagonal uses the
// four squares, exact for unit quaternions.
void buildLocal(sMatrix4x4& out, const cFxQuaternion& q, const cFxVector4& s, const cFxVector4& t)
{
    // The three rows are the rotation's axes, each times its own scale component. Example: q =
    // (0,0,0,1) and s = (2,3,4) give m[0] = 2, m[5] = 3 and m[10] = 4 with zero off-diagonals, and
    // row 3 is t.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    float* m = out.m;
    m[0] = s.x * (x * x + w * w - y * y - z * z);
    m[1] = s.x * (2 * x * y - 2 * z * w);
    m[2] = s.x * (2 * z * x + 2 * y * w);
    m[3] = 0.0f;
    m[4] = s.y * (2 * x * y + 2 * z * w);
    m[5] = s.y * (y * y + w * w - z * z - x * x);
    m[6] = s.y * (2 * y * z - 2 * x * w);
    m[7] = 0.0f;
    m[8] = s.z * (2 * z * x - 2 * y * w);
    m[9] = s.z * (2 * y * z + 2 * x * w);
    m[10] = s.z * (z * z + w * w - x * x - y * y);
    m[11] = 0.0f;
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
    m[15] = 1.0f;
}

} // namespace

// One pose's worth of storage shared by all controllers, so only one posing call may run at a
// time.
cFxQuaternion cShapeAnimationController::mWorkingQuaternions[kMaxTransforms];
cFxVector4 cShapeAnimationController::mWorkingTranslations[kMaxTransforms];
cFxVector4 cShapeAnimationController::mWorkingScales[kMaxTransforms];
// One bit per transform: 512 / 32 = 16 words.
uint32_t cShapeAnimationController::mCalculatedTransformsBuffer[kMaxTransforms / 32];
cFxBitArray cShapeAnimationController::mTransformsCalculated;

void cShapeAnimationController::staticInit()
{
    // Must run before the first clearWorkingPose, which clears these bits.
    mTransformsCalculated.init(kMaxTransforms, mCalculatedTransformsBuffer);
}

// ---- binder ----

void cAnimationShapeBinder::fixup(cAnimation* animation, const cHcGeometry* geometry)
{
    mAnimation = animation;
    mBoneCount = animation != nullptr ? animation->getNumAnimationBones() : 0;
    // Two bytes per bone, one uint16_t entry each.
    mBoneMap = mBoneCount != 0 ? static_cast<uint16_t*>(mHeap->alloc(static_cast<int>(mBoneCount * 2))) : nullptr;
    FxAssertMsg(mBoneCount == 0 || mBoneMap != nullptr, "No room for the bone map of %u bones", mBoneCount);
    fixupBoneMatrixIndicies(geometry);
}

void cAnimationShapeBinder::fixupBoneMatrixIndicies(const cHcGeometry* geometry)
{
    if (mBoneMap == nullptr)
        return;
    if (geometry == nullptr)
    {
        // Without geometry every bone is left unmapped, and the animation drives nothing.
        reset();
        return;
    }
    const unsigned int length = mAnimation->getMaxBoneNameLength();
    for (uint32_t b = 0; b < mBoneCount; ++b)
    {
        const int index =
            cShapeAnimationController::getHierarchyIndexFromBoneName(mAnimation->getBoneName(b), geometry, length);
        // −1 (not found) and any index that would collide with the 0xFFFF marker both become
        // kUnmapped.
        mBoneMap[b] = index < 0 || index >= kUnmapped ? kUnmapped : static_cast<uint16_t>(index);
    }
}

void cAnimationShapeBinder::reset()
{
    for (uint32_t b = 0; b < mBoneCount; ++b)
        mBoneMap[b] = kUnmapped;
}

// Frees with the stored count, not the animation's current one; a second call finds nothing to
// free.
void cAnimationShapeBinder::cleanUp()
{
    if (mBoneMap != nullptr)
        mHeap->free(mBoneMap, static_cast<int>(mBoneCount * 2));
    mBoneMap = nullptr;
    mBoneCount = 0;
    mAnimation = nullptr;
}

// ---- controller ----

cShapeAnimationController::cShapeAnimationController() : mHeap(gHcMainMemory) {}

cShapeAnimationController::~cShapeAnimationController()
{
    release();
}

// Binders were built with placement new in heap memory, so each is destroyed by hand before the
// block is freed with the same size.
void cShapeAnimationController::release()
{
    if (mBinders != nullptr)
    {
        for (uint32_t i = 0; i < mMaxAnimations; ++i)
        {
            mBinders[i].cleanUp();
            mBinders[i].~cAnimationShapeBinder();
        }
        mHeap->free(mBinders, static_cast<int>(mMaxAnimations * sizeof(cAnimationShapeBinder)));
    }
    freeMatrices(mHeap, mLocalTransforms, mTransformCount);
    freeMatrices(mHeap, mFinalTransforms, mTransformCount + 1);
    delete[] mBaseScaleX;
    delete[] mBaseScaleY;
    delete[] mBaseScaleZ;
    mBinders = nullptr;
    mLocalTransforms = mFinalTransforms = nullptr;
    mBaseScaleX = mBaseScaleY = mBaseScaleZ = nullptr;
}

void cShapeAnimationController::initialise(unsigned int maxAnimations, const cHcGeometry* geometry)
{
    const uint32_t count = geometry->mNumTransforms;
    if (count > kMaxTransforms)
        cDebugStream::stopMsg("A model of %u transforms cannot be animated: the pose holds %u", count,
                              kMaxTransforms);

    // Runs before mTransformCount is overwritten, so a second initialise frees the old arrays with
    // their old sizes.
    release();
    mBaseScaleX = mBaseScaleY = mBaseScaleZ = nullptr;

    mScaleMode = geometry->mRequiresScaledTransforms ? kScaledTransforms : 0;
    mGeometry = geometry;
    // Borrowed from the geometry; entry i is transform i's parent, and −1 means the root.
    mParentIndices = geometry->mTransformDependencies;

    mMaxAnimations = maxAnimations;
    mAnimationCount = 0;
    if (maxAnimations != 0)
    {
        mBinders = static_cast<cAnimationShapeBinder*>(
            mHeap->alloc(static_cast<int>(maxAnimations * sizeof(cAnimationShapeBinder))));
        FxAssertMsg(mBinders != nullptr, "No room for %u animation slots", maxAnimations);
        for (uint32_t i = 0; i < maxAnimations; ++i)
            new (&mBinders[i]) cAnimationShapeBinder(mHeap);
    }

    mTransformCount = count;
    mLocalTransforms = allocMatrices(mHeap, count);
    mFinalTransforms = allocMatrices(mHeap, count + 1);
    for (uint32_t i = 0; i < count; ++i)
        mLocalTransforms[i] = gIdentity;
    for (uint32_t i = 0; i <= count; ++i)
        mFinalTransforms[i] = gIdentity;

    if (mScaleMode == kScaledTransforms && count != 0)
    {
        // Per-axis scales of the bind-pose matrices, later multiplied into every posed scale.
        mBaseScaleX = new float[count];
        mBaseScaleY = new float[count];
        mBaseScaleZ = new float[count];
        for (uint32_t i = 0; i < count; ++i)
        {
            // The matrix's storage columns are the rows the renderer reads.
            mBaseScaleX[i] = geometry->mSourceLToPTransforms[i].getScaleX();
            mBaseScaleY[i] = geometry->mSourceLToPTransforms[i].getScaleY();
            mBaseScaleZ[i] = geometry->mSourceLToPTransforms[i].getScaleZ();
        }
    }
    // The bind pose replaces the identities written above; with no transforms the array is null
    // and the copy is skipped.
    if (count != 0)
        std::memcpy(mLocalTransforms, geometry->mSourceLToPTransforms, count * sizeof(sMatrix4x4));
}

bool cShapeAnimationController::addAnimation(cAnimation* animation)
{
    if (mAnimationCount >= mMaxAnimations)
        return false;
    // Slots fill in order and are never reused; a null animation still takes its slot.
    mBinders[mAnimationCount].fixup(animation, mGeometry);
    ++mAnimationCount;
    return true;
}

int cShapeAnimationController::getHierarchyIndexFromBoneName(const char* name, const cHcGeometry* geometry,
                                                             unsigned int length)
{
    // A bone name that fills its field has no terminator.
    char bounded[64];
    // At most 63 characters are copied. Example: length 100 and a 20-character name copy 20; a
    // 70-character name without a terminator copies 63.
    const std::size_t n = strnlen(name, std::min<std::size_t>(length, sizeof bounded - 1));
    std::memcpy(bounded, name, n);
    bounded[n] = 0;
    // The lookup gets the caller's length, not the copied count.
    return geometry->findTransformByName(cFxName<char>(bounded), static_cast<int>(length));
}

cAnimation* cShapeAnimationController::boundAnimation(unsigned int slot) const
{
    // Slots past the bound count read as unbound.
    return slot < mAnimationCount ? mBinders[slot].getAnimation() : nullptr;
}

void cShapeAnimationController::clearWorkingPose()
{
    // After this no transform counts as written, so scaleAndRebuild leaves untouched ones alone.
    mTransformsCalculated.clearAll();
    for (uint32_t i = 0; i < mTransformCount; ++i)
    {
        mWorkingQuaternions[i] = cFxQuaternion();
        mWorkingTranslations[i] = cFxVector4(0.0f, 0.0f, 0.0f, 0.0f);
        mWorkingScales[i] = cFxVector4(1.0f, 1.0f, 1.0f, 0.0f);
    }
}

void cShapeAnimationController::scaleAndRebuild()
{
    const uint32_t n = mTransformCount;
    if (mScaleMode == kScaledTransforms)
        for (uint32_t i = 0; i < n; ++i)
        {
            // Every entry is scaled, written or not. Example: animated scale 1 and bind scale 2
            // give 2.
            mWorkingScales[i].x *= mBaseScaleX[i];
            mWorkingScales[i].y *= mBaseScaleY[i];
            mWorkingScales[i].z *= mBaseScaleZ[i];
        }
    // Unwritten transforms keep whatever local matrix they last had: the bind pose or an earlier
    // posing.
    for (uint32_t i = 0; i < n; ++i)
        if (mTransformsCalculated.isBitSet(i))
            buildLocal(mLocalTransforms[i], mWorkingQuaternions[i], mWorkingScales[i], mWorkingTranslations[i]);
}

void cShapeAnimationController::setAtTime(unsigned int slot, float time, int, bool)
{
    cAnimation* animation = boundAnimation(slot);
    if (animation == nullptr)
        return;
    clearWorkingPose();
    animation->setAtTime(time, mBinders[slot].getBoneMap(), mTransformCount, mWorkingQuaternions,
                         mWorkingTranslations, mWorkingScales, mTransformsCalculated);
    // A child's final matrix is multiplied by its parent's, which now carries the parent's bind
    // scale. Dividing first cancels this: parent scale 2 and animated x 4 store 2, which comes
    // back as 4. Root transforms (p < 0) are not divided.
    if (mScaleMode == kScaledTransforms)
        for (uint32_t i = 0; i < mTransformCount; ++i)
        {
            const int32_t p = mParentIndices[i];
            if (p < 0)
                continue;
            mWorkingTranslations[i].x /= mBaseScaleX[p];
            mWorkingTranslations[i].y /= mBaseScaleY[p];
            mWorkingTranslations[i].z /= mBaseScaleZ[p];
        }
    scaleAndRebuild();
}

void cShapeAnimationController::setAtTimeBlendWithNMatching(unsigned int count, const unsigned int* animations,
                                                            const float* times, const float* weights, bool)
{
    if (count == 0)
        return;
    clearWorkingPose();
    // An unbound first slot leaves the cleared pose for the later slots to blend onto.
    if (cAnimation* first = boundAnimation(animations[0]))
        first->setAtTime(times[0], mBinders[animations[0]].getBoneMap(), mTransformCount, mWorkingQuaternions,
                         mWorkingTranslations, mWorkingScales, mTransformsCalculated);
    for (unsigned int k = 1; k < count; ++k)
    {
        cAnimation* animation = boundAnimation(animations[k]);
        if (animation == nullptr)
            continue;
        // Slot k uses weights[k − 1]. Example: count 3 blends slot 1 with weights[0] and slot 2
        // with weights[1].
        animation->blendAtTime(times[k], weights[k - 1], 1.0f - weights[k - 1], mBinders[animations[k]].getBoneMap(),
                               mTransformCount, mWorkingQuaternions, mWorkingTranslations, mWorkingScales,
                               mTransformsCalculated);
    }
    scaleAndRebuild();
}

void cShapeAnimationController::calculateWorldTransforms(sMatrix4x4* root, bool identityRoot)
{
    // Entry 0 is the root that transforms with parent −1 chain onto.
    mFinalTransforms[0] = identityRoot || root == nullptr ? gIdentity : *root;
    for (uint32_t i = 0; i < mTransformCount; ++i)
    {
        const int32_t p = mParentIndices[i];
        // −1 maps to entry 0; −2 and below are skipped and keep their previous final matrix.
        if (p <= -2)
            continue;
        // Local times parent, with translation in row 3, so the local matrix applies first.
        mFinalTransforms[i + 1] = hcMultiply(mLocalTransforms[i], mFinalTransforms[p + 1]);
    }
}
