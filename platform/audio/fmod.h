// The audio middleware stand-in: memory pool, event system with projects,
// groups, events, categories and reverbs, and the interactive music system.
// Projects (".fev") and banks (".fsb") are read as FORMAT.md describes.
//
// Every call may come from any thread: one lock serialises them, and the
// mixer thread takes it once per block. Event callbacks are queued and
// delivered only inside EventSystem::update on the thread that called
// EventSystem::init, never from the mixer. Objects are handed out as
// pointers and stay owned by the event system: events and prompts are kept
// until the system is released (operations on one whose project is gone
// fail with FMOD_ERR_INVALID_HANDLE); groups live as long as their project.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------

enum FMOD_RESULT : int
{
    FMOD_OK = 0,
    FMOD_ERR_INVALID_PARAM = 1,
    FMOD_ERR_INVALID_HANDLE = 2,  // an event or prompt whose project was released
    FMOD_ERR_FORMAT = 3,          // not a file of the expected kind, or inconsistent contents
    FMOD_ERR_VERSION = 4,         // a version outside the accepted range
    FMOD_ERR_FILE_BAD = 5,        // a read error: the file ends early or a field points outside it
    FMOD_ERR_FILE_NOTFOUND = 6,   // no such file under the media path
    FMOD_ERR_MEMORY = 7,          // the pool cannot hold it
    FMOD_ERR_UNINITIALIZED = 8,   // the event system has not been initialised
    FMOD_ERR_INITIALIZED = 9,     // already initialised or created
    FMOD_ERR_EVENT_NOTFOUND = 10, // no event at that path
    FMOD_ERR_NEEDS3D = 11,        // a 3D operation on a 2D event
    FMOD_ERR_EVENT_FAILED = 12,   // every instance is taken and the event may not take one away
    FMOD_ERR_NOTREADY = 13,       // its data is still loading (non-blocking request)
    FMOD_ERR_UNSUPPORTED = 14,    // a coding or feature this stand-in does not play
    FMOD_ERR_MUSIC_LOADED = 15,   // a second project with interactive music
    FMOD_ERR_NOTFOUND = 16,       // no category, project, preset or cue of that name or id
    FMOD_ERR_INFOONLY = 17,       // playback asked of an event fetched for information only
    FMOD_ERR_FILE_DISKEJECTED = 21,
};

// A line of text for every result (never null).
const char* FMOD_ErrorString(FMOD_RESULT result);

// ---------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------

using FMOD_MEMORY_ALLOCCALLBACK = void* (*)(unsigned int size, unsigned int type);
using FMOD_MEMORY_REALLOCCALLBACK = void* (*)(void* pointer, unsigned int size, unsigned int type);
using FMOD_MEMORY_FREECALLBACK = void (*)(void* pointer, unsigned int type);

// Every allocation of the middleware (projects, banks, voices, events) comes
// from the pool [pool, pool + length); with no pool, from the callbacks, or
// from the host when none are given. Only while nothing is allocated:
// FMOD_ERR_INITIALIZED otherwise. memoryTypeFlags is kept.
FMOD_RESULT FMOD_Memory_Initialize(void* pool, int length, FMOD_MEMORY_ALLOCCALLBACK alloc,
                                   FMOD_MEMORY_REALLOCCALLBACK realloc, FMOD_MEMORY_FREECALLBACK free,
                                   unsigned int memoryTypeFlags);
// Bytes in use now and the most ever in use, block headers included.
FMOD_RESULT FMOD_Memory_GetStats(int* current, int* max);

// The drive's status as the disc library reports it (DVDGetDriveStatus).
int FMOD_Wii_GetDriveStatus();
// Times the mixer has found a stream without the frames it needed (its
// decoder ran dry before the length its bank gives), since the process began.
unsigned int FMOD_Wii_GetStarveCount();

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

struct FMOD_VECTOR
{
    float x;
    float y;
    float z;
};

// A reverb's values, stored and reported (no reverb is rendered).
struct FMOD_REVERB_PROPERTIES
{
    int instance;
    int environment;
    float environmentSize;
    float environmentDiffusion;
    int room;
    int roomHF;
    int roomLF;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    int reverb;
    float reverbDelay;
    float reverbPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    float airAbsorptionHF;
    float hfReference;
    float lfReference;
    float roomRolloffFactor;
    float diffusion;
    float density;
    unsigned int flags;
};

using FMOD_SPEAKERMODE = int; // stored and reported; the output is always stereo
enum : int
{
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_SURROUND = 7,
    FMOD_SPEAKERMODE_LAST = 7,
};

using FMOD_TIMEUNIT = unsigned int;
enum : unsigned int
{
    FMOD_TIMEUNIT_MS = 1,
    FMOD_TIMEUNIT_PCM = 2,
    FMOD_TIMEUNIT_PCMBYTES = 4,
};

using FMOD_INITFLAGS = unsigned int;       // stored
using FMOD_EVENT_INITFLAGS = unsigned int; // stored

// Modes of EventSystem::getEvent and EventGroup::loadEventData.
using FMOD_EVENT_MODE = unsigned int;
enum : unsigned int
{
    FMOD_EVENT_DEFAULT = 0,     // wait for the event's data to load
    FMOD_EVENT_NONBLOCKING = 1, // start loading and return; FMOD_ERR_NOTREADY until loaded
    FMOD_EVENT_INFOONLY = 4,    // the event's description only: no instance, no data loaded
};

// What loadEventData loads: 0, all the sample data of the group's events.
using FMOD_EVENT_RESOURCE = int;
enum : int
{
    FMOD_EVENT_RESOURCE_ALL = 0,
};

// State words of EventGroup::getState and Event::getState.
using FMOD_EVENT_STATE = unsigned int;
enum : unsigned int
{
    FMOD_EVENT_STATE_READY = 1,   // all the data asked for is loaded
    FMOD_EVENT_STATE_LOADING = 2, // some of it is still loading
    FMOD_EVENT_STATE_ERROR = 4,   // some of it failed to load; the call returns why
    FMOD_EVENT_STATE_PLAYING = 8, // (events) playing or ending
    FMOD_EVENT_STATE_STARTING = 16, // (events) waiting for the program to choose an entry
};

struct FMOD_EVENT_LOADINFO
{
    unsigned int size;              // kept; not checked
    const char* encryptionKey;      // must be null: keyed banks are not supported
    unsigned int loadFromMemoryLength; // non-zero: the name argument of load is the file's bytes
};

struct FMOD_EVENT_INFO
{
    int lengthMs;        // the longest sound, -1 when one loops or never ends, 0 while unknown
    int instancesActive; // instances playing
    int maxInstances;
};

// Event property indexes of get/setPropertyByIndex.
enum : int
{
    FMOD_EVENTPROPERTY_3D_MODE = 14,         // int word, stored and reported
    FMOD_EVENTPROPERTY_3D_MINDISTANCE = 16,  // float
    FMOD_EVENTPROPERTY_3D_MAXDISTANCE = 17,  // float
};

// Callback types. For 10 the event asks which entry of a sound definition to
// play: param1 points at the entry count (int), param2 at the index to play
// (int, 0 on entry); an index not below the count plays the last entry.
enum FMOD_EVENT_CALLBACKTYPE : int
{
    FMOD_EVENT_CALLBACKTYPE_TAKEN_AWAY = 3, // the instance was given to another getEvent
    FMOD_EVENT_CALLBACKTYPE_FINISHED = 4,
    FMOD_EVENT_CALLBACKTYPE_STARTED = 9,
    FMOD_EVENT_CALLBACKTYPE_CHOOSE_ENTRY = 10,
};

struct FMOD_EVENT; // an FMOD::Event seen from a callback
using FMOD_EVENT_CALLBACK = FMOD_RESULT (*)(FMOD_EVENT* event, FMOD_EVENT_CALLBACKTYPE type, void* param1,
                                            void* param2, void* userData);

using FMOD_MUSIC_CUE_ID = unsigned int;
struct FMOD_MUSIC_ENTITY
{
    const char* name;
    unsigned int id;
};
// Walks the cues whose name equals the filter (all cues for a null or empty
// filter); value is null once none is left.
struct FMOD_MUSIC_ITERATOR
{
    const FMOD_MUSIC_ENTITY* value;
    const char* filter;
    unsigned int next; // internal position
};

namespace FMOD
{

class System;
class EventSystem;
class EventProject;
class EventGroup;
class EventCategory;
class Event;
class EventReverb;
class MusicSystem;
class MusicPrompt;

// Only the event system makes and destroys these objects.
class cObject
{
protected:
    cObject() = default;
    ~cObject() = default;
    cObject(const cObject&) = delete;
    cObject& operator=(const cObject&) = delete;
};

// The low-level system under the event system.
class System : cObject
{
public:
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE mode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* mode);
    FMOD_RESULT setStreamBufferSize(unsigned int size, FMOD_TIMEUNIT unit);
    FMOD_RESULT getStreamBufferSize(unsigned int* size, FMOD_TIMEUNIT* unit);
    // Voices sounding now.
    FMOD_RESULT getChannelsPlaying(int* channels);

protected:
    System() = default;
};

class EventSystem : cObject
{
public:
    FMOD_RESULT getSystemObject(System** system);
    // maxChannels voices (1 to 1024); the calling thread receives the callbacks.
    FMOD_RESULT init(int maxChannels, FMOD_INITFLAGS flags, void* extraDriverData,
                     FMOD_EVENT_INITFLAGS eventFlags = 0);
    // Stops everything and frees every project, bank, event and reverb.
    FMOD_RESULT release();
    // Delivers queued callbacks (on the init thread only).
    FMOD_RESULT update();
    // Folder (relative to the disc root) that projects loaded by name and
    // banks are read from; a bank keeps the path in force when its project
    // loaded.
    FMOD_RESULT setMediaPath(const char* path);
    // A project from the media path by file name, or from memory when
    // info->loadFromMemoryLength is non-zero (nameOrData then holds the bytes,
    // at most 52,428,800).
    FMOD_RESULT load(const char* nameOrData, FMOD_EVENT_LOADINFO* info, EventProject** project);
    FMOD_RESULT getProject(const char* name, EventProject** project);
    // "project/group/.../event"; mode FMOD_EVENT_DEFAULT, NONBLOCKING or INFOONLY.
    FMOD_RESULT getEvent(const char* path, FMOD_EVENT_MODE mode, Event** event);
    // A category anywhere in the tree, by name ignoring case.
    FMOD_RESULT getCategory(const char* name, EventCategory** category);
    FMOD_RESULT getReverbPreset(const char* name, FMOD_REVERB_PROPERTIES* properties, int* index = nullptr);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT createReverb(EventReverb** reverb);
    // Listener 0 only; null vectors are left as they were.
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT getMusicSystem(MusicSystem** music);

protected:
    EventSystem() = default;
};

class EventProject : cObject
{
public:
    FMOD_RESULT getInfo(int* index, char** name);
    FMOD_RESULT getNumGroups(int* count);
    // cacheEvents is accepted and has no effect.
    FMOD_RESULT getGroupByIndex(int index, bool cacheEvents, EventGroup** group);
    // Stops its events, frees its data and forgets it; its groups go with it.
    FMOD_RESULT release();

protected:
    EventProject() = default;
};

class EventGroup : cObject
{
public:
    FMOD_RESULT getInfo(int* index, char** name);
    // Loads the data of every event in the group and its sub-groups.
    FMOD_RESULT loadEventData(FMOD_EVENT_RESOURCE resource, FMOD_EVENT_MODE mode);
    // Frees the data held for one event of the group (or for all of them
    // and the sub-groups' when event is null); events using it stop.
    FMOD_RESULT freeEventData(Event* event, bool waitUntilReady);
    // The state of the data asked for; the result is the failure's when the
    // state has FMOD_EVENT_STATE_ERROR.
    FMOD_RESULT getState(FMOD_EVENT_STATE* state);

protected:
    EventGroup() = default;
};

class EventCategory : cObject
{
public:
    FMOD_RESULT getInfo(int* index, char** name);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    // Stops at once every event in this category and the ones below it.
    FMOD_RESULT stopAllEvents();

protected:
    EventCategory() = default;
};

class Event : cObject
{
public:
    FMOD_RESULT start();
    // immediate: now; else looping sounds leave their loop and the event
    // ends when its sounds have played out.
    FMOD_RESULT stop(bool immediate = false);
    // Gives the instance back: it stops at once and forgets its callback.
    FMOD_RESULT release(bool immediate = true, bool waitUntilReady = true);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT getState(FMOD_EVENT_STATE* state);
    FMOD_RESULT getInfo(int* index, char** name, FMOD_EVENT_INFO* info);
    FMOD_RESULT getParentGroup(EventGroup** group);
    FMOD_RESULT setPropertyByIndex(int index, void* value, bool thisInstance = false);
    FMOD_RESULT getPropertyByIndex(int index, void* value, bool thisInstance = false);
    // FMOD_ERR_NEEDS3D for a 2D event; null vectors are left as they were.
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
                                const FMOD_VECTOR* orientation = nullptr);
    FMOD_RESULT setCallback(FMOD_EVENT_CALLBACK callback, void* userData);

protected:
    Event() = default;
};

// A reverb zone in the world: stored and reported.
class EventReverb : cObject
{
public:
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float minDistance, float maxDistance);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* minDistance, float* maxDistance);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT release();

protected:
    EventReverb() = default;
};

class MusicSystem : cObject
{
public:
    FMOD_RESULT getCues(FMOD_MUSIC_ITERATOR* iterator, const char* filter = nullptr);
    FMOD_RESULT getNextCue(FMOD_MUSIC_ITERATOR* iterator);
    // The cue's prompt: one per cue, owned by the music system (the same
    // pointer every time).
    FMOD_RESULT prepareCue(FMOD_MUSIC_CUE_ID id, MusicPrompt** prompt);
    // Begins the cue's prompt.
    FMOD_RESULT promptCue(FMOD_MUSIC_CUE_ID id);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);

protected:
    MusicSystem() = default;
};

class MusicPrompt : cObject
{
public:
    // Plays the cue's theme in place of any other (its banks load first).
    FMOD_RESULT begin();
    FMOD_RESULT end();
    FMOD_RESULT isActive(bool* active);
    // Prompts belong to the music system: releasing one changes nothing.
    FMOD_RESULT release();

protected:
    MusicPrompt() = default;
};

} // namespace FMOD

// One event system at a time: FMOD_ERR_INITIALIZED while another exists.
FMOD_RESULT FMOD_EventSystem_Create(FMOD::EventSystem** eventSystem);
