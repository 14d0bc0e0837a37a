/*
 * Binds script tables to sound middleware objects. On each update, every entity reads its table's
 * names, volume, position, ranges and request flags. It then drives an event, a music prompt, a
 * project or a reverb through the audio manager and writes state such as "isPlaying", "isReady"
 * and "duration" back. Direct calls on a middleware object here are made under the manager's mutex
 * through a scoped lock, while the manager's own functions are called outside it. Events register
 * a callback carrying the entity pointer, so releasing an event clears that callback first.
 */
#include "entities/audio/audio_entities.h"

#include "entities/factory.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "game/script/script.h"
#include "services/audio/audio_manager.h"
#include "services/text/language.h"

namespace Entity
{

namespace
{

using Audio::cAudioManager;

// The audio manager's lock around an entity's own middleware calls.
class cMiddlewareLock
{
public:
    // The wait happens in the constructor and the release in the destructor, so the lock covers
    // exactly the enclosing scope; copying is deleted so that each wait is paired with one
    // release.
    cMiddlewareLock() { cAudioManager::mutexWait(); }
    ~cMiddlewareLock() { cAudioManager::mutexRelease(); }
    cMiddlewareLock(const cMiddlewareLock&) = delete;
    cMiddlewareLock& operator=(const cMiddlewareLock&) = delete;
};

// Music cues and reverbs take their manager from the factory data, null when no data is passed;
// events and projects use cAudioManager::get() instead.
Audio::cAudioManager* factoryManager(const sFactoryData* data)
{
    return data != nullptr ? data->mAudioManager : nullptr;
}

} // namespace

// --- Event ---

iEntity* cAudioEvent::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                    sFactoryData*)
{
    return create<cAudioEvent>(nullptr, owner, cFxString<char16_t>(path), script, cAudioManager::get());
}

cAudioEvent::cAudioEvent(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script,
                         Audio::cAudioManager* manager)
    : cLuaEntity(owner, Type, fullName, script), mAudioManager(manager)
{
    // Project and path are read only here, so later script changes to them have no effect;
    // soundEventName alone is read again in update.
    tryReadString("soundEventName", mSoundEventName);
    tryReadString("parentProject", mParentProject);
    tryReadString("SoundEventPath", mSoundEventPath);
    // Whether the event is 3D is fixed at creation by the presence of a "position" sub-table.
    mIs3D = script.isExistingTable(getFullName() + "/position");
}

cAudioEvent::~cAudioEvent()
{
    // The middleware must not call back into a gone entity.
    releaseSoundEvent();
}

void cAudioEvent::loadAssets(cFxMemoryHeap&)
{
    aquireSoundEvent();
    // Set even when no event was found; aquireSoundEvent then leaves mEvent null and mAcquired
    // unchanged.
    mAssetsLoaded = true;
}

void cAudioEvent::unloadAssets()
{
    releaseSoundEvent();
    mAssetsLoaded = false;
}

void cAudioEvent::aquireSoundEvent()
{
    // Example: project "Music" and path "Level1" give the group "Music/Level1", searched for
    // mSoundEventName.
    const cFxString<char> group =
        cFxString<char>::format("%s/%s", mParentProject.getCStr(), mSoundEventPath.getCStr());
    mEvent = cAudioManager::getSoundEvent(group, mSoundEventName, false);
    if (mEvent == nullptr)
        return;
    FMOD_EVENT_INFO info = {};
    {
        cMiddlewareLock lock;
        mEvent->getInfo(nullptr, nullptr, &info);
        // The user data is this entity; releaseSoundEvent clears the callback before releasing the
        // instance.
        mEvent->setCallback(eventCallBack, this);
    }
    // Example: a length of 2500 ms writes 2.5; a length of 0 or less writes 1.0.
    writeFloat("duration", info.lengthMs > 0 ? float(info.lengthMs) / 1000.0f : 1.0f);
    mAcquired = true;
}

void cAudioEvent::releaseSoundEvent()
{
    if (mEvent == nullptr)
        return;
    // stop() takes the lock itself, so it is called before this function's own lock is created.
    stop(true);
    mPlaying = false;
    mAcquired = false;
    cMiddlewareLock lock;
    mEvent->setCallback(nullptr, nullptr);
    mEvent->release(true, true);
    mEvent = nullptr;
}

void cAudioEvent::stop(bool immediate)
{
    if (mEvent == nullptr)
        return;
    cMiddlewareLock lock;
    mEvent->stop(immediate);
}

void cAudioEvent::sync3DAtributes()
{
    // Sends the cached position, velocity, orientation and ranges in one call; only position and
    // ranges are refreshed from script.
    cAudioManager::event_set3DProperties(mEvent, mPosition, mVelocity, mOrientation, mMinimumRange,
                                         mMaximumRange);
}

bool cAudioEvent::update(float time, float timeStep)
{
    // A failed base update stops the sound and passes false to the caller.
    if (!cLuaEntity::update(time, timeStep))
    {
        stop();
        return false;
    }
    bool requested = false;
    tryReadBool("isPlaying", requested);
    // With "isPlaying" false or absent, the event is stopped only if it counted as playing, and
    // the entity still reports success.
    if (!requested)
    {
        if (mPlaying)
            stop();
        mPlaying = false;
        return true;
    }
    // Only a new request starts the event: one renamed while playing waits
    // for the next.
    const bool start = !mPlaying;
    if (shouldReadFromLua())
    {
        cFxString<char> name = mSoundEventName;
        // Only a successful read of a different name swaps instances: the old one is released and
        // the new one acquired, which also rewrites "duration".
        if (tryReadString("soundEventName", name) && name != mSoundEventName)
        {
            releaseSoundEvent();
            mSoundEventName = name;
            aquireSoundEvent();
        }
    }
    // Volume is re-read and re-applied on every update while the request stands.
    tryReadFloat("volume", mVolume);
    if (mEvent != nullptr)
    {
        cMiddlewareLock lock;
        mEvent->setVolume(mVolume);
    }
    if (mIs3D)
    {
        getScript().tryReadXyz(getFullName(), "position", mPosition);
        tryReadFloat("minimumRange", mMinimumRange);
        tryReadFloat("maximumRange", mMaximumRange);
        sync3DAtributes();
    }
    // mPlaying becomes true below even without an event, so a start is attempted only on the
    // update where the request first appears.
    if (start && mEvent != nullptr)
    {
        cMiddlewareLock lock;
        mEvent->start();
    }
    mPlaying = true;
    return true;
}

// The middleware returns the user data given to setCallback; null user data is ignored, and
// FMOD_OK is returned in every case.
FMOD_RESULT cAudioEvent::eventCallBack(FMOD_EVENT*, FMOD_EVENT_CALLBACKTYPE type, void* param1, void* param2,
                                       void* userData)
{
    if (userData != nullptr)
        static_cast<cAudioEvent*>(userData)->resolveAudioCallback(type, param1, param2);
    return FMOD_OK;
}

void cAudioEvent::resolveAudioCallback(FMOD_EVENT_CALLBACKTYPE type, void* param1, void* param2)
{
    switch (type)
    {
    case FMOD_EVENT_CALLBACKTYPE_TAKEN_AWAY:
        // The instance now plays for another holder: it is forgotten, not
        // stopped, so that the new holder's sound goes on.
        mAcquired = false;
        mPlaying = false;
        mEvent = nullptr;
        break;
    // Clearing the script flag as well means update sees no request and will not restart the event
    // until script sets it again.
    case FMOD_EVENT_CALLBACKTYPE_FINISHED:
        mPlaying = false;
        getScript().writeBool(getFullName(), "isPlaying", false);
        break;
    case FMOD_EVENT_CALLBACKTYPE_STARTED:
        mPlaying = true;
        break;
    // param1 points to the entry count and param2 receives the chosen index. Example:
    // mSoundDefIndex 5 with 3 entries picks entry 2.
    case FMOD_EVENT_CALLBACKTYPE_CHOOSE_ENTRY:
        if (param1 != nullptr && param2 != nullptr)
        {
            const int count = *static_cast<const int*>(param1);
            *static_cast<int*>(param2) = mSoundDefIndex < count ? mSoundDefIndex : count - 1;
        }
        break;
    default:
        break;
    }
}

// --- Music cue ---

iEntity* cAudioMusicCue::createFromLua(const iEntityOwner& owner, Script::cScript& script,
                                       cFxString<char> path, sFactoryData* data)
{
    return create<cAudioMusicCue>(nullptr, owner, cFxString<char16_t>(path), script, factoryManager(data));
}

cAudioMusicCue::cAudioMusicCue(const iEntityOwner& owner, cFxString<char16_t> fullName,
                               Script::cScript& script, Audio::cAudioManager* manager)
    : cLuaEntity(owner, Type, fullName, script), mAudioManager(manager)
{
    // The constructor selects the cue and immediately writes "isActive" and "isReady".
    readCue();
    syncWithLua();
}

void cAudioMusicCue::readCue()
{
    cFxString<char> name;
    int id = mCueId;
    // A string name takes precedence over "musicCueId", and only a changed name is looked up; an
    // unchanged name keeps mCueId, so the early return below is taken.
    if (tryReadString("musicCueName", name))
        id = name != mCueName ? int(cAudioManager::getMusicPromptId(name)) : mCueId;
    else
        getScript().tryReadInt(getFullName(), "musicCueId", id);
    if (id == mCueId)
        return;
    mCueId = id;
    // When the id came from "musicCueId", name is empty here, so the stored name is cleared.
    mCueName = name;
    // A prepared prompt for the old cue is stopped before the new prompt is fetched.
    if (mPromptReady)
    {
        stop();
        mPromptReady = false;
    }
    aquireMusicPrompt();
}

void cAudioMusicCue::syncWithLua()
{
    if (shouldReadFromLua())
        readCue();
    if (shouldWriteToLua())
    {
        bool active = false;
        // The prompt is queried only while this cue counts as playing; otherwise false is written.
        if (mPlaying && mPrompt != nullptr)
        {
            cMiddlewareLock lock;
            mPrompt->isActive(&active);
        }
        getScript().writeBool(getFullName(), "isActive", active);
        getScript().writeBool(getFullName(), "isReady", mPromptReady);
    }
}

void cAudioMusicCue::aquireMusicPrompt()
{
    mPrompt = cAudioManager::getMusicPrompt(static_cast<unsigned int>(mCueId));
    // Set even if the manager returned no prompt, in which case start() does nothing.
    mPromptReady = true;
}

bool cAudioMusicCue::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    // The cue may change, stopping the old prompt, before the play request is applied in the same
    // update; the base result is ignored and true always returned.
    syncWithLua();
    if (shouldReadFromLua())
    {
        bool requested = false;
        tryReadBool("isPlaying", requested);
        if (requested && !mPlaying)
            start();
        else if (!requested && mPlaying)
            stop();
    }
    return true;
}

void cAudioMusicCue::start()
{
    // Without a prompt (its project not loaded yet) nothing can play: the
    // request stays open, and a later update starts the prompt once one is
    // prepared, rather than counting a silent cue as playing for ever.
    if (mPrompt == nullptr)
        return;
    {
        cMiddlewareLock lock;
        mPrompt->begin();
    }
    mPlaying = true;
    // The manager is told the active cue only after the prompt has begun.
    cAudioManager::setActiveMusicPrompt(mCueId);
}

void cAudioMusicCue::stop()
{
    if (mPrompt != nullptr)
    {
        cMiddlewareLock lock;
        mPrompt->end();
    }
    mPlaying = false;
}

void cAudioMusicCue::unloadAssets()
{
    mPlaying = false;
    mPromptReady = false;
    if (mPrompt != nullptr)
    {
        cMiddlewareLock lock;
        mPrompt->end();
    }
    // Nothing here fetches the prompt again; readCue does so only when the cue id changes.
    mPrompt = nullptr;
}

// --- Project ---

iEntity* cAudioProject::createFromLua(const iEntityOwner& owner, Script::cScript& script,
                                      cFxString<char> path, sFactoryData*)
{
    return create<cAudioProject>(nullptr, owner, cFxString<char16_t>(path), script, cAudioManager::get());
}

cAudioProject::cAudioProject(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script,
                             Audio::cAudioManager* manager)
    : cLuaEntity(owner, Type, fullName, script), mAudioManager(manager)
{
}

void cAudioProject::loadAssets(cFxMemoryHeap&)
{
    // These fields are read at load rather than at construction, so reloadLocalisedAudio picks up
    // the current language path.
    tryReadString("projectName", mProjectName);
    tryReadString("file", mFile);
    mLocalised = false;
    tryReadBool("isLocalised", mLocalised);
    cFxString<char> file = mFile;
    // A localised project appends the language to the media path and prefixes the file. Example:
    // language "en" with file "music.fev" loads "en/music.fev".
    if (mLocalised)
    {
        const cFxString<char> language = Language::getCurrentLanguagePath();
        cAudioManager::setMediaPath(cAudioManager::mMediaPath + language + "/");
        file = language + "/" + mFile;
    }
    cFxString<char> mediaPath;
    // An optional "mediaPath" sets the media path again, wrapped in slashes; only localised
    // projects restore the default media path at the end.
    if (tryReadString("mediaPath", mediaPath))
        cAudioManager::setMediaPath(cAudioManager::mMediaPath + "/" + mediaPath + "/");
    cDebugStream::outputString("**** audio : %s\n", file.getCStr());
    mProject = cAudioManager::project_load(file);
    if (mProject != nullptr)
        cAudioManager::soundProject_preload(*mProject);
    // Marked loaded even when project_load returned null.
    mLoaded = true;
    if (mLocalised)
        cAudioManager::setDefaultMediaPath();
}

bool cAudioProject::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    // Polling stops once one pass finds every group ready, or when no project was loaded.
    if (mAllGroupsReady || mProject == nullptr)
        return true;
    cMiddlewareLock lock;
    int count = 0;
    mProject->getNumGroups(&count);
    bool ready = true;
    for (int i = 0; i < count; ++i)
    {
        FMOD::EventGroup* group = nullptr;
        // Groups that cannot be fetched are skipped and do not hold back readiness.
        if (mProject->getGroupByIndex(i, false, &group) != FMOD_OK || group == nullptr)
            continue;
        FMOD_EVENT_STATE state = 0;
        const FMOD_RESULT result = group->getState(&state);
        // A group in error because the disc was ejected is unloaded and preloaded again; it still
        // counts as not ready, so polling continues next update.
        if (state == FMOD_EVENT_STATE_ERROR && result == FMOD_ERR_FILE_DISKEJECTED)
        {
            cAudioManager::soundEventGroup_unload(*group);
            cAudioManager::soundEventGroup_preload(*group);
        }
        if (state == FMOD_EVENT_STATE_LOADING || state == FMOD_EVENT_STATE_ERROR)
            ready = false;
    }
    if (ready)
        mAllGroupsReady = true;
    return true;
}

void cAudioProject::unloadAssets()
{
    if (mProject != nullptr)
    {
        // The manager unloads the project's data before the project itself is released under the
        // lock.
        cAudioManager::soundProject_unload(*mProject);
        cMiddlewareLock lock;
        mProject->release();
    }
    mProject = nullptr;
    mLoaded = false;
    mAllGroupsReady = false;
}

// --- Reverb ---

iEntity* cAudioReverb::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                     sFactoryData* data)
{
    return create<cAudioReverb>(nullptr, owner, cFxString<char16_t>(path), script, factoryManager(data));
}

cAudioReverb::cAudioReverb(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script,
                           Audio::cAudioManager* manager)
    : cLuaEntity(owner, Type, fullName, script), mAudioManager(manager)
{
    syncWithLua();
}

cAudioReverb::~cAudioReverb()
{
    if (m3DReverb != nullptr)
    {
        cMiddlewareLock lock;
        m3DReverb->release();
    }
}

void cAudioReverb::syncReverbName()
{
    // The name starts as the current one, so an unchanged name does nothing; a new name unloads
    // the reverb (deactivating it and releasing any 3D object) and fetches properties again.
    cFxString<char> name = mReverbName;
    tryReadString("soundReverbName", name);
    if (name == mReverbName)
        return;
    mReverbName = name;
    unloadAssets();
    aquireSoundReverbProps();
}

void cAudioReverb::aquireSoundReverbProps()
{
    cAudioManager::getReverbProperties(mReverbName, mProperties);
    mReady = true;
}

void cAudioReverb::syncWithLua()
{
    syncReverbName();
    // A reverb becomes 3D on the first sync that finds a position and stays 3D; its 3D properties
    // are resent on each sync with a position.
    if (getScript().tryReadXyz(getFullName(), "position", mPosition))
    {
        mIs3D = true;
        tryReadFloat("minimumRange", mMinimumRange);
        tryReadFloat("maximumRange", mMaximumRange);
        update3DReverb();
    }
    getScript().writeBool(getFullName(), "isReady", mReady);
}

void cAudioReverb::update3DReverb()
{
    // The 3D object is created on the first positioned sync; if the manager gives none, no
    // properties are set and activate only sets the flag.
    if (m3DReverb == nullptr)
        m3DReverb = cAudioManager::getEmpty3dEventReverb();
    if (m3DReverb != nullptr)
        cAudioManager::reverb_set3DProperties(*m3DReverb, mProperties, mPosition, mMinimumRange,
                                              mMaximumRange);
}

bool cAudioReverb::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    syncWithLua();
    bool requested = false;
    tryReadBool("isActive", requested);
    // Changes happen only on edges between the script request and mActive.
    if (requested && !mActive)
        activate();
    else if (!requested && mActive)
        deactivate();
    return true;
}

void cAudioReverb::activate()
{
    // A 3D reverb toggles its own object; a global one is applied by name through the manager,
    // with mApplied keeping it to one apply until deactivation.
    if (mIs3D)
    {
        if (m3DReverb != nullptr)
        {
            cMiddlewareLock lock;
            m3DReverb->setActive(true);
        }
    }
    else if (!mApplied)
    {
        mApplied = true;
        cAudioManager::applyReverb(mReverbName);
    }
    mActive = true;
}

void cAudioReverb::deactivate()
{
    if (mIs3D)
    {
        if (m3DReverb != nullptr)
        {
            cMiddlewareLock lock;
            m3DReverb->setActive(false);
        }
    }
    else if (mApplied)
    {
        mApplied = false;
        // resetReverbs takes no name, so deactivating one global reverb resets whatever the
        // manager has applied.
        cAudioManager::resetReverbs();
    }
    mActive = false;
}

void cAudioReverb::unloadAssets()
{
    // Deactivation comes first, so a global reverb is reset and a 3D one turned off before its
    // object is released.
    deactivate();
    if (m3DReverb != nullptr)
    {
        cMiddlewareLock lock;
        m3DReverb->release();
    }
    m3DReverb = nullptr;
    // After this, properties are fetched again only when syncReverbName sees a new name.
    mReady = false;
}

void deactivateOtherGlobalReverbs(const iEntityOwner& owner, const cFxString<char>& name)
{
    // Visits every reverb of the owner; 3D reverbs and those with the given name keep their state.
    cIterator it(owner, cAudioReverb::Type);
    while (it.next())
    {
        auto* reverb = static_cast<cAudioReverb*>(*it);
        if (!reverb->is3DReverb() && reverb->getReverbName() != name)
            reverb->deactivate();
    }
}

void reloadLocalisedAudio(cEntityMngr& entities)
{
    // Slots are walked up to each list's capacity, so empty slots are skipped and only entities
    // whose type is cAudioProject::Type are handled.
    for (int index = 0; index < cEntityMngr::kMaxLists; ++index)
    {
        const sEntityList* list = entities.getEntityList(index);
        if (list == nullptr)
            continue;
        for (int i = 0; i < list->mCapacity; ++i)
        {
            iEntity* entity = list->mItems[i];
            if (entity == nullptr || entity->getType() != cAudioProject::Type)
                continue;
            auto* project = static_cast<cAudioProject*>(entity);
            if (!project->isLocalised())
                continue;
            project->unloadAssets();
            // The project reloads into its own asset heap, or into the main memory heap when it
            // has none.
            project->loadAssets(entity->getAssetHeap() != nullptr
                                    ? *entity->getAssetHeap()
                                    : *static_cast<cFxMemoryHeap*>(gHcMainMemory));
        }
    }
}

} // namespace Entity
