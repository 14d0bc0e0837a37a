// The presenting host character ("host"): an animated model whose script
// sets moods, asks for named lists of animations and for voice-over lines.
// The host turns that into continuous body motion on channel 0 (a bind pose
// under everything, a breathing idle, random idle variations, talk
// animations that fit the line being spoken, scripted lists), plays the
// voice-over through the audio manager with its lip-sync on channel 1,
// blinks on channel 2, turns its eyes towards a target and reports the eye
// and shadow-joint positions to the script.
//
// Its debug pages refer to the host's own fields: they are added with the
// host and removed when it goes.
#pragma once

#include "entities/anims/anim_model.h"
#include "entities/anims/comp_lipsync.h"
#include "foundation/maths/fast_random_number_generator.h"

namespace FMOD
{
class Event;
}

class cHcBaseMaterial;

namespace Entity
{

class cMvHost : public cLuaAnimModel
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;
    // The eyes' bones, which get "position" in the host's table.
    static constexpr const char* kLeftEyeBoneName = "J_Eyeball_Left_1";
    static constexpr const char* kRightEyeBoneName = "J_Eyeball_Right_1";

    static constexpr int kHistoryLength = 10;
    static constexpr int kMaxVoiceTests = 100;
    static constexpr int kMaxTextureSwaps = 5;
    static constexpr int kMaxTalkCandidates = 50;
    static constexpr int kVisemeCount = 17;
    static constexpr const char* kVisemes[kVisemeCount] = {"AA", "AH", "OR", "OW", "OY", "EH", "IH", "AY", "EE",
                                                           "ER", "L",  "W",  "M",  "CONS", "CH", "F", "X"};
    // Seconds before the end of a body animation at which the next one
    // blends in.
    static constexpr float kNearEnd = 0.4f;

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    cMvHost(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName, Script::cScript& script,
            iLevelContext* level = nullptr, cLightingInfo* lighting = nullptr);

    bool update(float time, float timeStep) override;
    void loadAssets(cFxMemoryHeap& heap) override;
    void unloadAssets() override;
    // Turns the eyes towards their targets against the head's rotation.
    void applyBoneTransformations() override;

    // Voice-over: a line by event path and name; a stop (of the sound, and
    // back to breathing when the body plays a partial animation); forgetting
    // the last line so that it may be asked for again.
    void playVo(const cFxString<char>& path, const cFxString<char>& name, float volume);
    void stopVo(bool stopEvent, bool backToIdle);
    void clearVo();

    bool playBodyAnim(const cFxString<char>& name, bool looped, eAnimInterruptible interruptible);
    void attemptBeginAnimList(const cFxString<char>& list, const cFxString<char>& command);
    void beginAnimInAnimList(int index, const cFxString<char>& list, bool looped);
    void beginNextAnim();
    void beginNewAnimFromDefaultList();
    void beginBreatheIdle();
    // An entry of the current list other than the one in play; -1 for an
    // empty list.
    int pickRandomAnim();
    // An entry shorter than the voice time left and not the body
    // animation; -1 when none is.
    int pickSuitableTalkAnim(const cFxString<char>& list);
    // Channel 0 plays nothing but "breathe" and "bindpose".
    bool isOnlyBreatheAndBindposePlaying() const;
    int getLipsyncAnimIdx(const cFxString<char>& name) const { return findAnimIndex(name, false); }
    // The controller's world matrix at the transform's own index (that of
    // the transform before it), as the previous computation left it; null
    // without a pose or bone.
    const cFxMatrix4x4* getBoneWorldTransform(const cFxString<char>& bone) const;
    void writeBonePosToLua(const cFxString<char>& bone);
    // Each texture of the material named `remove` (exactly) becomes the
    // texture named `add`; a name that finds no texture changes nothing.
    static void swapTexture(const cFxString<char>& remove, const cFxString<char>& add, cHcBaseMaterial& material);
    void addToAnimHistory(const cFxString<char>& name);

    const cFxString<char>& getListName() const { return mListName; }
    int getListIndex() const { return mListIndex; }
    const cFxString<char>& getMode() const { return mMode; }
    const cFxString<char>& getBodyAnim() const { return mBodyAnim; }
    bool getIsBreathing() const { return mBreathing; }
    float getIdleTimer() const { return mIdleTimer; }
    float getBlinkInterval() const { return mBlinkInterval; }
    float getVoiceTimeLeft() const { return mVoiceTimeLeft; }
    bool isVoicePlaying() const { return mVoiceEvent != nullptr; }
    const cFxString<char>& getLastVoiceName() const { return mLastVoiceName; }
    int getVoiceTestCount() const { return mVoiceTestCount; }
    const cFxString<char16_t>& getHistory(int i) const { return mHistory[i]; }
    cCompLipsync& getLipsync() { return mLipsync; }

    static int mDebug_speechIdx;

protected:
    ~cMvHost() override;

private:
    void addDebugPages();
    void loadVoiceOverTests();
    void recordLipSyncAnims();
    void recordLipSyncAnim(const char* name);
    void updateDebugAnims();
    void updateVoiceTest();
    void updateBodyAnims(float time, float timeStep, bool& updated);
    void doBodyAnimNearCompletion();
    void updateBodyAnimDefaultTalkAnims();
    void updateBodyAnimDefaultIdleAnims(float timeStep);
    void updateLipsyncAnims(float timeStep);
    void updateBlinkAnims(float timeStep);
    void updateEyeballs();
    void updateTextureSwaps();
    // Starts a looped body animation by Lua name, blending in over 0.4 s and
    // the rest of channel 0 out, and names it in "veylaCurrentAnim".
    void blendInBodyLoop(const char* name);
    // Entries of "animLists"[list]; the Lua name and interruptible of entry
    // `index` (from 0), false when it has no name.
    int listLength(const cFxString<char>& list) const;
    bool readListEntry(const cFxString<char>& list, int index, cFxString<char>& name, int& interruptible) const;
    // Base ± variance of the table's "breathing" or "blinking".
    float randomInterval(const char* table);
    int loadTexTable(const char* key, cFxString<char>* names, int most) const;
    bool allNearEndOnChannelZero() const;
    // The transform of the eye, head or shadow bone in the loaded geometry,
    // looked up again only when the geometry changes; -1 when absent.
    enum eBone : int
    {
        kLeftEye,
        kRightEye,
        kHead,
        kShadowJoint,
        kBoneCount
    };
    int boneIndexOf(eBone bone) const;
    // `bone` names the bone's table in the host's table: a C string or an
    // interned key.
    template <class tName> void writeBonePosToLua(const tName& bone, int index);
    const cFxMatrix4x4* getBoneWorldTransform(int index) const;
    // With the table "proceduralAnimation"/"bones" on top of the stack; the
    // head's angles are those of its world matrix.
    void applyEyeTransform(const Script::cKey& bone, int index, bool mirror, const cFxVector4& head);

    cFxString<char> mLeftEyeBone{kLeftEyeBoneName};
    cFxString<char> mRightEyeBone{kRightEyeBoneName};
    float mIdleTimer = 0.0f;
    bool mBreathing = false;
    Script::cScript* mScript;
    cFxString<char> mListName;
    cFxString<char> mListCommand;
    cFxString<char> mMode;
    int mListLength = -1;
    cFxString<char> mBodyAnim;
    int mListIndex = -1;
    cFxString<char> mLastVoicePath;
    cFxString<char> mLastVoiceName;
    FMOD::Event* mVoiceEvent = nullptr;
    float mVoiceTimeLeft = 0.0f;
    cFxFastRandomNumberGenerator mRandom;
    float mBlinkTime = 0.0f;
    float mBlinkInterval = 0.0f;
    cCompLipsync mLipsync;
    bool mVoiceTestOn = false;
    float mTime = 0.0f;
    cFxString<char16_t> mHistory[kHistoryLength];
    bool mDebugActive = false;
    int mDebugIndex = 0;
    int mPreviousDebugIndex = 0;
    bool mDebugLooped = true;
    cFxString<char16_t> mDebugLuaName;
    cFxString<char16_t> mDebugFileName;
    cFxVector4 mSavedPosition{0.0f, 0.0f, 0.0f, 1.0f};
    bool mShowCurrentAnim = false;
    int mVoiceTestCount = 0;
    cFxString<char16_t> mVoiceTestPaths[kMaxVoiceTests];
    cFxString<char16_t> mVoiceTestEvents[kMaxVoiceTests];
    cFxString<char16_t> mTestPath;
    cFxString<char16_t> mTestEvent;
    cFxString<char> mShadowJoint;
    bool mHasShadowJoint = false;
    int mDebugPages[3] = {-1, -1, -1};
    // Fixed once the animations are registered.
    int mBindPoseIndex = -1;
    int mBreatheIndex = -1;
    int mBlinkIndex = -1;
    mutable const cHcGeometry* mBoneGeometry = nullptr;
    mutable int mBoneIndices[kBoneCount] = {-1, -1, -1, -1};
};

} // namespace Entity
