// The one event system and the helpers its parts share. Internal to
// platform/audio.
//
// gLock guards everything here. Every public call takes it; the mixer takes
// it once per block; a bank read finishing on the drive's thread takes it to
// install the bank. Waits for bank reads release it (gLoadsChanged).
// Callbacks run without it.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "platform/audio/audio_host.h"
#include "platform/audio/events/objects.h"
#include "platform/audio/mix/voice.h"

namespace snd
{

extern pthread_mutex_t gLock;
extern pthread_cond_t gLoadsChanged;

class cLock
{
public:
    cLock() { pthread_mutex_lock(&gLock); }
    ~cLock() { pthread_mutex_unlock(&gLock); }
    cLock(const cLock&) = delete;
    cLock& operator=(const cLock&) = delete;
};

struct sLowLevel final : FMOD::System
{
    FMOD_SPEAKERMODE speakerMode;
    unsigned int streamBufferSize;
    FMOD_TIMEUNIT streamBufferUnit;
};

struct sMusic final : FMOD::MusicSystem
{
    sProject* project; // the project with interactive music, if any
    float volume;
    bool paused;
    bool holdsBanks;
    sPrompt* playing; // the prompt whose theme sounds
    int32_t voice;
    sCategory* category; // "music"
    sPrompt* prompts;    // all, through nextAll
    sPrompt* freePrompts;
};

// A queued callback. Types 4, 9 and 10 go to the instance's callback at
// delivery, if the instance is still in the same hands (generation); type 3
// goes to the callback of the hands it was taken from.
struct sCallback
{
    sInstance* instance;
    uint32_t generation;
    FMOD_EVENT_CALLBACKTYPE type;
    FMOD_EVENT_CALLBACK function; // type 3 only
    void* userData;               // type 3 only
    uint32_t sound;               // type 10: the sound reference to start
    uint32_t count;               // type 10: entries to choose from
};

struct sSystem final : FMOD::EventSystem
{
    sLowLevel lowLevel;
    sMusic music;
    bool initialised;
    pthread_t initThread;
    FMOD_INITFLAGS initFlags;
    FMOD_EVENT_INITFLAGS eventInitFlags;
    void* extraDriverData; // kept as given, never read
    char* mediaPath;
    uint32_t random;  // the 15-bit generator's seed
    uint64_t serial;  // orders hand-outs and starts
    uint64_t projectSerial;

    sProject* projects;
    sBank* banks;
    sCategory* master;
    uint32_t categoryCount;
    sReverbPreset* presets;
    FMOD_REVERB_PROPERTIES reverbProperties;
    sReverb* reverbs;
    FMOD_VECTOR listener;

    sInstance* instances; // every instance made, through nextAll
    sInstance* freeInstances;

    sVoice* voices;
    uint32_t voiceCount;

    sCallback* queue; // pool ring
    uint32_t queueHead;
    uint32_t queueCount;
    uint32_t queueCapacity;

    uint32_t readsInFlight;
    sAudioHostSource source;
    bool attached;
};

extern sSystem* gSystem;

// Runs body on the record that find gives, under gLock: the shape of every
// public call. FMOD_ERR_INVALID_PARAM when find gives none.
template <typename tFind, typename tBody> FMOD_RESULT withRecord(tFind find, tBody body)
{
    cLock lock;
    auto* record = find();
    return record != nullptr ? body(*record) : FMOD_ERR_INVALID_PARAM;
}

uint32_t random15(sSystem& system);
bool sameName(const char* a, const char* b);       // ignoring case
const char* fileStem(const char* path, char* out, size_t size);

// Categories
sCategory* newCategory(const char* name, float volume, float pitch);
void linkCategory(sSystem& system, sCategory& parent, sCategory& child);
sCategory* findCategory(sCategory* from, const char* name);
bool categoryWithin(const sCategory* category, const sCategory* ancestor);
float categoryChainVolume(const sCategory* category);
bool categoryChainPaused(const sCategory* category);
void freeCategories(sCategory* category);

// Callbacks
void queueCallback(sSystem& system, const sCallback& callback);

// Instances and voices
sInstance* takeInstance(sSystem& system);
FMOD_RESULT handOutInstance(sSystem& system, sEventDef& def, sInstance*& instance);
void startInstance(sSystem& system, sInstance& instance);
void stopInstance(sSystem& system, sInstance& instance, bool immediate, bool notify);
void finishInstance(sSystem& system, sInstance& instance, bool notify);
void killInstance(sSystem& system, sInstance& instance);
void startSound(sSystem& system, sInstance& instance, uint32_t sound, uint32_t entry);
int32_t takeVoice(sSystem& system);
// Stops a voice; its instance (if any) loses it.
void endVoice(sSystem& system, int32_t index);
sEventDef* liveDef(const sInstance& instance);

// Banks and event data
void bankHold(sSystem& system, sBank& bank);
void bankUnhold(sSystem& system, sBank& bank);
void bankRelease(sSystem& system, sBank& bank); // a project no longer names it
// Waits (releasing gLock) until none of the banks is loading; the result of
// the first that failed, else FMOD_OK.
FMOD_RESULT waitForBanks(sSystem& system, sBank* const* banks, const bool* held, uint32_t count);
void groupHold(sSystem& system, sGroup& group, bool recursive);
void groupUnhold(sSystem& system, sGroup& group, bool recursive);
void eventHold(sSystem& system, sEventDef& def);
FMOD_RESULT eventWait(sSystem& system, sEventDef& def, FMOD_EVENT_MODE mode);
// Reads a whole disc file into a pool block (32 more bytes than the file, 0
// filled). gLock must not be held.
FMOD_RESULT readDiscFile(const char* path, void** block, size_t* size);
// A disc path as the disc spells it, for the messages that name the file (a
// project may name it in another letter case); the path as given when the
// disc has no such file or its spelling does not fit `buffer`.
const char* discSpelling(const char* path, char* buffer, int size);

// Projects
FMOD_RESULT loadProject(sSystem& system, const uint8_t* data, size_t size, const char* fileName,
                        sProject** project);
void releaseProject(sSystem& system, sProject& project);

// Music
void musicStop(sSystem& system);
// Moves the music voice on to the next segment; false when the theme ended.
bool musicNextSegment(sSystem& system, sVoice& voice);
void musicForgetProject(sSystem& system);
FMOD_RESULT musicPreparePrompts(sSystem& system, sProject& project);

// The mixer thread's source.
void mixEvents(float* mix, uint32_t frames, void* user);

} // namespace snd
