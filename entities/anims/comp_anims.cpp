/*
 * Plays a fixed-capacity set of animation records on one model. Record i is always the
 * controller's slot i, so loads, rebuilds and blends index both alike. updateAnimation advances
 * each playing record, fires the sound events its time passes, queues root displacement from
 * records that end, and keeps an optional bind pose underneath. It then sorts the active records,
 * normalises their blend weights per channel and hands times and weights to the controller. The
 * controller exists only between loadAssets (with geometry) and unloadAssets. The static
 * registration functions fill the global sound-event table once through a script.
 */
#include "entities/anims/comp_anims.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "entities/models/comp_model.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "game/script/script.h"
#include "render/textures/main_heap.h"
#include "scene/animation/animation.h"
#include "scene/animation/animation_load.h"
#include "scene/animation/shape_animation_controller.h"
#include "services/audio/audio_manager.h"

namespace Entity
{

namespace
{

// A tiny blend time still counts as blending in: its rate is 1/0.0001, so full strength is reached
// within the first step.
constexpr float kBindPoseBlendTime = 0.0001f;
// Beyond this many wraps in one step the count is computed, not walked.
constexpr int kWalkedWraps = 1024;

} // namespace

// While null, initInterface does nothing.
int (*cCompAnims::mOpenInterfaceBinding)(lua_State*) = nullptr;

// ---- sAnim ----

float sAnim::getDuration() const
{
    return mAnimation != nullptr ? mAnimation->getDuration() : 0.0f;
}

void sAnim::start(eAnimStyle style, int channel, eAnimInterruptible interruptible)
{
    mStyle = style;
    mChannel = channel;
    mInterruptible = interruptible;
    // Forward styles start at 0 and reverse styles at the clip's end; a clip that did not load has
    // duration 0.
    mTime = isForwards() ? 0.0f : getDuration();
    mStrength = 1.0f;
    mStrengthRate = 0.0f;
    mBlendState = kFull;
    mAge = 0;
    mLoopCount = 0;
    setUpSound();
}

void sAnim::start(eAnimStyle style, float blendTime, int channel, eAnimInterruptible interruptible)
{
    start(style, channel, interruptible);
    mStrength = 0.0f;
    // The strength ramps from 0 to 1 over blendTime; for example, 0.25 s gives a rate of 4 per
    // second. Callers in this code pass only positive times.
    mStrengthRate = 1.0f / blendTime;
    mBlendState = kBlendingIn;
}

void sAnim::stop()
{
    mStyle = eAnimStyle_None;
    mTime = 0.0f;
    mStrength = 0.0f;
    mStrengthRate = 0.0f;
    mBlendState = kStopped;
}

void sAnim::stop(float blendTime)
{
    // The style is kept, so the record keeps advancing until updateSinglePlayingAnim sees its
    // strength reach 0 and stops it.
    mBlendState = kBlendingOut;
    mStrengthRate = -1.0f / blendTime;
}

void sAnim::setUpSound()
{
    if (mSoundEvents == nullptr || mSoundEvents->mFirst == nullptr)
        return;
    // Forward play begins at the earliest event; reverse play begins at the ring's last, which is
    // the first event's previous.
    mNextSoundEvent = isForwards() ? mSoundEvents->mFirst : mSoundEvents->mFirst->mPrevious;
}

// ---- cCompAnims ----

cCompAnims::cCompAnims(cCompModel& model, int capacity) : mModel(model)
{
    // With a capacity below 1 no storage is allocated, and addAnim finds no room.
    if (capacity < 1)
        return;
    mCapacity = capacity;
    mAnims = new sAnim[capacity];
    mActiveList = new int[capacity];
    mTimes = new float[capacity];
    mWeights = new float[capacity];
}

cCompAnims::~cCompAnims()
{
    delete[] mAnims;
    delete[] mActiveList;
    delete[] mTimes;
    delete[] mWeights;
}

int cCompAnims::addAnim(const char* path, const char* name)
{
    // Records are matched by file name only, ignoring the path; a repeat returns the existing
    // index.
    for (int i = 0; i < mAnimCount; ++i)
        if (mAnims[i].mName == name)
            return i;
    if (mAnimCount >= mCapacity)
        return -1;
    sAnim& anim = mAnims[mAnimCount];
    anim.mPath = path;
    anim.mName = name;
    // Sound events are found by the file name widened to char16_t.
    anim.mSoundEvents = findAnimSoundEvents(cFxString<char16_t>(anim.mName));
    return mAnimCount++;
}

const cHcGeometry* cCompAnims::geometry() const
{
    return mModel.getDrawnGeom();
}

void cCompAnims::createController()
{
    const cHcGeometry* model = geometry();
    // Without drawn geometry there is no controller, and updates only keep record bookkeeping.
    // mHeap must already be set, which loadAssets and resetAnimController ensure.
    if (model == nullptr)
        return;
    {
        // The redirect is scoped to this allocation, so only the controller block is affected by
        // it.
        const cHcBaseMainHeap redirect(mHeap, cAnimation::mIsThreadSafe);
        void* block = mHeap->alloc(sizeof(cShapeAnimationController));
        FxAssertMsg(block != nullptr, "No room for an animation controller");
        mController = new (block) cShapeAnimationController();
    }
    mController->initialise(static_cast<unsigned int>(mCapacity), model);
    mTransformSet.mCount = mController->getTransformCount();
    // The first final transform is skipped, so the set's matrix 0 belongs to bone 0, matching the
    // +1 in cLuaAnimModel.
    mTransformSet.mMatrices = mController->getFinalTransforms() + 1;
    mTransformSet.mInstanceMatrix = &mModel.getWorldMatrix();
    mInstanceData.mTransforms = &mTransformSet;
}

void cCompAnims::destroyController()
{
    if (mController == nullptr)
        return;
    // Placement-new storage needs an explicit destructor call and a free to the same heap with the
    // same size.
    mController->~cShapeAnimationController();
    mHeap->free(mController, sizeof(cShapeAnimationController));
    mController = nullptr;
}

void cCompAnims::loadAssets(cFxMemoryHeap& heap)
{
    // The heap is set first, because createController allocates from it.
    mHeap = &heap;
    if (mController == nullptr)
        createController();
    for (int i = 0; i < mAnimCount; ++i)
    {
        sAnim& anim = mAnims[i];
        // Records loaded before are skipped, so a second load does not add their slots again.
        if (anim.mAnimation != nullptr)
            continue;
        {
            const cHcBaseMainHeap redirect(mHeap, cAnimation::mIsThreadSafe);
            anim.mAnimation = Graphics::exAnimation_load(anim.mPath.getCStr(), anim.mName.getCStr(), mHeap);
        }
        // A file that did not load still takes its slot: slot i is record i.
        if (mController != nullptr)
            mController->addAnimation(anim.mAnimation);
    }
}

void cCompAnims::unloadAssets()
{
    // The controller goes first, before the clips it refers to are unloaded; each record is
    // stopped so none reads a freed clip.
    destroyController();
    for (int i = 0; i < mAnimCount; ++i)
    {
        mAnims[i].stop();
        cAnimation::unload(mAnims[i].mAnimation);
        mAnims[i].mAnimation = nullptr;
    }
}

void cCompAnims::resetAnimController()
{
    destroyController();
    // Before any load there is no heap, so the controller stays destroyed.
    if (mHeap == nullptr)
        return;
    createController();
    if (mController == nullptr)
        return;
    for (int i = 0; i < mAnimCount; ++i)
        mController->addAnimation(mAnims[i].mAnimation);
}

void cCompAnims::startPlaying(int anim, eAnimStyle style, int channel, eAnimInterruptible interruptible)
{
    // Stopping the channel includes this record itself, so a restart also records its end
    // displacement.
    stopAll(channel);
    if (mAnims[anim].mAnimation == nullptr)
        return;
    mAnims[anim].start(style, channel, interruptible);
}

void cCompAnims::startPlaying(int anim, eAnimStyle style, float blendTime, bool stopOthers, int channel,
                              eAnimInterruptible interruptible)
{
    if (stopOthers)
        for (int i = 0; i < mAnimCount; ++i)
            if (i != anim && mAnims[i].isPlaying() && mAnims[i].mChannel == channel)
                mAnims[i].stop(blendTime);
    // A record whose clip did not load starts nothing, though the others on the channel have
    // already begun to fade.
    if (mAnims[anim].mAnimation == nullptr)
        return;
    mAnims[anim].start(style, blendTime, channel, interruptible);
}

void cCompAnims::stopAll(int channel)
{
    for (int i = 0; i < mAnimCount; ++i)
        if (mAnims[i].isPlaying() && mAnims[i].mChannel == channel)
            stopPlaying(i);
}

void cCompAnims::stopPlaying(int anim)
{
    // The end displacement is recorded before stop() clears the record's play state.
    doAnimTranslationCheck(anim, false);
    mAnims[anim].stop();
}

void cCompAnims::setBindposeIndex(int anim, int channel)
{
    mBindPoseIndex = anim;
    mBindPoseChannel = channel;
}

void cCompAnims::setTranslations(int anim, bool, bool end)
{
    // The second parameter is ignored.
    mAnims[anim].mRecordEndDisplacement = end;
}

float cCompAnims::getAnimProgress(int anim) const
{
    const float duration = mAnims[anim].getDuration();
    // A zero-length clip reports complete; for example, time 0.5 of a 2.0 s clip gives 0.25.
    return duration == 0.0f ? 1.0f : mAnims[anim].mTime / duration;
}

int cCompAnims::getNumberOfAnimsPlayingOrBlending(int channel) const
{
    int count = 0;
    for (int i = 0; i < mAnimCount; ++i)
        if (mAnims[i].isPlaying() && mAnims[i].mChannel == channel)
            ++count;
    return count;
}

bool cCompAnims::areAnimsAboutToFinishOnChannel(int channel, float within, bool ignoreBindPose) const
{
    for (int i = 0; i < mAnimCount; ++i)
    {
        const sAnim& anim = mAnims[i];
        if (!anim.isPlaying() || anim.mChannel != channel || (ignoreBindPose && i == mBindPoseIndex))
            continue;
        // True only when every playing animation on the channel has less than `within` left; an
        // empty channel also gives true.
        if (anim.getDuration() - anim.mTime >= within)
            return false;
    }
    return true;
}

sTranslationEvent* cCompAnims::getTranslationEventsAndReset(int& count)
{
    count = mRootEventCount;
    if (count == 0)
        return nullptr;
    // The caller gets the buffer and its count; the count clears, and the next event reuses the
    // same buffer.
    mRootEventCount = 0;
    return mRootEvents;
}

void cCompAnims::doAnimTranslationCheck(int anim, bool looped)
{
    const sAnim& record = mAnims[anim];
    if (!record.mRootCheck || !record.mRecordEndDisplacement)
        return;
    // One event is held between reads; a second adds its displacement to
    // it, so that no movement is lost.
    if (mRootEventCount == 1)
    {
        mRootEvents[0].mDisplacement += record.mEndDisplacement;
        return;
    }
    // A merged event keeps the first event's looped flag and record.
    mRootEvents[0] = {looped, record.mEndDisplacement, &record};
    mRootEventCount = 1;
}

void cCompAnims::wrap(sAnim& anim, bool forwards)
{
    const float duration = anim.getDuration();
    // A clip of no length would wrap for ever: once is enough.
    if (!(duration > 0.0f))
    {
        anim.mTime = 0.0f;
        ++anim.mLoopCount;
        return;
    }
    // Worked cases: duration 1, time 2.5 forwards walks twice, giving 0.5 and two loops. Time
    // 2000.5 exceeds 1024 wraps, so ceil gives 2000 loops and fmod gives 0.5. Reverse at time -0.3
    // adds once, giving 0.7.
    const float beyond = forwards ? anim.mTime - duration : -anim.mTime;
    if (beyond / duration > kWalkedWraps)
    {
        const float wraps = std::ceil(beyond / duration);
        // The clamp keeps a huge wrap count within the range of an int.
        anim.mLoopCount += static_cast<int>(std::min(wraps, 1.0e9f));
        anim.mTime = forwards ? std::fmod(anim.mTime, duration) : duration - std::fmod(beyond, duration);
        return;
    }
    if (forwards)
        while (anim.mTime > duration)
        {
            anim.mTime -= duration;
            ++anim.mLoopCount;
        }
    else
        while (anim.mTime < 0.0f)
        {
            anim.mTime += duration;
            ++anim.mLoopCount;
        }
}

void cCompAnims::updateSinglePlayingAnim(float timeStep, int index)
{
    sAnim& anim = mAnims[index];
    const float duration = anim.getDuration();
    if (anim.isForwards())
    {
        anim.mTime += timeStep;
        if (anim.mTime <= duration)
            playSoundEventsIfNeededForwards(anim);
        else if (anim.mStyle == eAnimStyle_ForwardLooped)
        {
            // Events up to the end fire before the wrap, while the time is still past them. An
            // exhausted ring then restarts at its first event for the new loop.
            playSoundEventsIfNeededForwards(anim);
            wrap(anim, true);
            if (anim.mNextSoundEvent == nullptr && anim.mSoundEvents != nullptr)
                anim.mNextSoundEvent = anim.mSoundEvents->mFirst;
        }
        else
        {
            // The events still due in this last step are not played.
            anim.mBlendState = sAnim::kStopped;
            anim.mTime = duration;
        }
    }
    else
    {
        anim.mTime -= timeStep;
        if (anim.mTime >= 0.0f)
            playSoundEventsIfNeededBackwards(anim);
        else if (anim.mStyle == eAnimStyle_ReverseLooped)
        {
            // Mirrors the forward case: events down to 0 fire first, then an exhausted ring
            // restarts at its last event.
            playSoundEventsIfNeededBackwards(anim);
            wrap(anim, false);
            if (anim.mNextSoundEvent == nullptr && anim.mSoundEvents != nullptr && anim.mSoundEvents->mFirst)
                anim.mNextSoundEvent = anim.mSoundEvents->mFirst->mPrevious;
        }
        else
        {
            anim.mBlendState = sAnim::kStopped;
            anim.mTime = 0.0f;
        }
    }

    // Strength integrates only while playing. Blending out to 0 stops the record; blending in past
    // 1 clamps to full. For example, 0.9 plus 4 × 0.05 gives 1.1, clamped to 1.
    if (anim.isPlaying() && anim.mStrengthRate != 0.0f)
    {
        anim.mStrength += anim.mStrengthRate * timeStep;
        if (anim.mStrength <= 0.0f)
        {
            anim.mStrength = 0.0f;
            anim.mStrengthRate = 0.0f;
            anim.mStyle = eAnimStyle_None;
            anim.mBlendState = sAnim::kStopped;
        }
        else if (anim.mStrength > 1.0f)
        {
            anim.mStrength = 1.0f;
            anim.mStrengthRate = 0.0f;
            anim.mBlendState = sAnim::kFull;
        }
    }
    // Age counts updates spent playing and orders same-channel records in the sort below.
    if (anim.isPlaying())
        ++anim.mAge;
}

void cCompAnims::updateAnimation(float timeStep, bool useForcedTime, float forcedTime)
{
    // The bind pose is active only with a channel set and a valid record index.
    const bool bindPose = mBindPoseChannel != -1 && mBindPoseIndex >= 0 && mBindPoseIndex < mAnimCount;
    // A playing bind pose is stopped at every update and, unless a full animation holds its
    // channel, started again below.
    if (bindPose && mAnims[mBindPoseIndex].isPlaying())
        stopPlaying(mBindPoseIndex);

    int count = 0;
    bool fullOnBindPoseChannel = false;
    for (int i = 0; i < mAnimCount; ++i)
    {
        sAnim& anim = mAnims[i];
        if (!anim.isPlaying())
            continue;
        updateSinglePlayingAnim(timeStep, i);
        if (anim.isPlaying())
        {
            // mActiveList ends up holding only records still playing after this step.
            mActiveList[count++] = i;
            if (anim.mChannel == mBindPoseChannel && anim.mFull)
                fullOnBindPoseChannel = true;
        }
        else
            doAnimTranslationCheck(i, false);
    }

    // count < mCapacity keeps the insertion inside mActiveList.
    if (bindPose && !fullOnBindPoseChannel && mAnims[mBindPoseIndex].mAnimation != nullptr && count < mCapacity)
    {
        startPlaying(mBindPoseIndex, eAnimStyle_ForwardLooped, kBindPoseBlendTime, false, mBindPoseChannel,
                     eAnimInterruptible_Yes);
        // Shifts the list one place so the bind pose sits first before sorting.
        std::move_backward(mActiveList, mActiveList + count, mActiveList + count + 1);
        mActiveList[0] = mBindPoseIndex;
        ++count;
    }

    // Full before partial, then by channel, then oldest first; a bubble sort
    // keeps equal entries in list order.
    auto goesFirst = [this](int later, int earlier)
    {
        const sAnim& a = mAnims[later];
        const sAnim& b = mAnims[earlier];
        if (a.mFull != b.mFull)
            return a.mFull;
        if (a.mChannel != b.mChannel)
            return a.mChannel < b.mChannel;
        return a.mAge > b.mAge;
    };
    for (int pass = 0; pass < count; ++pass)
        for (int j = 0; j + 1 < count; ++j)
            if (goesFirst(mActiveList[j + 1], mActiveList[j]))
                std::swap(mActiveList[j], mActiveList[j + 1]);

    for (int j = 0; j < count; ++j)
    {
        // Times and weights are copied in sorted order, parallel to mActiveList.
        mTimes[j] = mAnims[mActiveList[j]].mTime;
        mWeights[j] = mAnims[mActiveList[j]].mStrength;
    }
    if (count > 0)
        normaliseBlendStrengths(count);

    // Without a controller, only the record bookkeeping above happens.
    if (mController == nullptr)
        return;
    if (count >= 2)
    {
        // The active list holds record indices, which are the controller's
        // slots; its ints are never negative.
        mController->setAtTimeBlendWithNMatching(static_cast<unsigned int>(count),
                                                 reinterpret_cast<const unsigned int*>(mActiveList), mTimes, mWeights,
                                                 false);
        return;
    }
    // With fewer than two active records, each playing record is set directly, and the forced time
    // overrides its own time.
    for (int i = 0; i < mAnimCount; ++i)
        if (mAnims[i].isPlaying())
            mController->setAtTime(static_cast<unsigned int>(i), useForcedTime ? forcedTime : mAnims[i].mTime, 0,
                                   false);
}

void cCompAnims::normaliseBlendStrengths(int count)
{
    // The list is split into runs of equal channel. Because full records sort first, one channel
    // can form two separate runs.
    int start = 0;
    while (start < count)
    {
        int end = start + 1;
        while (end < count && mAnims[mActiveList[end]].mChannel == mAnims[mActiveList[start]].mChannel)
            ++end;
        processSingleChannelBlendStrengths(start, end - start);
        start = end;
    }
}

void cCompAnims::processSingleChannelBlendStrengths(int start, int count)
{
    // After the bind pose the run starts again: the next animation replaces
    // it outright.
    int first = start;
    // The bind pose is recognised only at the start of a run on its own channel.
    if (mAnims[mActiveList[start]].mChannel == mBindPoseChannel && mActiveList[start] == mBindPoseIndex)
    {
        mWeights[start] = 1.0f;
        first = start + 1;
    }
    const int end = start + count;
    // Worked example for strengths 1, 0.5, 0.5: slot 0 gets 0.5/1.5 ≈ 0.333, slot 1 gets 0.5/2 =
    // 0.25, and the last slot always gets 1. A lone bind pose leaves an empty run, and its own
    // slot gets 1.
    float sum = first < end ? mWeights[first] : 0.0f;
    for (int j = first + 1; j < end; ++j)
    {
        const float strength = mWeights[j];
        sum += strength;
        // Strengths summing to nothing give no share, not 0/0.
        mWeights[j - 1] = sum > 0.0f ? strength / sum : 0.0f;
    }
    mWeights[end - 1] = 1.0f;
}

cFxVector4 cCompAnims::soundPosition(const sAnim& anim) const
{
    cFxVector4 position;
    mModel.getWorldMatrix().getTranslation(position);
    // The sound starts at the model's world position and is offset by bone 0's translation at the
    // clamped time.
    if (anim.mAnimation != nullptr && anim.mAnimation->getNumAnimationBones() > 0)
    {
        const float time = std::clamp(anim.mTime, 0.0f, std::max(anim.getDuration(), 0.0f));
        cFxVector4 bone;
        anim.mAnimation->getBoneTranslation(0, time, &bone);
        position.x += bone.x;
        position.y += bone.y;
        position.z += bone.z;
    }
    return position;
}

void cCompAnims::playSoundEvent(const sSoundEvent& event, const cFxVector4& position)
{
    // The sound is chosen for the drawn geometry's name, falling back to one registered for any
    // model; no match plays nothing.
    const sSoundEventSound* sound = getAnimSound(event.mSoundName, mModel.getGeomName());
    if (sound == nullptr)
        return;
    Audio::cAudioManager::event_play3D(cFxString<char>(sound->mEventPath), cFxString<char>(sound->mEventName),
                                       sound->mVolume, position, cFxVector4(0.0f, 0.0f, 0.0f, 1.0f),
                                       cFxVector4(0.0f, 1.0f, 0.0f, 1.0f), sound->mRange1, sound->mRange2);
}

void cCompAnims::playSoundEventsIfNeededForwards(sAnim& anim)
{
    if (anim.mNextSoundEvent == nullptr)
        return;
    const cFxVector4 position = soundPosition(anim);
    const sSoundEvent* first = anim.mSoundEvents->mFirst;
    // Fires every event earlier than the current time. Coming back round to the first event means
    // the whole ring fired, so nothing is pending until the loop restarts it.
    while (anim.mNextSoundEvent->mTime < anim.mTime)
    {
        playSoundEvent(*anim.mNextSoundEvent, position);
        anim.mNextSoundEvent = anim.mNextSoundEvent->mNext;
        if (anim.mNextSoundEvent == first)
        {
            anim.mNextSoundEvent = nullptr;
            return;
        }
    }
}

void cCompAnims::playSoundEventsIfNeededBackwards(sAnim& anim)
{
    if (anim.mNextSoundEvent == nullptr)
        return;
    const cFxVector4 position = soundPosition(anim);
    const sSoundEvent* first = anim.mSoundEvents->mFirst;
    // Fires every event later than the current time, walking backwards; once the first event has
    // fired, nothing is pending.
    while (anim.mNextSoundEvent->mTime > anim.mTime)
    {
        playSoundEvent(*anim.mNextSoundEvent, position);
        if (anim.mNextSoundEvent == first)
        {
            anim.mNextSoundEvent = nullptr;
            return;
        }
        anim.mNextSoundEvent = anim.mNextSoundEvent->mPrevious;
    }
}

void cCompAnims::updateWorldTransform(bool objectSpace)
{
    mObjectSpace = objectSpace;
    if (mController == nullptr)
        return;
    // The world matrix is copied into the controller's matrix type before the call.
    sMatrix4x4 world = mModel.getWorldMatrix();
    mController->calculateWorldTransforms(&world, objectSpace);
}

// ---- sound-event registration ----

void cCompAnims::addEvent(cFxString<char16_t> animName, float time, cFxString<char> soundName)
{
    sCompAnimsGlobals& table = gCompAnims;
    sAnimWithSoundEvents* entry = findAnimSoundEvents(animName);
    // A new animation entry needs room for both the entry and an event, so no entry is ever
    // created without an event.
    if (entry == nullptr)
    {
        if (table.mAnimCount >= sCompAnimsGlobals::kMaxAnims)
        {
            cDebugStream::outputDebug("Sound events: no room for a %d-th animation\n", table.mAnimCount + 1);
            return;
        }
        if (table.mEventCount >= sCompAnimsGlobals::kMaxEvents)
        {
            cDebugStream::outputDebug("Sound events: no room for a %d-th event\n", table.mEventCount + 1);
            return;
        }
        entry = &table.mAnims[table.mAnimCount++];
        entry->mAnimName = animName;
        entry->mFirst = nullptr;
    }
    if (table.mEventCount >= sCompAnimsGlobals::kMaxEvents)
    {
        cDebugStream::outputDebug("Sound events: no room for a %d-th event\n", table.mEventCount + 1);
        return;
    }
    sSoundEvent* event = &table.mEvents[table.mEventCount++];
    event->mTime = time;
    event->mSoundName = soundName;
    // A new event starts linked to itself; the first event of an animation becomes mFirst, and
    // later ones are inserted in time order.
    event->mNext = event->mPrevious = event;
    if (entry->mFirst == nullptr)
        entry->mFirst = event;
    else
        insertIntoList(event, entry);
}

void cCompAnims::registerAnimSound(cFxString<char> soundName, cFxString<char> modelName,
                                   cFxString<char16_t> eventName, cFxString<char16_t> eventPath, float volume,
                                   float range1, float range2)
{
    // Takes the first unused slot; once all kMaxSounds slots are used, the sound is dropped
    // without notice.
    for (sSoundEventSound& sound : gCompAnims.mSounds)
    {
        if (sound.mUsed)
            continue;
        sound.mUsed = true;
        sound.mSoundName = soundName;
        sound.mModelName = modelName;
        sound.mEventName = eventName;
        sound.mEventPath = eventPath;
        sound.mVolume = volume;
        sound.mRange1 = range1;
        sound.mRange2 = range2;
        return;
    }
}

void cCompAnims::initInterface()
{
    if (mOpenInterfaceBinding == nullptr)
        return;
    Script::cScript script(cFxString<char>("animation events"));
    script.exposeCppFuncs(mOpenInterfaceBinding);
    // A script file that fails to run leaves the table empty.
    if (!script.doFile(cFxString<char>("@app:Scripts/Sound/animationEvents.lua")))
        return;
    cCompAnimsInterface interface;
    script.callFunction(cFxString<char>("initialiseSoundEvents"), cFxString<char>("p"),
                        "Entity::cCompAnimsInterface", &interface);
}

} // namespace Entity
