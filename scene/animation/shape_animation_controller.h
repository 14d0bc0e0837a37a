// Poses the transform hierarchy of one model from skeletal animations and
// turns the pose into the world matrices the model is drawn with. Each
// animation bone drives the model transform of the same name (letter case
// aside, over the animation's bone-name length).
//
// Calling order: construct, initialise once, addAnimation per animation;
// then per frame one posing call and calculateWorldTransforms; destroy.
// Binding touches no shared storage and may run on any thread; posing uses
// the static working arrays and runs on the main thread only.
#pragma once

#include <cstdint>

#include "foundation/containers/bit_array.h"
#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector4.h"

class cAnimation;
class cFxMemoryHeap;
class cHcGeometry;

using sMatrix4x4 = cFxMatrix4x4;

// One animation slot: the animation and, per animation bone, the model
// transform it drives (0xFFFF: none).
class cAnimationShapeBinder
{
public:
    static constexpr uint16_t kUnmapped = 0xFFFF;

    explicit cAnimationShapeBinder(cFxMemoryHeap* heap) : mHeap(heap) {}

    // Binds the animation (null binds nothing): a bone map from the heap,
    // filled by name from the geometry, or unmapped throughout without one.
    void fixup(cAnimation* animation, const cHcGeometry* geometry);
    void fixupBoneMatrixIndicies(const cHcGeometry* geometry);
    void reset();
    // Releases the bone map and frees the slot.
    void cleanUp();

    cAnimation* getAnimation() const { return mAnimation; }
    const uint16_t* getBoneMap() const { return mBoneMap; }

private:
    cFxMemoryHeap* mHeap;
    cAnimation* mAnimation = nullptr;
    uint16_t* mBoneMap = nullptr;
    // The map's length, kept so that it is freed with its size even after
    // the animation has gone.
    uint32_t mBoneCount = 0;
};

class cShapeAnimationController
{
public:
    static constexpr uint32_t kMaxTransforms = 512;

    // Its heap is the main heap current now.
    cShapeAnimationController();
    ~cShapeAnimationController();
    cShapeAnimationController(const cShapeAnimationController&) = delete;
    cShapeAnimationController& operator=(const cShapeAnimationController&) = delete;

    // Binds to the geometry (which must outlive the controller) with
    // `maxAnimations` free slots; local transforms start as the bind pose,
    // final transforms as the identity. A geometry of more transforms than
    // the working arrays hold stops the program.
    void initialise(unsigned int maxAnimations, const cHcGeometry* geometry);
    // Binds the animation to the next slot (the first call slot 0); false
    // when every slot is bound. A null animation takes its slot unbound, so
    // that slots keep the callers' numbering.
    bool addAnimation(cAnimation* animation);

    // Poses the written transforms from one slot at `time`. An unbound slot
    // changes nothing. The last two arguments have no effect.
    void setAtTime(unsigned int animation, float time, int, bool);
    // Poses from `count` slots: the first sets the pose, slot k (k ≥ 1)
    // mixes in with weights[k − 1] against the rest; unbound slots are
    // skipped. Translations are not divided by the parents' bind scales.
    void setAtTimeBlendWithNMatching(unsigned int count, const unsigned int* animations, const float* times,
                                     const float* weights, bool);
    // Final transform 0 is the identity or *root; final transform i + 1 is
    // local i × the final transform of its parent. A transform whose parent
    // is −2 or less keeps its final transform.
    void calculateWorldTransforms(sMatrix4x4* root, bool identityRoot);

    // The model's transform for a bone name over at most `length`
    // characters, ignoring case; −1 when there is none.
    static int getHierarchyIndexFromBoneName(const char* name, const cHcGeometry* geometry, unsigned int length);

    // Gives the working bit array its storage; once at start-up, before any
    // posing.
    static void staticInit();

    // Entry 0 is the model root, entry i + 1 transform i.
    const sMatrix4x4* getFinalTransforms() const { return mFinalTransforms; }
    const sMatrix4x4* getLocalTransforms() const { return mLocalTransforms; }
    // Writable between posing and calculateWorldTransforms: a change lasts
    // until the next posing call overwrites the transform.
    sMatrix4x4* getLocalTransforms() { return mLocalTransforms; }
    uint32_t getTransformCount() const { return mTransformCount; }
    uint32_t getAnimationCount() const { return mAnimationCount; }
    const cAnimationShapeBinder& getBinder(unsigned int slot) const { return mBinders[slot]; }

    static cFxQuaternion mWorkingQuaternions[kMaxTransforms];
    static cFxVector4 mWorkingTranslations[kMaxTransforms];
    static cFxVector4 mWorkingScales[kMaxTransforms];
    static uint32_t mCalculatedTransformsBuffer[kMaxTransforms / 32];
    static cFxBitArray mTransformsCalculated;

private:
    cAnimation* boundAnimation(unsigned int slot) const;
    void clearWorkingPose();
    void scaleAndRebuild();
    void release();

    const cHcGeometry* mGeometry = nullptr;
    cAnimationShapeBinder* mBinders = nullptr;
    uint32_t mAnimationCount = 0;
    uint32_t mTransformCount = 0;
    sMatrix4x4* mLocalTransforms = nullptr;
    sMatrix4x4* mFinalTransforms = nullptr;
    cFxMemoryHeap* mHeap = nullptr;
    int32_t mScaleMode = 0;
    float* mBaseScaleX = nullptr;
    float* mBaseScaleY = nullptr;
    float* mBaseScaleZ = nullptr;
    uint32_t mMaxAnimations = 0;
    const int32_t* mParentIndices = nullptr;
};
