/*
 * A single cAudioManager, made by audioManager_init and destroyed by audioManager_deinit, owns the
 * middleware event system, its music system and a memory pool taken from the "Fmod" heap. Nearly
 * every method takes the static mutex through cAudioLock, and many of those calls nest, so a
 * thread holding the mutex takes it again. update is called from the main thread and from a
 * worker. Every call updates the event system, but only the main thread follows the level script,
 * pauses streams during loading, counts starves and applies ducking. Nested pauses of all audio,
 * voice over and streams are kept by counters, and three hooks installed at run time supply the
 * loading count, a reverb listener and a sleep.
 */
#include "services/audio/audio_manager.h"

#include <atomic>
#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "foundation/files/path.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "game/heap_table.h"
#include "game/script/binary_file.h"
#include "game/script/script.h"
#include "platform/audio/audio_host.h"
#include "platform/dvd/dvd.h"
#include "platform/sc/sc.h"
#include "services/debug/memory_report.h"

namespace Audio
{

cFxMutex cAudioManager::mMutex;
cFxString<char> cAudioManager::mMediaPath;
// kNoMusicCue means no cue is selected for pauseAllAudio and unPauseAllAudio to end and restart.
unsigned int cAudioManager::m_lastSelectedMusicCueId = cAudioManager::kNoMusicCue;
// The running total of starves, added to by each main-thread update.
int cAudioManager::m_FMODStarveCount = 0;
cAudioManager* cAudioManager::mInstance = nullptr;

namespace
{

// Bytes of the "Fmod" heap kept out of the middleware's pool.
constexpr int kPoolReserve = 5120;
constexpr unsigned int kPoolFlags = 0x100000;
constexpr FMOD_RESULT kDiscEjected = FMOD_ERR_FILE_DISKEJECTED;
constexpr int kGroupLoadingPollMs = 200;
constexpr int kEjectRetryMs = 400;
constexpr float kStreamResumeSeconds = 2.0f;
constexpr float kMusicCueVolume = 0.25f;

// Null until installed. They are loaded atomically because update reads them from more than one
// thread.
std::atomic<cAudioManager::tAsyncLoadingCount> gAsyncLoadingCount{nullptr};
std::atomic<cAudioManager::tReverbChangeListener> gReverbChangeListener{nullptr};
std::atomic<cAudioManager::tSleep> gSleep{nullptr};

const char* defaultMediaPath()
{
    return "Sound/Wii/";
}

void sleepTicks(OSTime ticks)
{
    // Uses the installed sleep when there is one, else the OS's own.
    if (const cAudioManager::tSleep sleep = gSleep.load())
        sleep(ticks);
    else
        OSSleepTicks(ticks);
}

// A file of the disc's media path ("Sound/Wii/sample.fev") as the disc
// spells it, as the middleware names the banks it reads.
cFxString<char> onDisc(const cFxString<char>& path)
{
    const cFxString<char> spelled = cFxFile::storedSpelling("@app:" + path);
    // Drops the five characters of "@app:", so "@app:Sound/Wii/x.fev" gives "Sound/Wii/x.fev" in
    // the disc's spelling.
    return spelled.substring(5, spelled.length());
}

// Why a project file gave no bytes, in the middleware's words for the banks
// it cannot read.
void reportUnreadProject(const cFxString<char>& path)
{
    cFxFile::sAttrs attributes{};
    // A file whose attributes cannot be read counts as missing. One of size zero or less is empty.
    // Any other file was there but could not be read into memory.
    const char* why = !cFxFile::getAttrs(cFxPath("@app:" + path), attributes) ? "there is no such file"
                      : attributes.mSize <= 0                                 ? "it is empty"
                                                                              : "there is no room to read it";
    FxReportError("Cannot load the event project %s: %s", onDisc(path).getCStr(), why);
}

FMOD_VECTOR toVector(const cFxVector4& v)
{
    return FMOD_VECTOR{v.x, v.y, v.z};
}

// Holds the manager's lock around one middleware call or a short run of them.
class cAudioLock
{
public:
    // Waits in the constructor and releases in the destructor, so every return path gives the
    // mutex back.
    cAudioLock() { cAudioManager::mMutex.wait(); }
    ~cAudioLock() { cAudioManager::mMutex.release(); }
    cAudioLock(const cAudioLock&) = delete;
    cAudioLock& operator=(const cAudioLock&) = delete;
};

// The object a middleware look-up gives, or null when it fails or there is
// no event system.
template <class tObject, class tLookUp> tObject* lookUp(tLookUp lookUpIn)
{
    // The lock covers only the look-up itself. A failed look-up gives null even though the
    // middleware might have written to `object`.
    FMOD::EventSystem* system = cAudioManager::getEventSystem();
    if (system == nullptr)
        return nullptr;
    cAudioLock lock;
    tObject* object = nullptr;
    return lookUpIn(*system, &object) == FMOD_OK ? object : nullptr;
}

} // namespace

// --- Lifecycle ---

void cAudioManager::audioManager_init()
{
    // Later calls do nothing while an instance exists.
    if (mInstance != nullptr)
        return;
    // mInstance is set before initFmodSystem runs, which setDefaultMediaPath relies on. A failed
    // start still leaves an instance, with a null event system.
    mInstance = new cAudioManager();
    mInstance->initFmodSystem();
}

void cAudioManager::audioManager_deinit()
{
    delete mInstance;
    mInstance = nullptr;
}

cAudioManager::~cAudioManager()
{
    // Drops the script so that followScript finds none.
    mScript = nullptr;
    // The music project is unloaded while the event system still exists to look it up.
    if (isMusicProjectLoaded())
        musicProject_unload();
    {
        cAudioLock lock;
        if (mEventSystem != nullptr)
            mEventSystem->release();
    }
    // The middleware lets go of its pool only once everything in it is
    // freed; until then the pool must stay.
    if (mPool != nullptr && FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0) == FMOD_OK)
        Mem::fmod->free(mPool, mPoolSize);
    // Resets the static cue, so a later instance starts with none selected.
    m_lastSelectedMusicCueId = kNoMusicCue;
}

bool cAudioManager::isInited()
{
    return mInstance != nullptr;
}

cAudioManager* cAudioManager::get()
{
    return mInstance;
}

FMOD::EventSystem* cAudioManager::getEventSystem()
{
    return mInstance != nullptr ? mInstance->mEventSystem : nullptr;
}

void cAudioManager::initFmodSystem()
{
    cAudioLock lock;
    // update compares callers against this thread.
    mMainThread = OSGetCurrentThread();
    // The baseline, so the first update adds only starves counted since start-up.
    mStarvesSeen = FMOD_Wii_GetStarveCount();
    // A heap no larger than kPoolReserve gives zero or less, and then no pool is made. mPoolSize
    // stays 0 in that case.
    mPoolSize = Mem::getHeapSize("Fmod") - kPoolReserve;
    if (Mem::fmod != nullptr && mPoolSize > 0)
        mPool = Mem::fmod->alloc(mPoolSize);
    if (mPool != nullptr)
        FMOD_Memory_Initialize(mPool, mPoolSize, nullptr, nullptr, nullptr, kPoolFlags);
    else
        mPoolSize = 0;
    // On failure, every method that checks mEventSystem does nothing. mInitialised stays false, so
    // update returns early.
    if (FMOD_EventSystem_Create(&mEventSystem) != FMOD_OK)
    {
        mEventSystem = nullptr;
        return;
    }
    mEventSystem->getSystemObject(&mSystem);
    // Follows the console's sound setting; any other mode leaves the middleware's speaker mode as
    // it is.
    switch (SCGetSoundMode())
    {
    case SC_SOUND_MODE_MONO:
        mSystem->setSpeakerMode(FMOD_SPEAKERMODE_MONO);
        break;
    case SC_SOUND_MODE_STEREO:
        mSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO);
        break;
    case SC_SOUND_MODE_SURROUND:
        mSystem->setSpeakerMode(FMOD_SPEAKERMODE_SURROUND);
        break;
    default:
        break;
    }
    // The driver data is a pointer to a zero word.
    static int sExtraDriverData = 0;
    mEventSystem->init(16, 0x80, &sExtraDriverData, 0);
    mSystem->setStreamBufferSize(65536, FMOD_TIMEUNIT_PCMBYTES);

    // Zeroed, then filled. These are the properties behind the name "default" and behind
    // resetReverbs.
    mDefaultReverb = FMOD_REVERB_PROPERTIES{};
    mDefaultReverb.room = -10000;
    mDefaultReverb.roomHF = -10000;
    mDefaultReverb.roomLF = -10000;
    mDefaultReverb.decayTime = 1.0f;
    mDefaultReverb.decayHFRatio = 1.0f;
    mDefaultReverb.decayLFRatio = 1.0f;
    mDefaultReverb.reflections = -2602;
    mDefaultReverb.reflectionsDelay = 0.007f;
    mDefaultReverb.reverb = 200;
    mDefaultReverb.reverbDelay = 0.011f;
    mDefaultReverb.hfReference = 5000.0f;
    mEventSystem->getMusicSystem(&mMusicSystem);
    // Goes through mInstance, which already points at this object, so the path reaches this event
    // system.
    setDefaultMediaPath();
    mInitialised = true;
}

// --- Per frame ---

void cAudioManager::update(float dt)
{
    cAudioManager* self = mInstance;
    if (self == nullptr || !self->mInitialised)
        return;
    // The level script and the frame's pause and ducking steps belong to the
    // main thread: the worker's updates (at the start of each job, at no
    // fixed point of a frame) would change the sound at a moment that differs
    // from run to run, and the main thread's next update sees the same
    // loading count.
    const bool mainThread = OSGetCurrentThread() == self->mMainThread;
    if (mainThread)
        self->followScript();

    cAudioLock lock;
    const tAsyncLoadingCount loading = gAsyncLoadingCount.load();
    // On the main thread, streams are paused while the loading hook reports one or more loads, or
    // while streaming music mode is off. The timer restarts on every such frame.
    if (mainThread && ((loading != nullptr && loading() >= 1) || !self->mStreamingMusicMode))
    {
        if (!self->mPausedForLoading)
        {
            pauseStreamingAudio();
            cDebugStream::outputString("AsyncLoading PAUSE AUDIO\n");
            self->mPausedForLoading = true;
        }
        self->mTimeSinceLoading = 0.0f;
    }
    else if (mainThread && self->mPausedForLoading)
    {
        // Resumes after kStreamResumeSeconds without loading. At 60 frames a second that is about
        // 120 frames. The timer is advanced after the test, so the first quiet frame tests 0.
        if (self->mTimeSinceLoading >= kStreamResumeSeconds)
        {
            unPauseStreamingAudio();
            cDebugStream::outputString("NOT AsyncLoading UN-PAUSE AUDIO\n");
            self->mPausedForLoading = false;
        }
        self->mTimeSinceLoading += dt;
    }

    if (mainThread)
    {
        const unsigned int starves = FMOD_Wii_GetStarveCount();
        // The difference is taken unsigned, so the counter wrapping still gives the small step:
        // seen 0xFFFFFFFE, now 1, adds 3.
        m_FMODStarveCount += static_cast<int>(starves - self->mStarvesSeen);
        self->mStarvesSeen = starves;
    }

    // Ducking on multiplies the current raw volume by mDuckFactor; off restores the volume saved
    // by toggleDuckMusic. Each change is applied once, by the next main-thread update.
    if (mainThread && self->mDuckChangePending)
    {
        if (self->mDuckingOn)
            music_setRawVolume(music_getRawVolume() * self->mDuckFactor);
        else
            music_setRawVolume(self->mMusicVolumeBeforeDucking);
        self->mDuckChangePending = false;
    }

    // Runs for callers on every thread, under the lock.
    if (self->mEventSystem->update() != FMOD_OK)
        Debug::showMemoryUsage("Dump from audio manager failure.\n");
}

void cAudioManager::followScript()
{
    // The lock keeps a level going on the worker from taking its script away
    // meanwhile.
    cAudioLock lock;
    if (mScript == nullptr)
        return;
    cFxString<char> reverb;
    // The reverb is applied only when the script's name differs from the current one.
    if (mScript->tryReadString("g_audioProperties", "reverb", reverb) && reverb != mCurrentReverbName)
        applyReverb(reverb);
    cFxVector4 position(0.0f, 0.0f, 0.0f, 1.0f);
    if (mScript->tryReadXyz("g_audioProperties/listener", "position", position))
    {
        const FMOD_VECTOR at = toVector(position);
        // Only the position is set; velocity and orientation are passed as null.
        mEventSystem->set3DListenerAttributes(0, &at, nullptr, nullptr, nullptr);
    }
}

// --- Setup ---

// A level sets these from the worker while the main thread updates.
void cAudioManager::setScript(Script::cScript* script)
{
    cAudioLock lock;
    if (mInstance != nullptr)
        mInstance->mScript = script;
}

void cAudioManager::setCurrentLevel(Level::cNewLevel* level)
{
    cAudioLock lock;
    if (mInstance != nullptr)
        mInstance->mCurrentLevel = level;
}

Level::cNewLevel* cAudioManager::getCurrentLevel()
{
    cAudioLock lock;
    return mInstance != nullptr ? mInstance->mCurrentLevel : nullptr;
}

void cAudioManager::setMediaPath(cFxString<char> path)
{
    if (mInstance == nullptr || mInstance->mEventSystem == nullptr)
        return;
    cAudioLock lock;
    // Changes only the event system's path. project_load still prefixes mMediaPath, which only
    // setDefaultMediaPath sets.
    mInstance->mEventSystem->setMediaPath(path.getCStr());
}

void cAudioManager::setDefaultMediaPath()
{
    mMediaPath = defaultMediaPath();
    setMediaPath(mMediaPath);
}

// --- Volumes and categories ---

FMOD::EventCategory* cAudioManager::tryGetCategory(cFxString<char> name)
{
    return lookUp<FMOD::EventCategory>([&](FMOD::EventSystem& system, FMOD::EventCategory** out)
                                       { return system.getCategory(name.getCStr(), out); });
}

FMOD::EventCategory* cAudioManager::getCategory(cFxString<char> name)
{
    return tryGetCategory(name);
}

void cAudioManager::setCategoryPaused(cFxString<char> name, bool paused)
{
    cAudioLock lock;
    // A missing category is skipped. getCategoryVolume gives 0 for one.
    if (FMOD::EventCategory* category = tryGetCategory(name))
        category->setPaused(paused);
}

void cAudioManager::setCategoryVolume(cFxString<char> name, float volume)
{
    cAudioLock lock;
    if (FMOD::EventCategory* category = tryGetCategory(name))
        category->setVolume(volume);
}

float cAudioManager::getCategoryVolume(cFxString<char> name)
{
    cAudioLock lock;
    float volume = 0.0f;
    if (FMOD::EventCategory* category = tryGetCategory(name))
        category->getVolume(&volume);
    return volume;
}

void cAudioManager::setSFXVolume(float volume)
{
    // guiSfx is set in every case and the two ambient categories only when present. getSFXVolume
    // reads guiSfx alone.
    setCategoryVolume("guiSfx", volume);
    if (tryGetCategory("ambiTheme") != nullptr)
        setCategoryVolume("ambiTheme", volume);
    if (tryGetCategory("ambiMini") != nullptr)
        setCategoryVolume("ambiMini", volume);
}

float cAudioManager::getSFXVolume()
{
    return getCategoryVolume("guiSfx");
}

void cAudioManager::setVOVolume(float volume)
{
    setCategoryVolume("vo", volume);
}

float cAudioManager::getVoVolume()
{
    return getCategoryVolume("vo");
}

// --- Events ---

cFxString<char> cAudioManager::getFullSoundEventPath(cFxString<char> group, cFxString<char> event)
{
    // "group/event", the path the event look-ups take.
    return cFxString<char>::format("%s/%s", group.getCStr(), event.getCStr());
}

bool cAudioManager::checkSoundEventExist(cFxString<char> group, cFxString<char> event)
{
    if (mInstance == nullptr || mInstance->mEventSystem == nullptr)
        return false;
    cAudioLock lock;
    FMOD::Event* found = nullptr;
    // An info-only look-up, used only to see whether the path resolves.
    return mInstance->mEventSystem->getEvent(getFullSoundEventPath(group, event).getCStr(),
                                             FMOD_EVENT_INFOONLY, &found) == FMOD_OK;
}

FMOD::Event* cAudioManager::getSoundEvent(cFxString<char> group, cFxString<char> event, bool infoOnly)
{
    if (mInstance == nullptr || mInstance->mEventSystem == nullptr)
        return nullptr;
    FMOD::EventSystem* system = mInstance->mEventSystem;
    const cFxString<char> path = getFullSoundEventPath(group, event);
    const FMOD_EVENT_MODE mode = infoOnly ? FMOD_EVENT_INFOONLY : FMOD_EVENT_DEFAULT;
    FMOD::Event* found = nullptr;
    FMOD_RESULT result;
    {
        cAudioLock lock;
        result = system->getEvent(path.getCStr(), mode, &found);
    }
    bool retried = false;
    // Blocks the caller, retrying every kEjectRetryMs, for as long as the result stays
    // disc-ejected. A partly made event is released; otherwise the event's parent group drops and
    // reloads its data.
    while (result == kDiscEjected)
    {
        retried = true;
        cDebugStream::outputString("FMOD_ERR_FILE_DISKEJECTED in getSoundEvent\n");
        {
            cAudioLock lock;
            if (found != nullptr)
            {
                found->release(true, true);
            }
            else
            {
                // Have the group read this event's data again once the disc
                // is back.
                FMOD::Event* info = nullptr;
                FMOD::EventGroup* parent = nullptr;
                if (system->getEvent(path.getCStr(), FMOD_EVENT_INFOONLY, &info) == FMOD_OK &&
                    info->getParentGroup(&parent) == FMOD_OK && parent != nullptr)
                {
                    parent->freeEventData(info, true);
                    parent->loadEventData(FMOD_EVENT_RESOURCE_ALL, FMOD_EVENT_DEFAULT);
                }
            }
        }
        DVDCancelAll();
        sleepTicks(OSMillisecondsToTicks(kEjectRetryMs));
        found = nullptr;
        // Taken only for the retried look-up, and released before the next round's sleep.
        cAudioLock lock;
        result = system->getEvent(path.getCStr(), mode, &found);
    }
    if (retried)
        cDebugStream::outputString("FMOD_ERR_FILE_DISKEJECTED in getSoundEvent OKAY now!\n");
    // Any failure other than disc-ejected gives null.
    return result == FMOD_OK ? found : nullptr;
}

void cAudioManager::event_play(FMOD::Event* event, float volume)
{
    if (event == nullptr)
        return;
    cAudioLock lock;
    // The volume is set before the start.
    event->setVolume(volume);
    event->start();
}

FMOD::Event* cAudioManager::event_play(cFxString<char> group, cFxString<char> event, float volume)
{
    FMOD::Event* found = getSoundEvent(group, event, false);
    event_play(found, volume);
    return found;
}

void cAudioManager::event_play3D(cFxString<char> group, cFxString<char> event, float volume,
                                 const cFxVector4& position, const cFxVector4& velocity,
                                 const cFxVector4& orientation, float minDistance, float maxDistance)
{
    FMOD::Event* found = getSoundEvent(group, event, false);
    if (found == nullptr)
        return;
    // The 3D properties are set before the event starts.
    event_set3DProperties(found, position, velocity, orientation, minDistance, maxDistance);
    event_play(found, volume);
}

void cAudioManager::event_set3DProperties(FMOD::Event* event, const cFxVector4& position,
                                          const cFxVector4& velocity, const cFxVector4& orientation,
                                          float minDistance, float maxDistance)
{
    if (event == nullptr)
        return;
    cAudioLock lock;
    int mode = 16;
    event->setPropertyByIndex(FMOD_EVENTPROPERTY_3D_MODE, &mode, true);
    const FMOD_VECTOR at = toVector(position);
    const FMOD_VECTOR moving = toVector(velocity);
    const FMOD_VECTOR facing = toVector(orientation);
    const FMOD_RESULT result = event->set3DAttributes(&at, &moving, &facing);
    // An event that is not 3D keeps its distances, and only a message is printed.
    // getSoundEventName takes the lock again inside this one.
    if (result == FMOD_ERR_NEEDS3D)
    {
        cDebugStream::outputString("\n%s FMOD: error %s - carrying on though ...\n",
                                   getSoundEventName(event).getCStr(), FMOD_ErrorString(result));
        return;
    }
    event->setPropertyByIndex(FMOD_EVENTPROPERTY_3D_MINDISTANCE, &minDistance, true);
    event->setPropertyByIndex(FMOD_EVENTPROPERTY_3D_MAXDISTANCE, &maxDistance, true);
}

void cAudioManager::event_stop(FMOD::Event* event, bool immediate)
{
    if (event == nullptr)
        return;
    cAudioLock lock;
    event->stop(immediate);
}

void cAudioManager::event_stop(cFxString<char> group, cFxString<char> event, bool immediate)
{
    event_stop(getSoundEvent(group, event, false), immediate);
}

int cAudioManager::event_getDuration(cFxString<char> group, cFxString<char> event)
{
    // Uses an info-only look-up. A missing event gives 0.
    FMOD::Event* found = getSoundEvent(group, event, true);
    if (found == nullptr)
        return 0;
    cAudioLock lock;
    FMOD_EVENT_INFO info = {};
    found->getInfo(nullptr, nullptr, &info);
    return info.lengthMs;
}

cFxString<char> cAudioManager::getSoundEventName(FMOD::Event* event)
{
    if (event == nullptr)
        return cFxString<char>();
    cAudioLock lock;
    char* name = nullptr;
    // A failed query, or no name, gives an empty string.
    if (event->getInfo(nullptr, &name, nullptr) != FMOD_OK || name == nullptr)
        return cFxString<char>();
    return cFxString<char>(name);
}

// --- Music ---

void cAudioManager::musicProject_load(cFxString<char> file)
{
    cAudioLock lock;
    if (mInstance == nullptr)
        return;
    const char* text = file.getCStr();
    // The project name is the file name up to its last dot: "music.fev" gives "music", "a.b.fev"
    // gives "a.b", and a name without a dot is kept whole. musicProject_unload looks the project
    // up by this name.
    int dot = -1;
    for (int i = 0; text[i] != '\0'; ++i)
        if (text[i] == '.')
            dot = i;
    mInstance->mMusicProjectName = dot >= 0 ? file.substring(0, dot) : file;
    // The loaded project itself is not kept.
    project_load(file);
}

void cAudioManager::musicProject_unload()
{
    cAudioLock lock;
    if (mInstance == nullptr)
        return;
    soundProject_unload(mInstance->mMusicProjectName);
    // Clearing the name makes isMusicProjectLoaded false.
    mInstance->mMusicProjectName = cFxString<char>();
}

bool cAudioManager::isMusicProjectLoaded()
{
    cAudioLock lock;
    return mInstance != nullptr && mInstance->mMusicProjectName.length() != 0;
}

unsigned int cAudioManager::getMusicPromptId(cFxString<char> cueName)
{
    if (mInstance == nullptr || mInstance->mMusicSystem == nullptr)
        return kNoMusicCue;
    cAudioLock lock;
    FMOD_MUSIC_ITERATOR iterator = {};
    mInstance->mMusicSystem->getCues(&iterator, cueName.getCStr());
    // No matching cue gives kNoMusicCue. Otherwise the first match's id is returned.
    if (iterator.value == nullptr)
        return kNoMusicCue;
    const unsigned int id = iterator.value->id;
    mInstance->mMusicSystem->getNextCue(&iterator);
    return id;
}

FMOD::MusicPrompt* cAudioManager::getMusicPrompt(unsigned int id)
{
    if (mInstance == nullptr || mInstance->mMusicSystem == nullptr)
        return nullptr;
    cAudioLock lock;
    FMOD::MusicPrompt* prompt = nullptr;
    if (mInstance->mMusicSystem->prepareCue(id, &prompt) != FMOD_OK)
        return nullptr;
    return prompt;
}

void cAudioManager::music_startCue(unsigned int id)
{
    if (mInstance == nullptr || mInstance->mMusicSystem == nullptr)
        return;
    cAudioLock lock;
    mInstance->mMusicSystem->promptCue(id);
    // Each start also sets the music system's volume to kMusicCueVolume.
    mInstance->mMusicSystem->setVolume(kMusicCueVolume);
}

void cAudioManager::music_setVolume(float volume)
{
    cAudioLock lock;
    if (mInstance == nullptr)
        return;
    setCategoryVolume("Music", volume);
    // While ducking, the new volume is also kept as the one to restore when ducking ends.
    if (mInstance->mDuckingOn)
        mInstance->mMusicVolumeBeforeDucking = volume;
}

float cAudioManager::music_getVolume()
{
    cAudioLock lock;
    if (mInstance == nullptr)
        return 0.0f;
    // While ducking, this reports the volume from before ducking, not the ducked one.
    if (mInstance->mDuckingOn)
        return mInstance->mMusicVolumeBeforeDucking;
    return getCategoryVolume("Music");
}

void cAudioManager::music_setRawVolume(float volume)
{
    // Bypasses the ducking bookkeeping that music_setVolume keeps.
    setCategoryVolume("Music", volume);
}

float cAudioManager::music_getRawVolume()
{
    return getCategoryVolume("Music");
}

void cAudioManager::setPercentageOfVolumeToDuckMusicBy(float factor)
{
    cAudioLock lock;
    if (mInstance != nullptr)
        mInstance->mDuckFactor = factor;
}

void cAudioManager::toggleDuckMusic(bool on)
{
    cAudioLock lock;
    // Asking for the state already in effect does nothing.
    if (mInstance == nullptr || mInstance->mDuckingOn == on)
        return;
    mInstance->mDuckingOn = on;
    if (on)
        mInstance->mMusicVolumeBeforeDucking = music_getRawVolume();
    // Only marks the change for the next main-thread update. Turning ducking on and then off
    // before it runs ends with the saved volume restored.
    mInstance->mDuckChangePending = true;
}

void cAudioManager::setActiveMusicPrompt(int id)
{
    cAudioLock lock;
    // A negative id wraps to a large unsigned value.
    m_lastSelectedMusicCueId = static_cast<unsigned int>(id);
}

// --- Projects ---

FMOD::EventProject* cAudioManager::project_load(cFxString<char> file)
{
    if (mInstance == nullptr || mInstance->mEventSystem == nullptr)
        return nullptr;
    // As the disc spells it, as the middleware names the banks it reads.
    const cFxString<char> path = mMediaPath + file;
    // The whole file is read into memory before the lock is taken.
    File::cBinaryFile data("@app:" + path, *Mem::undecided);
    cAudioLock lock;
    cDebugStream::outputString("cAudioManager::load   %s\n", file.getCStr());
    FMOD::EventProject* project = nullptr;
    if (data.getBinaryData() != nullptr)
    {
        FMOD_EVENT_LOADINFO info = {};
        info.size = 24;
        info.loadFromMemoryLength = static_cast<unsigned int>(data.getBinaryDataSize());
        // The middleware's message about a refused project names the file.
        AudioHostNameMemoryProject(onDisc(path).getCStr());
        if (mInstance->mEventSystem->load(static_cast<const char*>(data.getBinaryData()), &info, &project) !=
            FMOD_OK)
            project = nullptr;
        AudioHostNameMemoryProject(nullptr);
    }
    else
    {
        reportUnreadProject(path);
    }
    cDebugStream::outputString("cAudioManager::loaded %s\n", file.getCStr());
    return project;
}

FMOD::EventProject* cAudioManager::getSoundProject(cFxString<char> name)
{
    return lookUp<FMOD::EventProject>([&](FMOD::EventSystem& system, FMOD::EventProject** out)
                                      { return system.getProject(name.getCStr(), out); });
}

void cAudioManager::soundProject_preload(FMOD::EventProject& project)
{
    cAudioLock lock;
    int count = 0;
    project.getNumGroups(&count);
    for (int i = 0; i < count; ++i)
    {
        FMOD::EventGroup* group = nullptr;
        if (project.getGroupByIndex(i, false, &group) == FMOD_OK && group != nullptr)
            soundEventGroup_preload(*group);
    }
}

void cAudioManager::soundEventGroup_preload(FMOD::EventGroup& group)
{
    FMOD_RESULT result;
    {
        cAudioLock lock;
        group.loadEventData(FMOD_EVENT_RESOURCE_ALL, FMOD_EVENT_NONBLOCKING);
        FMOD_EVENT_STATE state = 0;
        result = group.getState(&state);
        // The lock stays held while polling every kGroupLoadingPollMs, so other audio callers wait
        // until the group's state leaves loading.
        while (state == FMOD_EVENT_STATE_LOADING)
        {
            sleepTicks(OSMillisecondsToTicks(kGroupLoadingPollMs));
            result = group.getState(&state);
        }
    }
    // While the state query reports disc-ejected, the group frees and reloads its data with a
    // blocking load, and then one read from the disc is done.
    while (result == kDiscEjected)
    {
        {
            cAudioLock lock;
            group.freeEventData(nullptr, true);
            result = group.loadEventData(FMOD_EVENT_RESOURCE_ALL, FMOD_EVENT_DEFAULT);
        }
        performDVDRead();
    }
}

void cAudioManager::soundProject_unload(cFxString<char> name)
{
    // A project not found by name is skipped.
    if (FMOD::EventProject* project = getSoundProject(name))
        soundProject_unload(*project);
}

void cAudioManager::soundProject_unload(FMOD::EventProject& project)
{
    cAudioLock lock;
    int count = 0;
    project.getNumGroups(&count);
    for (int i = 0; i < count; ++i)
    {
        FMOD::EventGroup* group = nullptr;
        if (project.getGroupByIndex(i, false, &group) == FMOD_OK && group != nullptr)
            group->freeEventData(nullptr, true);
    }
}

void cAudioManager::soundEventGroup_unload(FMOD::EventGroup& group)
{
    cAudioLock lock;
    group.freeEventData(nullptr, true);
}

// --- Reverb ---

void cAudioManager::applyReverb(cFxString<char> name)
{
    cAudioLock lock;
    if (mInstance == nullptr || mInstance->mEventSystem == nullptr)
        return;
    FMOD_REVERB_PROPERTIES properties = mInstance->mDefaultReverb;
    // "default" names the default properties when no project has a preset
    // of that name, and a later name applies as any other.
    const bool isDefault = name == "default";
    // "default" uses a preset of that name if one exists, else the default properties.
    const bool found = getReverbProperties(name, properties) || isDefault;
    // The name is recorded and the listener told even when no preset was found. For example, an
    // unknown "cave" becomes the current name but leaves the reverb as it was.
    mInstance->mCurrentReverbName = name;
    notifyReverbChange(name);
    if (found)
        mInstance->mEventSystem->setReverbProperties(&properties);
}

void cAudioManager::resetReverbs()
{
    cAudioLock lock;
    if (mInstance == nullptr || mInstance->mEventSystem == nullptr ||
        mInstance->mCurrentReverbName == "default")
        return;
    notifyReverbChange("default");
    mInstance->mEventSystem->setReverbProperties(&mInstance->mDefaultReverb);
}

void cAudioManager::notifyReverbChange(cFxString<char> name)
{
    cAudioLock lock;
    // The listener is told only when there is a current level and a listener is installed.
    if (mInstance == nullptr || mInstance->mCurrentLevel == nullptr)
        return;
    if (const tReverbChangeListener listener = gReverbChangeListener.load())
        listener(*mInstance->mCurrentLevel, name);
}

bool cAudioManager::getReverbProperties(cFxString<char> name, FMOD_REVERB_PROPERTIES& properties)
{
    if (mInstance == nullptr || mInstance->mEventSystem == nullptr)
        return false;
    cAudioLock lock;
    FMOD_REVERB_PROPERTIES preset = {};
    // On failure `properties` is left as the caller passed it.
    if (mInstance->mEventSystem->getReverbPreset(name.getCStr(), &preset) != FMOD_OK)
        return false;
    properties = preset;
    return true;
}

FMOD::EventReverb* cAudioManager::getEmpty3dEventReverb()
{
    // Makes a new reverb on each call, or gives null.
    return lookUp<FMOD::EventReverb>([](FMOD::EventSystem& system, FMOD::EventReverb** out)
                                     { return system.createReverb(out); });
}

void cAudioManager::reverb_set3DProperties(FMOD::EventReverb& reverb, FMOD_REVERB_PROPERTIES properties,
                                           const cFxVector4& position, float minDistance, float maxDistance)
{
    cAudioLock lock;
    reverb.setProperties(&properties);
    const FMOD_VECTOR at = toVector(position);
    reverb.set3DAttributes(&at, minDistance, maxDistance);
}

const FMOD_REVERB_PROPERTIES& cAudioManager::getDefaultReverbProperties()
{
    // A zeroed set when there is no instance.
    static const FMOD_REVERB_PROPERTIES kNone = {};
    return mInstance != nullptr ? mInstance->mDefaultReverb : kNone;
}

cFxString<char> cAudioManager::getCurrentReverbName()
{
    cAudioLock lock;
    return mInstance != nullptr ? mInstance->mCurrentReverbName : cFxString<char>();
}

// --- Pausing ---

void cAudioManager::stopAllAudio()
{
    cAudioLock lock;
    if (FMOD::EventCategory* master = tryGetCategory("master"))
        master->stopAllEvents();
}

void cAudioManager::pauseAllAudio()
{
    cAudioLock lock;
    if (mInstance == nullptr)
        return;
    // Only the first of nested pauses pauses the master category. The voice over and stream counts
    // rise on every call, and each call must be matched by unPauseAllAudio.
    if (mInstance->mPauseAllCount == 0)
        setCategoryPaused("master", true);
    ++mInstance->mPauseAllCount;
    pauseVoiceOver();
    pauseStreamingAudio();
    if (m_lastSelectedMusicCueId != kNoMusicCue)
    {
        // The selected cue's prompt is ended and then released, each through a fresh
        // getMusicPrompt.
        if (FMOD::MusicPrompt* prompt = getMusicPrompt(m_lastSelectedMusicCueId))
            prompt->end();
        if (FMOD::MusicPrompt* prompt = getMusicPrompt(m_lastSelectedMusicCueId))
            prompt->release();
        cDebugStream::outputString("pauseAllAudio() end music prompt %d\n", int(m_lastSelectedMusicCueId));
    }
}

void cAudioManager::unPauseAllAudio()
{
    cAudioLock lock;
    if (mInstance == nullptr)
        return;
    if (m_lastSelectedMusicCueId != kNoMusicCue)
    {
        // Begins a freshly prepared prompt for the cue ended by pauseAllAudio.
        if (FMOD::MusicPrompt* prompt = getMusicPrompt(m_lastSelectedMusicCueId))
            prompt->begin();
        cDebugStream::outputString("unPauseAllAudio() Restarting music prompt %d\n",
                                   int(m_lastSelectedMusicCueId));
    }
    // An unpause without its pause must not leave a debt that swallows the
    // next pause.
    if (mInstance->mPauseAllCount > 0 && --mInstance->mPauseAllCount == 0)
        setCategoryPaused("master", false);
    unPauseVoiceOver();
    unPauseStreamingAudio();
}

void cAudioManager::pauseVoiceOver()
{
    cAudioLock lock;
    if (mInstance == nullptr)
        return;
    // The count rises even when there is no "vo" category.
    if (++mInstance->mVoiceOverPauseCount == 1 && tryGetCategory("vo") != nullptr)
        setCategoryPaused("vo", true);
}

void cAudioManager::unPauseVoiceOver()
{
    cAudioLock lock;
    if (mInstance == nullptr)
        return;
    if (mInstance->mVoiceOverPauseCount > 0 && --mInstance->mVoiceOverPauseCount == 0 &&
        tryGetCategory("vo") != nullptr)
        setCategoryPaused("vo", false);
}

bool cAudioManager::pauseStreamingAudio()
{
    cAudioLock lock;
    if (mInstance == nullptr)
        return true;
    // The music system is paused only on the first nested pause. The result is true in every case.
    if (++mInstance->mStreamPauseCount == 1 && mInstance->mMusicSystem != nullptr)
    {
        mInstance->mMusicSystem->setPaused(true);
    }
    return true;
}

bool cAudioManager::unPauseStreamingAudio()
{
    cAudioLock lock;
    if (mInstance == nullptr)
        return true;
    if (mInstance->mStreamPauseCount > 0 && --mInstance->mStreamPauseCount == 0 &&
        mInstance->mMusicSystem != nullptr)
    {
        mInstance->mMusicSystem->setPaused(false);
    }
    return true;
}

void cAudioManager::setStreamingMusicMode(bool on)
{
    cAudioLock lock;
    // While the mode is off, main-thread updates keep streams paused.
    if (mInstance != nullptr)
        mInstance->mStreamingMusicMode = on;
}

bool cAudioManager::getStreamingMusicMode()
{
    cAudioLock lock;
    return mInstance != nullptr && mInstance->mStreamingMusicMode;
}

float cAudioManager::getTimeSinceLastAsyncLoading()
{
    cAudioLock lock;
    return mInstance != nullptr ? mInstance->mTimeSinceLoading : 0.0f;
}

// --- Locking and diagnostics ---

void cAudioManager::mutexWait()
{
    // For callers that hold the lock across several calls; each wait needs its release.
    mMutex.wait();
}

void cAudioManager::mutexRelease()
{
    mMutex.release();
}

bool cAudioManager::performDVDRead()
{
    cFxFile file;
    // The result says only whether the file opened; the 32 bytes read are not used.
    if (!file.open(cFxPath("@app:Scripts/appConfig.lua"), cFxFile::kModeRead, 0, nullptr, 0, 0))
        return false;
    char bytes[32];
    file.readBytes(bytes, sizeof bytes);
    file.close();
    return true;
}

int cAudioManager::getFmodDiscError()
{
    return FMOD_Wii_GetDriveStatus();
}

void cAudioManager::debug_printMemory()
{
    int current = 0;
    int most = 0;
    {
        cAudioLock lock;
        // The stats are read under the lock and printed after it is released.
        FMOD_Memory_GetStats(&current, &most);
    }
    cDebugStream::outputString("\ncAudioManager::debug_printMemory\n");
    cDebugStream::outputString("Overall memory used = %d\n", current);
    cDebugStream::outputString("Most memory used = %d\n", most);
}

// --- Hooks ---

void cAudioManager::setAsyncLoadingCountQuery(tAsyncLoadingCount query)
{
    // A null query removes the hook, and update then treats loading as absent.
    gAsyncLoadingCount.store(query);
}

void cAudioManager::setReverbChangeListener(tReverbChangeListener listener)
{
    gReverbChangeListener.store(listener);
}

void cAudioManager::setSleepFunction(tSleep sleep)
{
    gSleep.store(sleep);
}

} // namespace Audio
