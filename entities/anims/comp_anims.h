// The animation component of an animated model: one record per animation
// of the model, played on numbered channels with blend-in and blend-out;
// the strengths of what plays become blend weights for the model's shape
// animation controller, which poses the skeleton. It also records the root
// displacement of animations that end and plays the timed 3D sound events
// of the boot-time sound-event table (anim_sound_events.h).
//
// Life: constructed with its owner (records added then) → loadAssets →
// per frame updateAnimation then updateWorldTransform (main thread only:
// the controller's working storage is shared) → unloadAssets → destroyed.
#pragma once

#include "entities/anims/anim_sound_events.h"
#include "foundation/maths/vector4.h"
#include "foundation/text/string.h"
#include "render/draw/matrix_pipeline.h"
#include "scene/geometry/geometry.h"

class cAnimation;
class cFxMemoryHeap;
class cShapeAnimationController;
struct lua_State;

namespace Entity
{

class cCompModel;

// Styles 1 and 2 run forwards, every other backwards.
enum eAnimStyle : int
{
    eAnimStyle_None = 0,
    eAnimStyle_Forward = 1,
    eAnimStyle_ForwardLooped = 2,
    eAnimStyle_Reverse = 3,
    eAnimStyle_ReverseLooped = 4,
};

// Stored with each start and not consulted here.
enum eAnimInterruptible : int
{
    eAnimInterruptible_No = 0,
    eAnimInterruptible_Yes = 1,
};

// One animation of the model. It plays while its blend state is not
// stopped.
struct sAnim
{
    enum eBlendState : int
    {
        kStopped = 0,
        kBlendingIn = 1,
        kFull = 2,
        kBlendingOut = 3,
    };

    // At full strength.
    void start(eAnimStyle style, int channel, eAnimInterruptible interruptible);
    // From strength 0, reaching 1 after blendTime seconds.
    void start(eAnimStyle style, float blendTime, int channel, eAnimInterruptible interruptible);
    void stop();
    // Blends out over blendTime seconds from the current strength.
    void stop(float blendTime);
    bool isPlaying() const { return mBlendState != kStopped; }
    bool isForwards() const { return mStyle == eAnimStyle_Forward || mStyle == eAnimStyle_ForwardLooped; }
    // 0 without a loaded animation.
    float getDuration() const;

    cFxString<char> mPath;
    cFxString<char> mName;
    cAnimation* mAnimation = nullptr;
    eAnimStyle mStyle = eAnimStyle_None;
    float mTime = 0.0f;
    float mStrength = 0.0f;
    float mStrengthRate = 0.0f;
    int mBlendState = kStopped;
    int mChannel = -1;
    eAnimInterruptible mInterruptible = eAnimInterruptible_Yes;
    int mAge = 0;
    int mLoopCount = 0;
    sAnimWithSoundEvents* mSoundEvents = nullptr;
    sSoundEvent* mNextSoundEvent = nullptr;
    bool mFull = true;
    bool mRootCheck = true;
    cFxVector4 mEndDisplacement;
    bool mRecordEndDisplacement = false;

private:
    void setUpSound();
};

// A root displacement recorded when an animation stopped.
struct sTranslationEvent
{
    bool mLooped = false;
    cFxVector4 mDisplacement;
    const sAnim* mAnim = nullptr;
};

class cCompAnims
{
public:
    cCompAnims(cCompModel& model, int capacity);
    ~cCompAnims();
    cCompAnims(const cCompAnims&) = delete;
    cCompAnims& operator=(const cCompAnims&) = delete;

    // The index of the record of that name, or a new record's; −1 when the
    // capacity is used up.
    int addAnim(const char* path, const char* name);
    // Creates the controller from `heap` and loads every record's file into
    // it; a file that does not load leaves its record silent.
    void loadAssets(cFxMemoryHeap& heap);
    void unloadAssets();
    // A new controller for the model's current geometry, the loaded
    // animations bound again in record order.
    void resetAnimController();

    int getAnimCount() const { return mAnimCount; }
    sAnim& getAnim(int anim) { return mAnims[anim]; }
    cShapeAnimationController* getAnimController() const { return mController; }
    cHcGeometryInstanceData& getGeometryInstanceData() { return mInstanceData; }
    const cHcTransformSet& getTransformSet() const { return mTransformSet; }

    // Stops what plays on the channel, then starts at full strength. A
    // record without a loaded animation does not start.
    void startPlaying(int anim, eAnimStyle style, int channel, eAnimInterruptible interruptible);
    // Blends in over blendTime; with stopOthers what else plays on the
    // channel blends out over the same time.
    void startPlaying(int anim, eAnimStyle style, float blendTime, bool stopOthers, int channel,
                      eAnimInterruptible interruptible);
    void stopAll(int channel);
    void stopPlaying(int anim);
    bool isPlaying(int anim) const { return mAnims[anim].isPlaying(); }
    bool isFullAnim(int anim) const { return mAnims[anim].mFull; }
    void setAsPartialAnim(int anim) { mAnims[anim].mFull = false; }
    void setBindposeIndex(int anim, int channel);
    // `end` makes the record report its end displacement when it stops;
    // `looped` is not acted on.
    void setTranslations(int anim, bool looped, bool end);
    // time / duration; 1 for an animation of no duration.
    float getAnimProgress(int anim) const;
    int getNumberOfAnimsPlayingOrBlending(int channel) const;
    bool areAnimsAboutToFinishOnChannel(int channel, float within, bool ignoreBindPose) const;
    // The root events recorded since the last call (null when none), and
    // their count.
    sTranslationEvent* getTranslationEventsAndReset(int& count);

    void updateAnimation(float timeStep, bool useForcedTime, float forcedTime);
    void updateWorldTransform(bool objectSpace);

    // Sound-event registration, from the boot-time script.
    // Runs "@app:Scripts/Sound/animationEvents.lua" in a script host of its
    // own and calls its "initialiseSoundEvents" with the interface object.
    static void initInterface();
    static void addEvent(cFxString<char16_t> animName, float time, cFxString<char> soundName);
    static void registerAnimSound(cFxString<char> soundName, cFxString<char> modelName, cFxString<char16_t> eventName,
                                  cFxString<char16_t> eventPath, float volume, float range1, float range2);
    // Filled by the script API: opens the interface's binding table in a
    // Lua state. Without it initInterface does nothing.
    static int (*mOpenInterfaceBinding)(lua_State*);

private:
    void updateSinglePlayingAnim(float timeStep, int anim);
    void normaliseBlendStrengths(int count);
    void processSingleChannelBlendStrengths(int start, int count);
    void doAnimTranslationCheck(int anim, bool looped);
    void playSoundEventsIfNeededForwards(sAnim& anim);
    void playSoundEventsIfNeededBackwards(sAnim& anim);
    void playSoundEvent(const sSoundEvent& event, const cFxVector4& position);
    cFxVector4 soundPosition(const sAnim& anim) const;
    void wrap(sAnim& anim, bool forwards);
    void createController();
    void destroyController();
    // The geometry the model draws (its instanced copy when it has one).
    const cHcGeometry* geometry() const;

    cCompModel& mModel;
    sAnim* mAnims = nullptr;
    int mAnimCount = 0;
    int mCapacity = 0;
    cHcTransformSet mTransformSet;
    cHcGeometryInstanceData mInstanceData;
    bool mObjectSpace = false;
    cShapeAnimationController* mController = nullptr;
    cFxMemoryHeap* mHeap = nullptr;
    int* mActiveList = nullptr;
    float* mTimes = nullptr;
    float* mWeights = nullptr;
    int mBindPoseIndex = -1;
    int mBindPoseChannel = -1;
    sTranslationEvent mRootEvents[1];
    int mRootEventCount = 0;
};

// The object the sound-event script receives; its methods forward to the
// static functions of cCompAnims.
class cCompAnimsInterface
{
public:
    void addEvent(cFxString<char16_t> animName, float time, cFxString<char> soundName)
    {
        cCompAnims::addEvent(animName, time, soundName);
    }
    void registerAnimSound(cFxString<char> soundName, cFxString<char> modelName, cFxString<char16_t> eventName,
                           cFxString<char16_t> eventPath, float volume, float range1, float range2)
    {
        cCompAnims::registerAnimSound(soundName, modelName, eventName, eventPath, volume, range1, range2);
    }
};

} // namespace Entity
