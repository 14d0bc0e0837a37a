/*
 * Drives the host character each frame from its Lua table: it starts body animations from named
 * lists or from mood banks according to mMode ("talk" or "idle"), plays voice-over events and
 * starts their lip-sync, blinks, writes eye and shadow-joint positions back to Lua, turns the eyes
 * procedurally, swaps textures on request and feeds three debug menu pages. The list state
 * (mListName, mListIndex, mListLength, mListCommand), mBodyAnim and mVoiceTimeLeft are shared by
 * the body, voice and debug paths. In update, debug handling and the body animations come first,
 * and the base model update inside updateBodyAnims decides whether textures, lip-sync, blinks and
 * eyes run that frame. In loading, the base clips come first, then the visemes are registered,
 * then the lip-sync loads its tables.
 */
#include "entities/anims/host.h"

#include <algorithm>
#include <cstring>

extern "C"
{
#include "lua.h"
}

#include "entities/factory.h"
#include "entities/lua/entity_keys.h"
#include "entities/models/shared_assets.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/maths/random.h"
#include "game/script/script.h"
#include "render/materials/base_material.h"
#include "render/textures/texture.h"
#include "scene/animation/animation.h"
#include "scene/animation/shape_animation_controller.h"
#include "scene/geometry/geometry.h"
#include "services/audio/audio_manager.h"
#include "services/debug/debug_menu.h"

namespace Entity
{

// Static, so every host shares one voice-test selection; the debug menu modifies it and
// updateVoiceTest wraps it back into range.
int cMvHost::mDebug_speechIdx = 0;

namespace
{

// Voice event names that act as commands instead of sounds: the first stops the voice, and the
// second also lets stopVo return the body to breathing.
constexpr const char* kStopAll = "VO_COMMAND_STOP_ALL";
constexpr const char* kStopAllAndAnims = "VO_COMMAND_STOP_ALL_AND_ANIMS";
// Fills the kHead slot of boneIndexOf's table; the other bone names come from members.
constexpr const char* kHeadBone = "J_Head_Facial_1";
// End displacements shorter than this (squared) are not worth a move.
constexpr float kLeastDisplacementSquared = 0.01f;

// The keys of the host's table read or written every frame.
constinit const Script::cKey kKeyDebugLoopAnims("debugLoopAnims");
constinit const Script::cKey kKeyRequestedAnimList("requestedAnimList");
constinit const Script::cKey kKeyAnimListName("animListName");
constinit const Script::cKey kKeyAnimListCommand("animListCommand");
constinit const Script::cKey kKeyProceduralAnimation("proceduralAnimation");
constinit const Script::cKey kKeyRotation("rotation");
constinit const Script::cKey kKeyVoClearVo("voClearVo");
constinit const Script::cKey kKeyVoEventName("voEventName");
constinit const Script::cKey kKeyVoEventPath("voEventPath");
constinit const Script::cKey kKeyVoVolume("voVolume");
constinit const Script::cKey kKeyVoForcePlay("voForcePlay");
constinit const Script::cKey kKeyShadowJointTranslation("shadowJointTranslation");
constinit const Script::cKey kKeyShouldSwapTextures("shouldSwapTextures");
constinit const Script::cKey kKeyVeylaCurrentAnim("veylaCurrentAnim");
constinit const Script::cKey kKeyIsLipsyncActive("isLipsyncActive");
// Each eye's Lua table field is named by its bone, both for the written position and for the
// procedural rotation read back.
constinit const Script::cKey kKeyLeftEyeBone(cMvHost::kLeftEyeBoneName);
constinit const Script::cKey kKeyRightEyeBone(cMvHost::kRightEyeBoneName);

// Pushes table[key] of the table on top when it is a table and returns
// true; pushes nothing otherwise.
template <class tName> bool pushTable(const Script::cScript& script, const tName& key)
{
    // Reads from the table already on top of the stack, usually the host's self table pushed by
    // pushLuaSelf.
    script.stackPushField(key);
    lua_State* L = script.getLuaState();
    if (lua_istable(L, -1))
        return true;
    // Pops the non-table value so the stack is unchanged on false; on true the caller must pop the
    // pushed table.
    lua_pop(L, 1);
    return false;
}

} // namespace

iEntity* cMvHost::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                sFactoryData* data)
{
    // Without factory data the host has no level context and no lighting manager.
    return create<cMvHost>(nullptr, owner, Type, cFxString<char16_t>(path), script,
                           data != nullptr ? data->mLevel : nullptr,
                           data != nullptr ? data->mLightingMngrEnt : nullptr);
}

// The lip-sync plays on animation channel 1, while list and mood animations are judged on channel
// 0.
cMvHost::cMvHost(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                 Script::cScript& script, iLevelContext* level, cLightingInfo* lighting)
    : cLuaAnimModel(owner, type, fullName, script, level, lighting), mScript(&script), mLipsync(1, script)
{
    // A negative index means the model has no such animation; every later use checks for that.
    mBindPoseIndex = findAnimIndex(cFxString<char>("bindpose"), true);
    mBreatheIndex = findAnimIndex(cFxString<char>("breathe"), true);
    mBlinkIndex = findAnimIndex(cFxString<char>("blink"), true);
    addDebugPages();
    loadVoiceOverTests();
    // Only a script that names shadowJointName gets the shadow joint written back in update.
    mHasShadowJoint = script.tryReadString(getFullName(), "shadowJointName", mShadowJoint);
}

cMvHost::~cMvHost()
{
    // The menu lock is held for every removal; a negative page was never added, and each slot is
    // set to -1 after removal.
    const Debug::cMenuLock lock;
    for (int& page : mDebugPages)
    {
        if (page >= 0)
            Debug::menuRemoveItem(page);
        page = -1;
    }
}

void cMvHost::addDebugPages()
{
    // Hosts are built with their level on the worker.
    const Debug::cMenuLock lock;
    const int history = Debug::menuAddPage(cFxString<char16_t>(u"Veyla animation history"), true);
    for (int i = 0; i < kHistoryLength; ++i)
        Debug::menuAddDisplay(history, cFxString<char16_t>::format("Animation %d:", i), mHistory[i], true);
    const int body = Debug::menuAddPage(cFxString<char16_t>(u"Veyla body anim test"), true);
    Debug::menuAddModifier(body, cFxString<char16_t>(u"body anim index"), mDebugIndex, true);
    Debug::menuAddDisplay(body, cFxString<char16_t>(u"lua anim name"), mDebugLuaName, true);
    Debug::menuAddDisplay(body, cFxString<char16_t>(u"filename"), mDebugFileName, true);
    Debug::menuAddModifier(body, cFxString<char16_t>(u"display current anim"), mShowCurrentAnim, true);
    const int lipsync = Debug::menuAddPage(cFxString<char16_t>(u"Lipsync test"), true);
    Debug::menuAddModifier(lipsync, cFxString<char16_t>(u"test voId (loops)"), mVoiceTestOn, true);
    Debug::menuAddModifier(lipsync, cFxString<char16_t>(u"sample index"), mDebug_speechIdx, true);
    Debug::menuAddDisplay(lipsync, cFxString<char16_t>(u"eventPath"), mTestPath, true);
    Debug::menuAddDisplay(lipsync, cFxString<char16_t>(u"voId"), mTestEvent, true);
    // The page ids are kept so the destructor can remove exactly these pages.
    mDebugPages[0] = history;
    mDebugPages[1] = body;
    mDebugPages[2] = lipsync;
}

// Reads the voice tests from appconfig.lua through a throwaway script; each entry is a pair, [0]
// the project path and [1] the event name.
void cMvHost::loadVoiceOverTests()
{
    Script::cScript config(cFxString<char>("temp debug loading"));
    mVoiceTestCount = 0;
    // An unreadable config leaves zero tests, which turns updateVoiceTest into a no-op.
    if (!config.doFile(cFxString<char>("@app:scripts/appconfig.lua")))
        return;
    const cFxString<char> list("appConfig/debug/voiceOverTests");
    // The entry count is capped at kMaxVoiceTests, so with more entries the extra ones are never
    // read.
    const int count = std::min(config.getChildCount(list), static_cast<int>(kMaxVoiceTests));
    for (int i = 0; i < count; ++i)
    {
        const cFxString<char> entry = cFxString<char>::format("appConfig/debug/voiceOverTests/[%d]", i);
        config.tryReadWideString(entry, "[0]", mVoiceTestPaths[i]);
        config.tryReadWideString(entry, "[1]", mVoiceTestEvents[i]);
    }
    mVoiceTestCount = count;
}

// ---- loading ----

void cMvHost::loadAssets(cFxMemoryHeap& heap)
{
    // The base load comes first so each animation record has its clip before the bones and end
    // displacements are examined.
    cLuaAnimModel::loadAssets(heap);
    cCompAnims& anims = getCompAnims();
    const int bindPose = mBindPoseIndex;
    if (bindPose >= 0)
    {
        anims.setBindposeIndex(bindPose, 0);
        const cAnimation* pose = anims.getAnim(bindPose).mAnimation;
        // Without a bind-pose clip there is nothing to tell a partial
        // animation by.
        if (pose != nullptr)
        {
            // The bind pose's bone count is the yardstick: a clip with any other count is marked
            // partial, with no root check and no end displacement.
            const unsigned int bones = pose->getNumAnimationBones();
            for (int i = 0; i < anims.getAnimCount(); ++i)
            {
                sAnim& anim = anims.getAnim(i);
                if (i == bindPose || anim.mAnimation == nullptr)
                    continue;
                if (anim.mAnimation->getNumAnimationBones() != bones)
                {
                    anims.setAsPartialAnim(i);
                    anim.mRootCheck = false;
                    continue;
                }
                anim.mRootCheck = true;
                // Reads the translation of bone 0 at the clip's end; with no bones the vector
                // stays at the origin with w 1.
                cFxVector4 end(0.0f, 0.0f, 0.0f, 1.0f);
                if (bones > 0)
                    anim.mAnimation->getBoneTranslation(0, anim.getDuration(), &end);
                end.z = -end.z;
                // Example: an end of (0.05, 0, 0.05) gives 0.005, below 0.01, so the displacement
                // is zeroed and translations are switched off. An end of (0.1, 0, 0) gives exactly
                // 0.01, so it is stored with w 0 and the third setTranslations flag is set.
                if (end.x * end.x + end.y * end.y + end.z * end.z < kLeastDisplacementSquared)
                {
                    anim.mEndDisplacement = cFxVector4(0.0f, 0.0f, 0.0f, 1.0f);
                    anims.setTranslations(i, false, false);
                }
                else
                {
                    anim.mEndDisplacement = cFxVector4(end.x, end.y, end.z, 0.0f);
                    anims.setTranslations(i, false, true);
                }
            }
        }
    }
    // Visemes are registered once the records have clips and before the lip-sync loads, so it can
    // resolve them.
    recordLipSyncAnims();
    mLipsync.loadAssets(heap);
}

void cMvHost::unloadAssets()
{
    // The viseme pointers into the animation records are dropped before the base unload releases
    // those records.
    mLipsync.removeVisemeAnims();
    mLipsync.unloadAssets();
    cLuaAnimModel::unloadAssets();
}

void cMvHost::recordLipSyncAnims()
{
    // A viseme the model has no animation for is skipped silently in recordLipSyncAnim.
    for (const char* viseme : kVisemes)
        recordLipSyncAnim(viseme);
}

void cMvHost::recordLipSyncAnim(const char* name)
{
    const int index = findAnimIndex(cFxString<char>(name), true);
    if (index >= 0)
        mLipsync.addVisemeAnim(cFxString<char>(name), getCompAnims().getAnim(index));
}

// ---- per frame ----

bool cMvHost::update(float time, float timeStep)
{
    // Kept for the time stamp that addToAnimHistory writes.
    mTime = time;
    updateDebugAnims();
    bool updated = false;
    // updated reports whether the base model advanced; when it did not, lip-sync, blinks and eyes
    // are left untouched this frame.
    updateBodyAnims(time, timeStep, updated);
    if (updated)
    {
        if (shouldReadFromLua())
            updateTextureSwaps();
        updateLipsyncAnims(timeStep);
        updateBlinkAnims(timeStep);
        updateEyeballs();
    }
    // Writes back to Lua whether or not the animations advanced.
    if (shouldWriteToLua())
    {
        if (mHasShadowJoint && getGeom() != nullptr)
        {
            const cFxMatrix4x4 joint = getFramefromBoneIdx(boneIndexOf(kShadowJoint));
            cFxVector4 translation;
            joint.getTranslation(translation);
            pushLuaSelf();
            mScript->stackWriteXyz(kKeyShadowJointTranslation, translation);
            popLuaSelf();
        }
        // The lip-sync flag is mirrored to Lua on every frame that writes, so scripts can poll it.
        mScript->writeBool(getFullName(), kKeyIsLipsyncActive, mLipsync.isActive());
    }
    return true;
}

// Reads self.requestedAnimList, with name and command, and begins it only when the name differs
// from the list already running. A request left in place therefore does not restart its list every
// frame.
void cMvHost::updateBodyAnims(float time, float timeStep, bool& updated)
{
    lua_State* L = mScript->getLuaState();
    pushLuaSelf();
    if (pushTable(*mScript, kKeyRequestedAnimList))
    {
        cFxString<char> name;
        cFxString<char> command;
        const bool named = mScript->tryStackReadString(kKeyAnimListName, name);
        mScript->tryStackReadString(kKeyAnimListCommand, command);
        // Pops the request table before popLuaSelf, keeping pushes and pops paired.
        lua_pop(L, 1);
        if (named && name.length() > 0 && !(name == mListName))
            attemptBeginAnimList(name, command);
    }
    popLuaSelf();

    // While a debug animation loops the root displacement is switched off; updateDebugAnims saves
    // and restores the position around it.
    setApplyRootDisplacement(!mDebugActive);
    updated = cLuaAnimModel::update(time, timeStep);
    if (!updated)
        return;
    // A running list takes precedence over the mode defaults and advances once channel 0 is about
    // to finish, or when only breathing and the bind pose play there.
    if (mListName.length() > 0)
    {
        if (allNearEndOnChannelZero() || isOnlyBreatheAndBindposePlaying())
            doBodyAnimNearCompletion();
    }
    else if (mMode == "talk")
        updateBodyAnimDefaultTalkAnims();
    else if (mMode == "idle")
        updateBodyAnimDefaultIdleAnims(timeStep);
}

bool cMvHost::allNearEndOnChannelZero() const
{
    return getCompAnims().areAnimsAboutToFinishOnChannel(0, kNearEnd, true);
}

// Also true when nothing plays on channel 0 at all.
bool cMvHost::isOnlyBreatheAndBindposePlaying() const
{
    const int breathe = mBreatheIndex;
    const int bindPose = mBindPoseIndex;
    const cCompAnims& anims = getCompAnims();
    for (int i = 0; i < anims.getAnimCount(); ++i)
    {
        // getAnim is non-const, so the const_cast lets this const method read a record.
        const sAnim& anim = const_cast<cCompAnims&>(anims).getAnim(i);
        if (anim.isPlaying() && anim.mChannel == 0 && i != breathe && i != bindPose)
            return false;
    }
    return true;
}

// When the current body animation is a full one, breathing is blended in as channel 0 nears its
// end, and the host is hidden when its location is "offScreen". The list only moves on once that
// body animation has stopped. Partial or unknown body animations fall straight through to the next
// step.
void cMvHost::doBodyAnimNearCompletion()
{
    const int body = findAnimIndex(mBodyAnim, true);
    if (body >= 0 && getCompAnims().isFullAnim(body))
    {
        if (allNearEndOnChannelZero())
        {
            blendInBodyLoop("breathe");
            cFxString<char> location;
            if (tryReadString("currentLocation", location) && location == "offScreen")
            {
                pushLuaSelf();
                mScript->stackWriteBool("visible", false);
                popLuaSelf();
            }
        }
        if (getCompAnims().isPlaying(body))
            return;
    }
    // A SingleRandom list ends after its single pick.
    bool done = mListCommand == "SingleRandom";
    // Example: with length 3 and index 2 the list is at its end; Repeat sets the index to -1 so
    // beginNextAnim plays entry 0 again, and any other command finishes.
    if (mListIndex >= mListLength - 1)
    {
        if (mListCommand == "Repeat")
            mListIndex = -1;
        else
            done = true;
    }
    if (done)
    {
        // Clearing the Lua request and mListName hands control back to the mode defaults, and the
        // talk defaults start at once.
        writeString("requestedAnimList", "");
        mListName = cFxString<char>();
        updateBodyAnimDefaultTalkAnims();
    }
    else
        beginNextAnim();
}

// While a voice plays, a new default talk animation starts whenever channel 0 is free. Once the
// voice stops, the host goes back to breathing, which also switches mMode to "idle".
void cMvHost::updateBodyAnimDefaultTalkAnims()
{
    if (isVoicePlaying())
    {
        if (allNearEndOnChannelZero() || isOnlyBreatheAndBindposePlaying())
            beginNewAnimFromDefaultList();
    }
    else
        beginBreatheIdle();
}

// Idle alternates: after a random breathing interval a default idle animation starts and clears
// mBreathing, and when it nears its end breathing resumes with a fresh interval.
void cMvHost::updateBodyAnimDefaultIdleAnims(float timeStep)
{
    mIdleTimer -= timeStep;
    if (mBreathing)
    {
        if (mIdleTimer < 0.0f)
            beginNewAnimFromDefaultList();
    }
    else if (allNearEndOnChannelZero())
        beginBreatheIdle();
}

// Reads baseFrequency and randomVariance from self[table], both 0 when the table is missing, and
// returns a value centred on the base. For example, base 4 and variance 1 with a draw of 0.5 give
// 3.5.
float cMvHost::randomInterval(const char* table)
{
    lua_State* L = mScript->getLuaState();
    float base = 0.0f;
    float variance = 0.0f;
    pushLuaSelf();
    if (pushTable(*mScript, table))
    {
        mScript->tryStackReadFloat("baseFrequency", base);
        mScript->tryStackReadFloat("randomVariance", variance);
        lua_pop(L, 1);
    }
    popLuaSelf();
    return base + mRandom.nextFloat32(2.0f * variance) - variance;
}

// Plays the named loop if the model has it, but reports the name to Lua in either case.
void cMvHost::blendInBodyLoop(const char* name)
{
    const int index = findAnimIndex(cFxString<char>(name), true);
    if (index >= 0)
        getCompAnims().startPlaying(index, eAnimStyle_ForwardLooped, kNearEnd, true, 0, eAnimInterruptible_Yes);
    writeString(kKeyVeylaCurrentAnim, name);
}

// Restarts the breathe loop only when it is not already playing, so repeated calls do not reset
// it.
void cMvHost::beginBreatheIdle()
{
    mBreathing = true;
    mMode = "idle";
    mIdleTimer = randomInterval("breathing");
    if (mBreatheIndex < 0 || !getCompAnims().isPlaying(mBreatheIndex))
        blendInBodyLoop("breathe");
}

// Records the body animation and its history entry as well as starting it; always returns true.
bool cMvHost::playBodyAnim(const cFxString<char>& name, bool looped, eAnimInterruptible interruptible)
{
    changeAnim(name, looped ? eAnimStyle_ForwardLooped : eAnimStyle_Forward, 0, interruptible, nullptr);
    mBodyAnim = name;
    addToAnimHistory(name);
    return true;
}

// The entry count of self.animLists[list], or 0 when either table is missing.
int cMvHost::listLength(const cFxString<char>& list) const
{
    lua_State* L = mScript->getLuaState();
    int length = 0;
    pushLuaSelf();
    if (pushTable(*mScript, "animLists"))
    {
        if (pushTable(*mScript, list.getCStr()))
        {
            length = mScript->stackGetChildCount();
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    popLuaSelf();
    return length;
}

bool cMvHost::readListEntry(const cFxString<char>& list, int index, cFxString<char>& name, int& interruptible) const
{
    lua_State* L = mScript->getLuaState();
    bool found = false;
    pushLuaSelf();
    if (pushTable(*mScript, "animLists"))
    {
        if (pushTable(*mScript, list.getCStr()))
        {
            // Lua arrays start at 1, so list index i is read from [i + 1].
            lua_rawgeti(L, -1, index + 1);
            if (lua_istable(L, -1))
            {
                // An entry is {name, interruptible}; only the name decides success, and
                // interruptible keeps the caller's default when it is absent.
                found = mScript->tryStackReadString(1, name);
                mScript->tryStackReadInt(2, interruptible);
            }
            // Pops the entry, whatever its type, and the list table.
            lua_pop(L, 2);
        }
        lua_pop(L, 1);
    }
    popLuaSelf();
    return found;
}

void cMvHost::attemptBeginAnimList(const cFxString<char>& list, const cFxString<char>& command)
{
    // The name is stored before anything starts, so the next frame's request check sees this list
    // as running.
    mListName = list;
    mListCommand = command;
    mListLength = listLength(list);
    int start = 0;
    // SingleRandom starts at a random entry when there is more than one; Repeat plays its first
    // animation looped.
    if (command == "SingleRandom" && mListLength > 1)
        start = mRandom.nextInt32(mListLength);
    beginAnimInAnimList(start, list, command == "Repeat");
}

void cMvHost::beginAnimInAnimList(int index, const cFxString<char>& list, bool looped)
{
    // The index is recorded even when nothing starts, so beginNextAnim still moves past a missing
    // entry.
    mListIndex = index;
    cFxString<char> name;
    int interruptible = eAnimInterruptible_Yes;
    // An entry that is not there starts nothing.
    if (index < 0 || !readListEntry(list, index, name, interruptible))
        return;
    // An entry naming the animation already playing is not restarted.
    if (name == mBodyAnim)
        return;
    mBodyAnim = name;
    playBodyAnim(name, looped, static_cast<eAnimInterruptible>(interruptible));
    writeString(kKeyVeylaCurrentAnim, name);
}

void cMvHost::beginNextAnim()
{
    // Later entries always play unlooped; Repeat instead wraps the index in
    // doBodyAnimNearCompletion.
    beginAnimInAnimList(mListIndex + 1, mListName, false);
}

// Picks the list named by self.animLists.moodBanks[currentMood][mMode]. mBreathing is cleared
// first, so in idle mode a missing bank lets the idle logic fall back to breathing once channel 0
// nears its end.
void cMvHost::beginNewAnimFromDefaultList()
{
    mBreathing = false;
    lua_State* L = mScript->getLuaState();
    cFxString<char> list;
    bool found = false;
    pushLuaSelf();
    const cFxString<char> mood = mScript->stackReadString("currentMood");
    if (pushTable(*mScript, "animLists"))
    {
        if (pushTable(*mScript, "moodBanks"))
        {
            if (pushTable(*mScript, mood.getCStr()))
            {
                found = mScript->tryStackReadString(mMode.getCStr(), list);
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    popLuaSelf();
    if (!found)
        return;
    mListLength = listLength(list);
    const bool talk = mMode == "talk";
    // Talk chooses by fit to the remaining voice time and idle at random; an empty idle list
    // yields -1, which beginAnimInAnimList ignores.
    const int index = talk ? pickSuitableTalkAnim(list) : pickRandomAnim();
    if (!talk || index >= 0)
    {
        beginAnimInAnimList(index, list, false);
        return;
    }
    // No talk animation fits, so the filler loops instead, and only once: it is not restarted
    // while it already plays.
    if (mBodyAnim == "talk_Filler")
        return;
    mBodyAnim = "talk_Filler";
    blendInBodyLoop("talk_Filler");
}

int cMvHost::pickRandomAnim()
{
    if (mListLength < 1)
        return -1;
    // Avoids repeating mListIndex. Example: length 4, last index 2, a draw of 2 becomes 1, and a
    // draw of 0 against a last index of 0 becomes 1.
    int r = FxRand() % mListLength;
    if (mListLength >= 2 && r == mListIndex)
        r = r == 0 ? r + 1 : r - 1;
    return r;
}

// Returns a list index, not a model animation index.
int cMvHost::pickSuitableTalkAnim(const cFxString<char>& list)
{
    int candidates[kMaxTalkCandidates];
    int count = 0;
    // Candidates are entries other than the current body animation, present in the model with a
    // clip, and shorter than the voice time left. The scan stops once kMaxTalkCandidates are
    // found, so later entries cannot be chosen then.
    for (int i = 0; i < mListLength && count < kMaxTalkCandidates; ++i)
    {
        cFxString<char> name;
        int interruptible = 0;
        if (!readListEntry(list, i, name, interruptible) || name == mBodyAnim)
            continue;
        const int index = findAnimIndex(name, false);
        // An animation the model lacks is no candidate.
        if (index < 0 || getCompAnims().getAnim(index).mAnimation == nullptr)
            continue;
        if (getAnimDuration(name) < mVoiceTimeLeft)
            candidates[count++] = i;
    }
    if (count == 0)
        return -1;
    return candidates[mRandom.nextInt32(count)];
}

// ---- voice-over and lip-sync ----

void cMvHost::updateLipsyncAnims(float timeStep)
{
    // The lip-sync is advanced before this frame's Lua requests are read, so a line started below
    // first advances next frame.
    mLipsync.update(timeStep);
    lua_State* L = mScript->getLuaState();
    pushLuaSelf();
    mScript->stackPushField(kKeyVoClearVo);
    // Any non-nil voClearVo forgets the last voice so the same event can play again; the field is
    // then reset to nil, making it a one-shot.
    const bool clear = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (clear)
    {
        clearVo();
        mScript->stackWriteNil(kKeyVoClearVo);
    }
    cFxString<char> name;
    if (mScript->tryStackReadString(kKeyVoEventName, name))
    {
        if (name == kStopAll)
            stopVo(true, false);
        else if (name == kStopAllAndAnims)
            stopVo(true, true);
        else
        {
            cFxString<char> path;
            float volume = 0.0f;
            const bool hasPath = mScript->tryStackReadString(kKeyVoEventPath, path);
            const bool hasVolume = mScript->tryStackReadFloat(kKeyVoVolume, volume);
            bool forced = false;
            // voForcePlay is reset to false once read, so a forced replay happens only once.
            if (mScript->tryStackReadBool(kKeyVoForcePlay, forced) && forced)
                mScript->stackWriteBool(kKeyVoForcePlay, false);
            // voEventName stays set in Lua, and only a changed path or name, or a force, plays it
            // again; a path and a volume are both required.
            if (hasPath && hasVolume && (forced || !(path == mLastVoicePath) || !(name == mLastVoiceName)))
                playVo(path, name, volume);
        }
    }
    popLuaSelf();
    if (isVoicePlaying())
    {
        // When the voice time runs out the voice is stopped without calling event_stop.
        mVoiceTimeLeft -= timeStep;
        if (mVoiceTimeLeft <= 0.0f)
            stopVo(false, false);
    }
}

void cMvHost::playVo(const cFxString<char>& path, const cFxString<char>& name, float volume)
{
    // When performDVDRead reports false, nothing at all changes.
    if (!Audio::cAudioManager::performDVDRead())
        return;
    if (isVoicePlaying())
        stopVo(true, false);
    mVoiceEvent = Audio::cAudioManager::getSoundEvent(path, name, false);
    cDebugStream::outputDebug("playVO getSoundEvent passed\n");
    // An event the projects lack plays nothing.
    if (mVoiceEvent != nullptr)
        Audio::cAudioManager::event_play(mVoiceEvent, volume);
    // Milliseconds to seconds, for example 2500 gives 2.5. This is set even when no event was
    // found, so talk animations and lip-sync run without sound.
    mVoiceTimeLeft = static_cast<float>(Audio::cAudioManager::event_getDuration(path, name)) / 1000.0f;
    mLastVoicePath = path;
    mLastVoiceName = name;
    mMode = "talk";
    // A new talk animation starts only when the body is breathing, on the filler, or not running
    // any list.
    if (mBodyAnim == "breathe" || mBodyAnim == "talk_Filler" || mListName.length() == 0)
        beginNewAnimFromDefaultList();
    // A line that speech.bin lacks leaves the lip-sync as it was.
    mLipsync.startLipsync(name);
}

void cMvHost::stopVo(bool stopEvent, bool backToIdle)
{
    if (!isVoicePlaying())
        return;
    if (stopEvent)
        Audio::cAudioManager::event_stop(mVoiceEvent, true);
    // Returns to breathing only when the current body animation is known and is not a full one.
    if (backToIdle)
    {
        const int body = findAnimIndex(mBodyAnim, true);
        if (body >= 0 && !getCompAnims().isFullAnim(body))
            beginBreatheIdle();
    }
    // When the model has an animation named after the voice event, that animation is stopped;
    // otherwise the lip-sync is.
    const int spoken = findAnimIndex(mLastVoiceName, false);
    if (spoken >= 0)
        getCompAnims().stopPlaying(spoken);
    else
        mLipsync.stopLipsync();
    mVoiceEvent = nullptr;
    // The -1 puts the voice time below zero.
    mVoiceTimeLeft = -1.0f;
}

void cMvHost::clearVo()
{
    // With the last path and name forgotten, the next identical request plays again.
    mLastVoicePath = cFxString<char>();
    mLastVoiceName = cFxString<char>();
}

// ---- blinks, eyes, textures ----

void cMvHost::updateBlinkAnims(float timeStep)
{
    // When the accumulated time reaches the interval, a blink starts on channel 2 and a new
    // interval is drawn from self.blinking.
    mBlinkTime += timeStep;
    if (mBlinkTime < mBlinkInterval)
        return;
    mBlinkTime = 0.0f;
    if (mBlinkIndex >= 0)
        getCompAnims().startPlaying(mBlinkIndex, eAnimStyle_Forward, 2, eAnimInterruptible_Yes);
    mBlinkInterval = randomInterval("blinking");
}

void cMvHost::updateEyeballs()
{
    if (getGeom() == nullptr)
        return;
    // Each eye's position goes to self[boneName].position.
    writeBonePosToLua(kKeyLeftEyeBone, boneIndexOf(kLeftEye));
    writeBonePosToLua(kKeyRightEyeBone, boneIndexOf(kRightEye));
}

int cMvHost::boneIndexOf(eBone bone) const
{
    const cHcGeometry* geometry = getGeom();
    // The indices are cached per geometry pointer and recomputed whenever it changes; a null
    // geometry or an empty name gives -1. A change of a bone name alone does not refresh the
    // cache.
    if (geometry != mBoneGeometry)
    {
        mBoneGeometry = geometry;
        // Indexed by eBone, so this order must follow the enum's order.
        const cFxString<char> names[kBoneCount] = {mLeftEyeBone, mRightEyeBone, cFxString<char>(kHeadBone),
                                                   mShadowJoint};
        for (int i = 0; i < kBoneCount; ++i)
            mBoneIndices[i] = geometry != nullptr && names[i].length() > 0 ? findBone(*geometry, names[i]) : -1;
    }
    return mBoneIndices[bone];
}

void cMvHost::writeBonePosToLua(const cFxString<char>& bone)
{
    const cHcGeometry* geometry = getGeom();
    // Looks the bone up by name on every call, with no caching.
    writeBonePosToLua(bone.getCStr(), geometry != nullptr ? findBone(*geometry, bone) : -1);
}

template <class tName> void cMvHost::writeBonePosToLua(const tName& bone, int index)
{
    const cFxMatrix4x4 frame = getFramefromBoneIdx(index);
    cFxVector4 position;
    frame.getTranslation(position);
    pushLuaSelf();
    // The table is popped only when stackEnsureTable succeeded, keeping the stack balanced.
    if (mScript->stackEnsureTable(bone, true))
    {
        mScript->stackWriteXyz(Keys::kPosition, position);
        lua_pop(mScript->getLuaState(), 1);
    }
    popLuaSelf();
}

const cFxMatrix4x4* cMvHost::getBoneWorldTransform(const cFxString<char>& bone) const
{
    const cHcGeometry* geometry = getGeom();
    return getBoneWorldTransform(geometry != nullptr ? findBone(*geometry, bone) : -1);
}

const cFxMatrix4x4* cMvHost::getBoneWorldTransform(int index) const
{
    const cShapeAnimationController* controller = getCompAnims().getAnimController();
    // A missing controller or an index out of range, including -1, gives null.
    if (controller == nullptr || index < 0 || index >= static_cast<int>(controller->getTransformCount()))
        return nullptr;
    return &controller->getFinalTransforms()[index];
}

void cMvHost::applyBoneTransformations()
{
    lua_State* L = mScript->getLuaState();
    pushLuaSelf();
    // Reads self.proceduralAnimation.bones; if either table is missing, nothing turns and the
    // stack is restored.
    if (!pushTable(*mScript, kKeyProceduralAnimation))
    {
        popLuaSelf();
        return;
    }
    if (!pushTable(*mScript, Keys::kBones))
    {
        lua_pop(L, 1);
        popLuaSelf();
        return;
    }
    // The head's world matrix is the previous computation's: turning an eye
    // changes only its local matrix, so both eyes see the same head.
    cFxVector4 head(0.0f, 0.0f, 0.0f, 0.0f);
    if (const cFxMatrix4x4* headMatrix = getBoneWorldTransform(boneIndexOf(kHead)))
        cLuaFrame::convertNormalisedMatrixToEuler(*headMatrix, head);
    // The left eye mirrors yaw; each eye is turned by its Lua rotation minus the head's Euler
    // angles.
    applyEyeTransform(kKeyLeftEyeBone, boneIndexOf(kLeftEye), true, head);
    applyEyeTransform(kKeyRightEyeBone, boneIndexOf(kRightEye), false, head);
    // Pops the bones and proceduralAnimation tables.
    lua_pop(L, 2);
    popLuaSelf();
}

void cMvHost::applyEyeTransform(const Script::cKey& bone, int index, bool mirror, const cFxVector4& head)
{
    cShapeAnimationController* controller = getCompAnims().getAnimController();
    if (controller == nullptr || index < 0 || index >= static_cast<int>(controller->getTransformCount()))
        return;
    cFxMatrix4x4& local = controller->getLocalTransforms()[index];
    lua_State* L = mScript->getLuaState();
    cFxVector4 target(0.0f, 0.0f, 0.0f, 0.0f);
    // A missing eye table leaves the target at zero, so the eye turns by the negated head angles.
    if (pushTable(*mScript, bone))
    {
        mScript->tryStackReadXyz(kKeyRotation, target);
        lua_pop(L, 1);
    }
    cFxVector4 d(target.x - head.x, target.y - head.y, target.z - head.z, 0.0f);
    if (mirror)
        d.y = -d.y;
    // Rotates the local matrix in place, in Y, X, Z order.
    local.rotateY(d.y);
    local.rotateX(d.x);
    local.rotateZ(d.z);
}

// Copies consecutive strings from self[key][1], [2], and so on, stopping at the first non-string
// or at most entries; returns how many were copied.
int cMvHost::loadTexTable(const char* key, cFxString<char>* names, int most) const
{
    lua_State* L = mScript->getLuaState();
    int count = 0;
    pushLuaSelf();
    if (pushTable(*mScript, key))
    {
        for (int i = 1; count < most; ++i)
        {
            cFxString<char> name;
            if (!mScript->tryStackReadString(i, name))
                break;
            names[count++] = name;
        }
        lua_pop(L, 1);
    }
    popLuaSelf();
    return count;
}

void cMvHost::swapTexture(const cFxString<char>& remove, const cFxString<char>& add, cHcBaseMaterial& material)
{
    // Only the first kMaxTextures slots are examined.
    const int count = std::min(material.getTextureByNameCount(), static_cast<int>(cHcBaseMaterial::kMaxTextures));
    for (int i = 0; i < count; ++i)
    {
        const cHcTexture* texture = material.mTextures[i];
        if (texture == nullptr || std::strcmp(texture->getName().getCStr(), remove.getCStr()) != 0)
            continue;
        // Every slot named remove is replaced; when the add texture cannot be found, the slot
        // keeps its texture.
        if (cHcTexture* replacement = cHcTexture::find(cFxName<char>(add)))
            material.mTextures[i] = replacement;
    }
}

void cMvHost::updateTextureSwaps()
{
    bool swap = false;
    if (!tryReadBool(kKeyShouldSwapTextures, swap) || !swap)
        return;
    cFxString<char> remove[kMaxTextureSwaps];
    cFxString<char> add[kMaxTextureSwaps];
    loadTexTable("texturesToRemove", remove, kMaxTextureSwaps);
    // The two tables pair up by position, and only as many pairs as there are additions are
    // applied.
    const int adds = loadTexTable("texturesToAdd", add, kMaxTextureSwaps);
    // The shared geometry: every entity showing the model sees the change.
    if (cHcGeometry* geometry = getModel().getGeom())
        for (uint32_t m = 0; m < geometry->mMaterialCount; ++m)
            if (cHcBaseMaterial* material = geometry->getMaterial(static_cast<int>(m)))
                for (int j = 0; j < adds; ++j)
                    swapTexture(remove[j], add[j], *material);
    // The request flag is reset even when no geometry was found, so each request is handled once.
    pushLuaSelf();
    mScript->stackWriteBool(kKeyShouldSwapTextures, false);
    popLuaSelf();
}

// ---- history and debug pages ----

void cMvHost::addToAnimHistory(const cFxString<char>& name)
{
    // Shifts the history down one slot, dropping the oldest; the newest entry goes to slot 0.
    for (int i = kHistoryLength - 1; i > 0; --i)
        mHistory[i] = mHistory[i - 1];
    const int index = findAnimIndex(name, true);
    const cFxString<char> file = index >= 0 ? getCompAnims().getAnim(index).mName : cFxString<char>();
    // Shows the Lua name, the record's file name and the current time.
    mHistory[0] = cFxString<char16_t>::format("%s (%s) %f", name.getCStr(), file.getCStr(), mTime);
}

void cMvHost::updateDebugAnims()
{
    cFxString<char> current;
    if (mShowCurrentAnim)
        tryReadString(kKeyVeylaCurrentAnim, current);
    Debug::setCustomDataVisible(mShowCurrentAnim);
    Debug::setCustomData(current);
    updateVoiceTest();

    lua_State* L = mScript->getLuaState();
    int count = 0;
    pushLuaSelf();
    if (pushTable(*mScript, kKeyDebugLoopAnims))
    {
        count = mScript->stackGetChildCount();
        lua_pop(L, 1);
    }
    popLuaSelf();
    // Wraps the menu index. Example with 5 loop entries: -1 becomes 4, and 5 becomes 0.
    if (mDebugIndex < 0)
        mDebugIndex = count > 0 ? count - 1 : 0;
    else if (mDebugIndex >= count)
        mDebugIndex = 0;

    if (mDebugIndex != mPreviousDebugIndex)
    {
        // The position is saved when debugging starts and restored when the index returns to 0,
        // undoing any drift of the looped animations.
        if (mPreviousDebugIndex == 0)
            mSavedPosition = getPosition();
        else if (mDebugIndex == 0)
        {
            setPosition(mSavedPosition);
            pushLuaSelf();
            updateMatrix();
            if (shouldWriteToLua())
                writePositionToLua();
            popLuaSelf();
        }
        mPreviousDebugIndex = mDebugIndex;
    }
    // Index 0 means off; while active, updateBodyAnims stops applying root displacement.
    mDebugActive = mDebugIndex > 0;
    if (!mDebugActive)
        return;
    cFxString<char> name;
    pushLuaSelf();
    if (pushTable(*mScript, kKeyDebugLoopAnims))
    {
        // Menu index i reads Lua entry i + 1.
        mScript->tryStackReadString(mDebugIndex + 1, name);
        lua_pop(L, 1);
    }
    popLuaSelf();
    const int index = findAnimIndex(name, true);
    if (index < 0)
        return;
    // The debug animation loops and is started only when not already playing.
    if (!getCompAnims().isPlaying(index))
        getCompAnims().startPlaying(index, eAnimStyle_ForwardLooped, kNearEnd, true, 0, eAnimInterruptible_Yes);
    mDebugLuaName = cFxString<char16_t>(name);
    mDebugFileName = cFxString<char16_t>(getCompAnims().getAnim(index).mName);
    writeString(kKeyVeylaCurrentAnim, name);
}

void cMvHost::updateVoiceTest()
{
    if (mVoiceTestCount > 0)
    {
        // Wraps the shared test index like the debug index, or pins it to 0 when there are no
        // tests.
        if (mDebug_speechIdx < 0)
            mDebug_speechIdx = mVoiceTestCount - 1;
        else if (mDebug_speechIdx >= mVoiceTestCount)
            mDebug_speechIdx = 0;
    }
    else
        mDebug_speechIdx = 0;
    if (mVoiceTestCount == 0)
        return;
    const cFxString<char> project(mVoiceTestPaths[mDebug_speechIdx]);
    mTestPath = cFxString<char16_t>(project + "/root");
    mTestEvent = mVoiceTestEvents[mDebug_speechIdx];
    if (!mVoiceTestOn || isVoicePlaying())
        return;
    const cFxString<char> path(mTestPath);
    const cFxString<char> event(mTestEvent);
    // Loads the test's project when the event is not yet known to the audio manager.
    if (!Audio::cAudioManager::checkSoundEventExist(path, event))
        Audio::cAudioManager::musicProject_load("gamesvo/" + project + ".fev");
    // Forgetting the last voice and writing the request fields makes updateLipsyncAnims play the
    // test, and it repeats each time the voice ends while the test is on.
    clearVo();
    pushLuaSelf();
    mScript->stackWriteString("voEventName", event);
    mScript->stackWriteString("voEventPath", path);
    mScript->stackWriteFloat("voVolume", 1.0f);
    popLuaSelf();
}

} // namespace Entity
