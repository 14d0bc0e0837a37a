// The event system: creation, start-up and release, the callback queue and
// its delivery, the media path, look-ups by path and name, reverbs and the
// listener; and the low-level system's stored settings.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/audio/events/system.h"
#include "platform/dvd/dvd.h"

namespace snd
{

// gLock guards all event-system state. gLoadsChanged is broadcast under it each time a bank read
// ends.
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t gLoadsChanged = PTHREAD_COND_INITIALIZER;
// The single event system. It is null before create and after release, and every liveness check
// compares against it.
sSystem* gSystem = nullptr;

// A linear congruential step on the system's seed, which create sets to 1. It returns bits 16 to
// 30, so the value is in 0..32767.
uint32_t random15(sSystem& system)
{
    system.random = system.random * 214013u + 2531011u;
    return (system.random >> 16) & 0x7FFF;
}

// Compares with case ignored; a null on either side never matches.
bool sameName(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

// Copies the last path part without its final extension into out, cut to size - 1 characters.
// "sounds/menu.fev" gives "menu", and "a.b.c" gives "a.b". size must be at least 1.
const char* fileStem(const char* path, char* out, size_t size)
{
    const char* slash = std::strrchr(path, '/');
    const char* base = slash != nullptr ? slash + 1 : path;
    const char* dot = std::strrchr(base, '.');
    size_t length = dot != nullptr ? static_cast<size_t>(dot - base) : std::strlen(base);
    if (length >= size)
        length = size - 1;
    std::memcpy(out, base, length);
    out[length] = '\0';
    return out;
}

// A ring buffer that starts at 64 entries and doubles when full. Growing copies the entries, in
// order, to the start of the new array. If the pool cannot grow it, the callback is dropped with a
// message.
void queueCallback(sSystem& system, const sCallback& callback)
{
    if (system.queueCount == system.queueCapacity)
    {
        const uint32_t capacity = system.queueCapacity == 0 ? 64 : system.queueCapacity * 2;
        sCallback* grown = static_cast<sCallback*>(poolAlloc(sizeof(sCallback) * capacity));
        if (grown == nullptr)
        {
            AudioHostReport("Audio: no room to queue an event callback; it is dropped\n");
            return;
        }
        for (uint32_t i = 0; i < system.queueCount; ++i)
            grown[i] = system.queue[(system.queueHead + i) % system.queueCapacity];
        poolFree(system.queue);
        system.queue = grown;
        system.queueHead = 0;
        system.queueCapacity = capacity;
    }
    // Example: head 60, count 10 and capacity 64 put the new entry at index (60 + 10) % 64 = 6.
    system.queue[(system.queueHead + system.queueCount) % system.queueCapacity] = callback;
    ++system.queueCount;
}

namespace
{

sSystem& self(FMOD::EventSystem* system)
{
    return *static_cast<sSystem*>(system);
}

bool live(FMOD::EventSystem* system)
{
    // The handle must be the very system stored in gSystem.
    return gSystem != nullptr && gSystem == system;
}

sSystem* liveSystem(FMOD::EventSystem* system)
{
    return live(system) ? gSystem : nullptr;
}

FMOD_EVENT* asCallbackEvent(sInstance* instance)
{
    // Hands the instance to callbacks as its public Event pointer in the C callback type.
    return reinterpret_cast<FMOD_EVENT*>(static_cast<FMOD::Event*>(instance));
}

// Delivers one queued callback; gLock is held on entry and on return.
void deliver(sSystem& system, const sCallback& queued)
{
    sInstance& instance = *queued.instance;
    // TAKEN_AWAY carries its own function and user data, and goes out even if the instance has
    // since been reused.
    if (queued.type == FMOD_EVENT_CALLBACKTYPE_TAKEN_AWAY)
    {
        pthread_mutex_unlock(&gLock);
        queued.function(asCallbackEvent(&instance), queued.type, nullptr, nullptr, queued.userData);
        pthread_mutex_lock(&gLock);
        return;
    }
    // Every other callback is dropped when the instance was recycled, shown by a changed
    // generation, or died after it was queued.
    if (instance.generation != queued.generation || instance.dead)
        return;
    // The function and user data are read before unlocking. The lock is free during each call, so
    // a callback may call back into the event system.
    const FMOD_EVENT_CALLBACK function = instance.callback;
    void* const userData = instance.userData;
    if (queued.type != FMOD_EVENT_CALLBACKTYPE_CHOOSE_ENTRY)
    {
        if (function == nullptr)
            return;
        pthread_mutex_unlock(&gLock);
        function(asCallbackEvent(&instance), queued.type, nullptr, nullptr, userData);
        pthread_mutex_lock(&gLock);
        return;
    }
    // For CHOOSE_ENTRY, the callback gets the entry count and may write the chosen entry into
    // answer. With no callback, entry 0 plays.
    int count = static_cast<int>(queued.count);
    int answer = 0;
    if (function != nullptr)
    {
        pthread_mutex_unlock(&gLock);
        function(asCallbackEvent(&instance), queued.type, &count, &answer, userData);
        pthread_mutex_lock(&gLock);
    }
    // Everything is checked again after the call, since the system, the instance and its pending
    // choices may all have changed while the lock was free.
    if (gSystem != &system || instance.generation != queued.generation || instance.dead ||
        instance.state != eInstanceState::playing || instance.pendingChoices == 0)
        return;
    --instance.pendingChoices;
    // An answer that is not an entry plays the last one.
    const uint32_t entry =
        static_cast<uint32_t>(answer) < queued.count ? static_cast<uint32_t>(answer) : queued.count - 1;
    // A negative answer becomes a large unsigned value and also plays the last entry: with count
    // 3, answers -1 and 7 both give entry 2.
    startSound(system, instance, queued.sound, entry);
}

void freeSystem(sSystem& system)
{
    // Called with gLock held. Projects are released first, then reads in flight are waited for,
    // then voices are stopped and every list is freed. The record itself goes last.
    while (system.projects != nullptr)
        releaseProject(system, *system.projects);
    // Reads still in flight finish before anything they point at goes.
    while (system.readsInFlight > 0)
        pthread_cond_wait(&gLoadsChanged, &gLock);
    for (uint32_t i = 0; i < system.voiceCount; ++i)
        voiceStop(system.voices[i]);
    poolFree(system.voices);
    // Banks still linked are freed here with their contents, image and strings.
    while (system.banks != nullptr)
    {
        sBank* next = system.banks->next;
        freeBankContents(system.banks->contents);
        poolFree(system.banks->image);
        poolFree(system.banks->name);
        poolFree(system.banks->mediaPath);
        poolFree(system.banks);
        system.banks = next;
    }
    while (system.instances != nullptr)
    {
        sInstance* next = system.instances->nextAll;
        poolFree(system.instances);
        system.instances = next;
    }
    while (system.music.prompts != nullptr)
    {
        sPrompt* next = system.music.prompts->nextAll;
        poolFree(system.music.prompts);
        system.music.prompts = next;
    }
    while (system.reverbs != nullptr)
    {
        sReverb* next = system.reverbs->next;
        poolFree(system.reverbs);
        system.reverbs = next;
    }
    while (system.presets != nullptr)
    {
        sReverbPreset* next = system.presets->next;
        poolFree(system.presets->name);
        poolFree(system.presets);
        system.presets = next;
    }
    freeCategories(system.master);
    poolFree(system.queue);
    poolFree(system.mediaPath);
    system.~sSystem();
    poolFree(&system);
}

FMOD_REVERB_PROPERTIES defaultReverb()
{
    // Starting properties for the system's reverb and for each reverb createReverb makes. Fields
    // not set here are zero.
    FMOD_REVERB_PROPERTIES p = {};
    p.room = p.roomHF = p.roomLF = -10000;
    p.decayTime = 1.0f;
    p.decayHFRatio = 0.5f;
    p.decayLFRatio = 1.0f;
    p.hfReference = 5000.0f;
    p.lfReference = 250.0f;
    p.diffusion = p.density = 100.0f;
    return p;
}

// Splits "project/group/.../event" and finds the event.
sEventDef* findEvent(sSystem& system, const char* path)
{
    // The first part names the project and must match exactly, case counted; a path with no slash
    // finds nothing.
    const char* slash = std::strchr(path, '/');
    if (slash == nullptr)
        return nullptr;
    const size_t projectLength = static_cast<size_t>(slash - path);
    sProject* project = system.projects;
    for (; project != nullptr; project = project->next)
        if (std::strlen(project->name) == projectLength && std::strncmp(project->name, path, projectLength) == 0)
            break;
    if (project == nullptr)
        return nullptr;
    uint32_t count = project->groupCount;
    sGroup* groups = project->groups;
    sGroup* group = nullptr;
    const char* part = slash + 1;
    // Each middle part picks a subgroup and the last part picks an event of the final group.
    // "proj/a/b/hit" finds group a, its subgroup b, then event hit. "proj/hit" finds nothing,
    // because events live in groups.
    for (;;)
    {
        const char* end = std::strchr(part, '/');
        const size_t length = end != nullptr ? static_cast<size_t>(end - part) : std::strlen(part);
        if (end == nullptr)
        {
            if (group == nullptr)
                return nullptr;
            for (uint32_t i = 0; i < group->eventCount; ++i)
                if (std::strlen(group->events[i].name) == length &&
                    std::strncmp(group->events[i].name, part, length) == 0)
                    return &group->events[i];
            return nullptr;
        }
        group = nullptr;
        for (uint32_t i = 0; i < count && group == nullptr; ++i)
            if (std::strlen(groups[i].name) == length && std::strncmp(groups[i].name, part, length) == 0)
                group = &groups[i];
        if (group == nullptr)
            return nullptr;
        count = group->groupCount;
        groups = group->groups;
        part = end + 1;
    }
}

} // namespace

} // namespace snd

using namespace snd;

// Text for each result code listed here. Any other value gives "Unknown error.".
const char* FMOD_ErrorString(FMOD_RESULT result)
{
    switch (result)
    {
    case FMOD_OK:
        return "No errors.";
    case FMOD_ERR_INVALID_PARAM:
        return "An invalid parameter was passed.";
    case FMOD_ERR_INVALID_HANDLE:
        return "The object belongs to a project that has been released.";
    case FMOD_ERR_FORMAT:
        return "The file is not of the expected kind or its contents do not fit together.";
    case FMOD_ERR_VERSION:
        return "The file's version is not supported.";
    case FMOD_ERR_FILE_BAD:
        return "The file could not be read: it ends early or a field points outside it.";
    case FMOD_ERR_FILE_NOTFOUND:
        return "The file was not found under the media path.";
    case FMOD_ERR_MEMORY:
        return "Not enough memory in the pool.";
    case FMOD_ERR_UNINITIALIZED:
        return "The event system has not been initialised.";
    case FMOD_ERR_INITIALIZED:
        return "Already initialised.";
    case FMOD_ERR_EVENT_NOTFOUND:
        return "No event at that path.";
    case FMOD_ERR_NEEDS3D:
        return "The event is not a 3D event.";
    case FMOD_ERR_EVENT_FAILED:
        return "Every instance of the event is playing and the event may not take one away.";
    case FMOD_ERR_NOTREADY:
        return "The data is still loading.";
    case FMOD_ERR_UNSUPPORTED:
        return "A coding or feature that is not supported.";
    case FMOD_ERR_MUSIC_LOADED:
        return "A project with interactive music is already loaded.";
    case FMOD_ERR_NOTFOUND:
        return "Nothing of that name or id.";
    case FMOD_ERR_INFOONLY:
        return "The event was fetched for information only.";
    case FMOD_ERR_FILE_DISKEJECTED:
        return "The disc was taken out of the drive.";
    }
    return "Unknown error.";
}

int FMOD_Wii_GetDriveStatus()
{
    return DVDGetDriveStatus();
}

// Only one system may exist: create while gSystem is set returns INITIALIZED. Defaults are stereo,
// a 16384 PCM-byte stream buffer, music at full volume with no voice, the default reverb, an empty
// media path and a master category. gSystem is set only once all of these succeeded.
FMOD_RESULT FMOD_EventSystem_Create(FMOD::EventSystem** eventSystem)
{
    if (eventSystem == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *eventSystem = nullptr;
    cLock lock;
    if (gSystem != nullptr)
        return FMOD_ERR_INITIALIZED;
    void* memory = poolAlloc(sizeof(sSystem));
    if (memory == nullptr)
        return FMOD_ERR_MEMORY;
    sSystem* system = new (memory) sSystem();
    system->random = 1;
    system->lowLevel.speakerMode = FMOD_SPEAKERMODE_STEREO;
    system->lowLevel.streamBufferSize = 16384;
    system->lowLevel.streamBufferUnit = FMOD_TIMEUNIT_PCMBYTES;
    system->music.volume = 1.0f;
    system->music.voice = -1;
    system->reverbProperties = defaultReverb();
    system->mediaPath = poolString("");
    system->master = newCategory("master", 1.0f, 0.0f);
    if (system->mediaPath == nullptr || system->master == nullptr)
    {
        freeSystem(*system);
        return FMOD_ERR_MEMORY;
    }
    // Counts master, so the first category that linkCategory adds gets index 1.
    system->categoryCount = 1;
    gSystem = system;
    *eventSystem = system;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventSystem::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // The low-level object is a member of the event system's record, so it lives and dies with it.
    return withRecord([this] { return liveSystem(this); }, [system](sSystem& events) {
        *system = &events.lowLevel;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventSystem::init(int maxChannels, FMOD_INITFLAGS flags, void* extraDriverData,
                                    FMOD_EVENT_INITFLAGS eventFlags)
{
    sSystem& system = self(this);
    {
        cLock lock;
        // maxChannels from 1 to 1024 sets how many voices exist. A system initialises once.
        if (!live(this) || maxChannels < 1 || maxChannels > 1024)
            return FMOD_ERR_INVALID_PARAM;
        if (system.initialised)
            return FMOD_ERR_INITIALIZED;
        system.voices = static_cast<sVoice*>(poolAlloc(sizeof(sVoice) * maxChannels));
        if (system.voices == nullptr)
            return FMOD_ERR_MEMORY;
        for (int i = 0; i < maxChannels; ++i)
            new (&system.voices[i]) sVoice();
        system.voiceCount = static_cast<uint32_t>(maxChannels);
        system.initFlags = flags;
        system.eventInitFlags = eventFlags;
        system.extraDriverData = extraDriverData;
        // The thread calling init is the only one on which update delivers callbacks.
        system.initThread = pthread_self();
        system.initialised = true;
        system.source = sAudioHostSource{mixEvents, &system};
    }
    // The output's source lock is taken before gLock by the mixer: never
    // attach while holding gLock.
    const bool attached = AudioHostAttach(system.source);
    cLock lock;
    // The result is OK even when attaching failed; attached then stays false and release skips the
    // detach.
    system.attached = attached;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventSystem::release()
{
    sSystem& system = self(this);
    bool attached = false;
    {
        // attached is cleared under the lock, so a second release does not detach again. The
        // detach itself runs outside gLock, keeping the lock order init follows.
        cLock lock;
        if (!live(this))
            return FMOD_ERR_INVALID_PARAM;
        attached = system.attached;
        system.attached = false;
    }
    if (attached)
        AudioHostDetach(system.source);
    cLock lock;
    // gSystem is cleared before freeing, so any handle check from here on fails.
    gSystem = nullptr;
    freeSystem(system);
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventSystem::update()
{
    sSystem& system = self(this);
    cLock lock;
    if (!live(this))
        return FMOD_ERR_INVALID_PARAM;
    if (!system.initialised)
        return FMOD_ERR_UNINITIALIZED;
    // From any thread other than init's, update returns OK without delivering anything.
    if (!pthread_equal(pthread_self(), system.initThread))
        return FMOD_OK;
    // Only what was queued before this update: a callback that queues more
    // (restarting its event, say) is answered at the next one.
    uint32_t due = system.queueCount;
    // The loop also stops when a delivered callback released the system.
    while (due-- > 0 && gSystem == &system && system.queueCount > 0)
    {
        const sCallback queued = system.queue[system.queueHead];
        system.queueHead = (system.queueHead + 1) % system.queueCapacity;
        --system.queueCount;
        deliver(system, queued);
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventSystem::setMediaPath(const char* path)
{
    cLock lock;
    if (!live(this) || path == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // The new copy is made before the old one is freed, so a failed allocation leaves the media
    // path unchanged. load prefixes file names with it.
    char* copy = poolString(path);
    if (copy == nullptr)
        return FMOD_ERR_MEMORY;
    poolFree(self(this).mediaPath);
    self(this).mediaPath = copy;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventSystem::load(const char* nameOrData, FMOD_EVENT_LOADINFO* info, EventProject** project)
{
    sSystem& system = self(this);
    if (project != nullptr)
        *project = nullptr;
    if (nameOrData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Projects with an encryption key are refused.
    if (info != nullptr && info->encryptionKey != nullptr)
        return FMOD_ERR_UNSUPPORTED;
    // With loadFromMemoryLength set, nameOrData holds the project's bytes, up to
    // kProjectMaxMemoryLength. Otherwise it is a file name under the media path.
    const bool fromMemory = info != nullptr && info->loadFromMemoryLength != 0;
    if (fromMemory && info->loadFromMemoryLength > kProjectMaxMemoryLength)
        return FMOD_ERR_INVALID_PARAM;
    char path[1024];
    {
        cLock lock;
        if (!live(this))
            return FMOD_ERR_INVALID_PARAM;
        if (!system.initialised)
            return FMOD_ERR_UNINITIALIZED;
        // A joined path that would not fit 1024 bytes is refused rather than cut short.
        if (!fromMemory && std::snprintf(path, sizeof path, "%s%s", system.mediaPath, nameOrData) >= int(sizeof path))
            return FMOD_ERR_INVALID_PARAM;
    }
    sProject* loaded = nullptr;
    FMOD_RESULT result;
    if (fromMemory)
    {
        cLock lock;
        if (!live(this))
            return FMOD_ERR_INVALID_PARAM;
        result = loadProject(system, reinterpret_cast<const uint8_t*>(nameOrData), info->loadFromMemoryLength,
                             nullptr, &loaded);
    }
    else
    {
        void* block = nullptr;
        size_t size = 0;
        // The disc read runs without gLock held. Parsing takes the lock and checks again that the
        // system is live. The block is freed after loadProject returns, whatever the result.
        result = readDiscFile(path, &block, &size);
        if (result == FMOD_OK)
        {
            cLock lock;
            result = live(this) ? loadProject(system, static_cast<const uint8_t*>(block), size, path, &loaded)
                                : FMOD_ERR_INVALID_PARAM;
        }
        poolFree(block);
    }
    if (project != nullptr)
        *project = loaded;
    return result;
}

FMOD_RESULT FMOD::EventSystem::getProject(const char* name, EventProject** project)
{
    cLock lock;
    if (!live(this) || name == nullptr || project == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Project names match exactly, case counted.
    for (sProject* p = self(this).projects; p != nullptr; p = p->next)
    {
        if (std::strcmp(p->name, name) == 0)
        {
            *project = p;
            return FMOD_OK;
        }
    }
    *project = nullptr;
    return FMOD_ERR_NOTFOUND;
}

FMOD_RESULT FMOD::EventSystem::getEvent(const char* path, FMOD_EVENT_MODE mode, Event** event)
{
    sSystem& system = self(this);
    if (event != nullptr)
        *event = nullptr;
    if (path == nullptr || event == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    cLock lock;
    if (!live(this))
        return FMOD_ERR_INVALID_PARAM;
    if (!system.initialised)
        return FMOD_ERR_UNINITIALIZED;
    sEventDef* def = findEvent(system, path);
    if (def == nullptr)
        return FMOD_ERR_EVENT_NOTFOUND;
    // INFOONLY hands out one shared info instance per event. It is made on the first request from
    // the event's defaults, and no data is loaded for it.
    if ((mode & FMOD_EVENT_INFOONLY) != 0)
    {
        if (def->info == nullptr)
        {
            sInstance* info = takeInstance(system);
            if (info == nullptr)
                return FMOD_ERR_MEMORY;
            info->def = def;
            info->infoOnly = true;
            info->volume = def->volume;
            info->minDistance = def->minDistance;
            info->maxDistance = def->maxDistance;
            info->mode3D = def->mode3D;
            def->info = info;
        }
        *event = def->info;
        return FMOD_OK;
    }
    // Taken before the wait so the project can be found again by its serial afterwards.
    const uint64_t projectSerial = def->group->project->projectSerial;
    // The banks stay held even when the wait below fails.
    eventHold(system, *def);
    const FMOD_RESULT loaded = eventWait(system, *def, mode);
    if (loaded != FMOD_OK)
        return loaded;
    // The wait let go of the lock: the project may have gone meanwhile.
    sProject* project = system.projects;
    while (project != nullptr && project->projectSerial != projectSerial)
        project = project->next;
    if (project == nullptr || gSystem != &system)
        return FMOD_ERR_EVENT_NOTFOUND;
    sInstance* instance = nullptr;
    const FMOD_RESULT result = handOutInstance(system, *def, instance);
    *event = instance;
    return result;
}

FMOD_RESULT FMOD::EventSystem::getCategory(const char* name, EventCategory** category)
{
    if (category != nullptr)
        *category = nullptr;
    cLock lock;
    if (!live(this) || name == nullptr || category == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Searches from master downward with case ignored; the first depth-first match wins.
    sCategory* found = findCategory(self(this).master, name);
    *category = found;
    return found != nullptr ? FMOD_OK : FMOD_ERR_NOTFOUND;
}

FMOD_RESULT FMOD::EventSystem::getReverbPreset(const char* name, FMOD_REVERB_PROPERTIES* properties, int* index)
{
    if (name == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveSystem(this); }, [=](sSystem& system) {
        int i = 0;
        // index is the preset's position in the system's list, counting from 0.
        for (sReverbPreset* preset = system.presets; preset != nullptr; preset = preset->next, ++i)
        {
            if (std::strcmp(preset->name, name) != 0)
                continue;
            if (properties != nullptr)
                *properties = preset->properties;
            if (index != nullptr)
                *index = i;
            return FMOD_OK;
        }
        return FMOD_ERR_NOTFOUND;
    });
}

FMOD_RESULT FMOD::EventSystem::setReverbProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveSystem(this); }, [properties](sSystem& system) {
        system.reverbProperties = *properties;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventSystem::getReverbProperties(FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveSystem(this); }, [properties](sSystem& system) {
        *properties = system.reverbProperties;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventSystem::createReverb(EventReverb** reverb)
{
    if (reverb != nullptr)
        *reverb = nullptr;
    cLock lock;
    if (!live(this) || reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    void* memory = poolAlloc(sizeof(sReverb));
    if (memory == nullptr)
        return FMOD_ERR_MEMORY;
    sReverb* created = new (memory) sReverb();
    created->properties = defaultReverb();
    created->next = self(this).reverbs;
    self(this).reverbs = created;
    *reverb = created;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventSystem::set3DListenerAttributes(int listener, const FMOD_VECTOR* position,
                                                       const FMOD_VECTOR*, const FMOD_VECTOR*, const FMOD_VECTOR*)
{
    // Only listener 0 is accepted. Only the position is stored; the velocity, forward and up
    // vectors are ignored, and a null position keeps the old one.
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveSystem(this); }, [position](sSystem& system) {
        if (position != nullptr)
            system.listener = *position;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventSystem::getMusicSystem(MusicSystem** music)
{
    if (music == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveSystem(this); }, [music](sSystem& system) {
        *music = &system.music;
        return FMOD_OK;
    });
}

// ---------------------------------------------------------------------------
// Low-level system
// ---------------------------------------------------------------------------

namespace
{
sLowLevel* liveLowLevel(FMOD::System* system)
{
    // A handle is live only while it is the low-level object of the current system.
    return gSystem != nullptr && &gSystem->lowLevel == system ? &gSystem->lowLevel : nullptr;
}
} // namespace

FMOD_RESULT FMOD::System::setSpeakerMode(FMOD_SPEAKERMODE mode)
{
    // Modes from 0 to FMOD_SPEAKERMODE_LAST are stored; nothing else is changed.
    if (mode < 0 || mode > FMOD_SPEAKERMODE_LAST)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveLowLevel(this); }, [mode](sLowLevel& system) {
        system.speakerMode = mode;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::System::getSpeakerMode(FMOD_SPEAKERMODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveLowLevel(this); }, [mode](sLowLevel& system) {
        *mode = system.speakerMode;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::System::setStreamBufferSize(unsigned int size, FMOD_TIMEUNIT unit)
{
    // The size must not be zero and the unit must be milliseconds, PCM samples or PCM bytes. The
    // values are stored and read back by getStreamBufferSize.
    if (size == 0 || (unit != FMOD_TIMEUNIT_MS && unit != FMOD_TIMEUNIT_PCM && unit != FMOD_TIMEUNIT_PCMBYTES))
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveLowLevel(this); }, [=](sLowLevel& system) {
        system.streamBufferSize = size;
        system.streamBufferUnit = unit;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::System::getStreamBufferSize(unsigned int* size, FMOD_TIMEUNIT* unit)
{
    return withRecord([this] { return liveLowLevel(this); }, [=](sLowLevel& system) {
        if (size != nullptr)
            *size = system.streamBufferSize;
        if (unit != nullptr)
            *unit = system.streamBufferUnit;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::System::getChannelsPlaying(int* channels)
{
    if (channels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveLowLevel(this); }, [channels](sLowLevel&) {
        int playing = 0;
        // Counts the voices whose kind is anything other than none.
        for (uint32_t i = 0; i < gSystem->voiceCount; ++i)
            playing += gSystem->voices[i].kind != eVoiceKind::none ? 1 : 0;
        *channels = playing;
        return FMOD_OK;
    });
}

bool AudioHostGetEventSystemSetup(sAudioHostEventSystemSetup& setup)
{
    using namespace snd;
    cLock lock;
    // Returns false when no system exists or it has not been initialised. The media path is cut to
    // fit the setup's 256 bytes.
    if (gSystem == nullptr || !gSystem->initialised)
        return false;
    setup.channels = static_cast<int>(gSystem->voiceCount);
    setup.initFlags = gSystem->initFlags;
    setup.eventInitFlags = gSystem->eventInitFlags;
    setup.extraDriverData = gSystem->extraDriverData;
    std::snprintf(setup.mediaPath, sizeof setup.mediaPath, "%s", gSystem->mediaPath != nullptr ? gSystem->mediaPath : "");
    return true;
}
