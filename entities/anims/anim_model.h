// The animated model entity ("animModel"): a basic model with an animation
// component. Its table lists the model's animations by Lua name, picks the
// one to play by name, style and rate, may force a sample time, rotate named
// bones for one pose and show or hide props (other entities of its list) at
// given times of given animations. It writes back what plays and how far it
// has got, and moves itself by the root displacement of animations that end.
// The host character builds on it.
//
// Life: constructed by the factory (the records added then) → loadAssets →
// update and render every frame (main thread: posing shares working storage)
// → unloadAssets → destroy.
#pragma once

#include "entities/anims/comp_anims.h"
#include "entities/models/basic_model.h"
#include "foundation/maths/matrix4x4.h"
#include "render/draw/matrix_pipeline.h"

class cHcTextureGroup;

namespace Entity
{

class cLuaAnimModel : public cLuaBasicModel
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    static constexpr int kMaxProps = 10;
    static constexpr int kMaxExtraMeshes = 10;

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // Registers the animations of "anims" in ascending "animPriorities".
    cLuaAnimModel(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                  Script::cScript& script, iLevelContext* level = nullptr, cLightingInfo* lighting = nullptr);

    bool update(float time, float timeStep) override;
    // Nothing while the debug switch for animated models is off.
    void render() override;
    // Animated models are not mirrored.
    void renderReflected() override {}
    void loadAssets(cFxMemoryHeap& heap) override;
    void unloadAssets() override;

    // The posed bones: the controller's world matrix of the transform, taken
    // into the world by the model's matrix when posing in object space. A
    // bone the model lacks, or no pose yet, answers with the frame's matrix.
    void getFramefromBone(cFxString<char> name, cFxMatrix4x4& out) const override;
    cFxMatrix4x4 getFramefromBoneIdx(int index) const override;

    // The procedural rotations of "proceduralAnimation", on a frame whose
    // table is read; each lasts for one world computation.
    virtual void applyBoneTransformations();

    // Starts the animation of that Lua name unless it is the one requested
    // last; without "useBlendedAnimations" everything on channel 0 stops
    // first. A name that is not registered starts nothing. Always true.
    bool changeAnim(cFxString<char> name, eAnimStyle style, int channel, eAnimInterruptible interruptible,
                    bool* full);
    // The component index of the first Lua name equal to `name` (in any
    // letter case unless case-sensitive); -1 when none.
    int findAnimIndex(const cFxString<char>& name, bool caseSensitive) const;
    // 0 for a name that is not registered or a clip that did not load.
    float getAnimDuration(const cFxString<char>& name) const;
    // Lua names of one file share one component record.
    void addAnim(const cFxString<char>& luaName, cFxString<char> path, const cFxString<char>& fileName);
    // "forward", "forwardLooped", "reverse", "reverseLooped"; any other text
    // gives style 0 (runs backwards once).
    static eAnimStyle animStyleFromString(const cFxString<char>& style);
    // The controller's writable local matrix of the bone; null without one.
    cFxMatrix4x4* getRelativeBoneTransformMatrix(const cFxString<char>& bone);
    // Puts back the local matrices saved before procedural rotations.
    void resetBoneTransformations();

    cCompAnims& getCompAnims() { return mAnims; }
    const cCompAnims& getCompAnims() const { return mAnims; }
    int getLuaNameCount() const { return mNameCount; }
    const cFxString<char>& getRequestedAnim() const { return mRequestedAnim; }
    const cFxString<char>& getPlayingAnim() const { return mPlayingAnim; }
    bool getIsProcedural() const { return mProcedural; }
    bool getUseObjectSpace() const { return mObjectSpace; }
    void setApplyRootDisplacement(bool apply) { mApplyRootDisplacement = apply; }
    int getPropCount() const { return mPropCount; }
    int getSavedMatrixCount() const { return mSavedMatrixCount; }

protected:
    ~cLuaAnimModel() override;

    // Steps of update and load.
    void updateProps(float timeStep);
    void updateTranslations();
    void loadPropAttachments();

private:
    struct sProp
    {
        iEntity* mEntity = nullptr;
        float mStartTime = -1.0f;
        float mEndTime = -1.0f;
        int mAnim = -1;
    };

    void registerAnims();
    void loadExtraMeshes(cFxMemoryHeap& heap);
    void releaseExtraMeshes();
    // One slot per transform of the current controller.
    void allocateSavedMatrices();
    void freeSavedMatrices();
    // The model's transform of that name; -1 without a geometry or bone.
    int boneIndex(const cFxString<char>& name) const;

    bool mProcedural = false;
    int mDeclaredCount = 0;
    cCompAnims mAnims;
    int mNameCount = 0;
    bool mApplyRootDisplacement = true;
    bool mObjectSpace = true;
    int mPropCount = 0;
    sProp mProps[kMaxProps];
    cFxString<char>* mLuaNames = nullptr;
    int* mAnimIndices = nullptr;
    cFxString<char> mRequestedAnim;
    cFxString<char> mPlayingAnim;
    // The record of mPlayingAnim: names are only ever added, so the first
    // match found when it started stays the first.
    int mPlayingIndex = -1;
    bool mFirstUpdate = true;
    cHcTextureGroup* mExtraTexGroups[kMaxExtraMeshes] = {};
    cHcGeometry* mExtraMeshes[kMaxExtraMeshes] = {};
    int mExtraMeshCount = -1;
    cFxString<char> mCurrentModel;
    bool mLoadTextureGroup = true;
    cFxMemoryHeap* mAssetHeap = nullptr;
    float mRateModifier = 1.0f;
    // Each slot's local matrix before this frame's rotation, and whether it
    // holds one: the storage is taken at load, not per frame.
    cFxMatrix4x4* mSavedBoneMatrices = nullptr;
    bool* mSavedBoneMatrixSet = nullptr;
    int mSavedMatrixCount = 0;
    // The posed matrices taken into the world for a draw in object space.
    cFxMatrix4x4* mDrawnMatrices = nullptr;
    int mDrawnMatrixCapacity = 0;
    cHcTransformSet mDrawnTransformSet;
};

} // namespace Entity
