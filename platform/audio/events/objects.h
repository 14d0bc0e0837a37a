// The event system's records behind the public classes. Internal to
// platform/audio.
//
// Ownership: a project's records (groups, events, sound definitions, music)
// live in its arena and go when it is released. Banks, categories, reverb
// presets, event instances, prompts and reverbs belong to the system and go
// with it; instances and prompts of a released project are marked dead and
// reused, so a pointer the game kept never dangles.
#pragma once

#include <cstdint>

#include "platform/audio/fmod.h"
#include "platform/audio/format/bank_reader.h"
#include "platform/audio/format/project_format.h"
#include "platform/audio/memory/pool.h"

namespace snd
{

struct sBank;
struct sGroup;
struct sProject;
struct sInstance;
struct sPrompt;

struct sCategory final : FMOD::EventCategory
{
    char* name;
    float volume;
    float pitch;
    bool paused;
    uint32_t maxPlaybacks;
    uint32_t behaviour;
    uint32_t index; // order of creation; the master is 0
    sCategory* parent;
    sCategory* firstChild;
    sCategory* nextSibling;
};

// A category record as the project file gives it.
struct sFileCategory
{
    const char* name;
    float volume;
    float pitch;
    uint32_t maxPlaybacks;
    uint32_t behaviour;
    uint32_t childCount;
    sFileCategory* children;
    sCategory* node; // the system's category it became
};

struct sEntry
{
    uint32_t type;
    uint32_t weight;
    const char* waveName;
    const char* bankName;
    uint32_t sampleIndex;
    uint32_t reserved;
    uint32_t shape;
    uint32_t frequency;
    sBank* bank;
};

struct sDefinition
{
    const char* name;
    uint32_t playMode;
    float volume;
    uint32_t entryCount;
    sEntry* entries;
    uint32_t nextSequential;
};

struct sEventDef
{
    const char* name;
    uint32_t kindWord;
    float volume;
    float pitch;
    uint32_t priority;
    uint32_t maxInstances;
    uint32_t limitBehaviour;
    bool is3D;
    float minDistance;
    float maxDistance;
    int mode3D; // property 14 for new instances
    uint32_t categoryIndex;
    uint32_t layerCount;
    uint32_t soundCount;
    uint32_t* sounds; // sound definition indexes, layer after layer
    uint32_t index;   // in the project, depth first

    sGroup* group;
    sCategory* category;
    sInstance* instances; // handed out, through nextInEvent
    uint32_t instanceCount;
    sInstance* info; // the description handed out for FMOD_EVENT_INFOONLY
};

struct sGroup final : FMOD::EventGroup
{
    const char* name;
    uint32_t index; // among its siblings
    sProject* project;
    sGroup* parent;
    uint32_t groupCount;
    sGroup* groups;
    uint32_t eventCount;
    sEventDef* events;
    // The banks the group's own events play from, and whether the group holds
    // each one's data.
    uint32_t bankCount;
    sBank** banks;
    bool* held;
};

struct sSegment
{
    uint32_t id;
    const char* bankName;
    uint32_t sampleIndex;
    sBank* bank;
};

struct sTheme
{
    uint32_t id;
    uint32_t flags;
    uint32_t segmentCount;
    uint32_t* segmentIds;
    sSegment** segments;
};

struct sCue
{
    FMOD_MUSIC_ENTITY entity; // name and id
    uint32_t themeId;
    sTheme* theme;
    sPrompt* prompt;
};

struct sBankRecord
{
    const char* name;
    uint32_t value;
    uint32_t secondValue;
    sBank* bank;
};

struct sReverbPresetRecord
{
    const char* name;
    FMOD_REVERB_PROPERTIES properties;
};

struct sProject final : FMOD::EventProject
{
    cArena arena;
    uint32_t version;
    uint32_t instanceMemory;
    void* instanceBlock; // the pool block of instanceMemory bytes
    const char* name;
    uint32_t bankCount;
    sBankRecord* banks;
    sFileCategory rootCategory;
    uint32_t categoryCount;
    sFileCategory** categories; // depth first; an event's category index points here
    uint32_t groupCount;
    sGroup* groups;
    uint32_t definitionCount;
    sDefinition* definitions;
    uint32_t reverbCount;
    sReverbPresetRecord* reverbs;
    uint32_t eventCount;
    bool hasMusic; // a "comp" chunk larger than its header
    uint32_t segmentCount;
    sSegment* segments;
    uint32_t themeCount;
    sTheme* themes;
    uint32_t cueCount;
    sCue* cues;
    uint64_t projectSerial; // tells a project from a later one at the same address
    sProject* next;
};

enum class eBankState : uint8_t
{
    unloaded,
    loading,
    loaded,
    failed,
};

struct sBank
{
    char* name;
    char* mediaPath; // the media path in force when the first project naming it loaded
    bool streamed;
    uint32_t projects; // projects whose bank records name it
    uint32_t holds;    // groups (and the music system) holding its data
    eBankState state;
    FMOD_RESULT result; // why it failed
    uint32_t loadSerial; // a read in flight whose serial differs is stale
    bool reading;        // a read is in flight
    bool orphaned;       // forgotten while reading: the read frees it
    bool reported;       // a fault of its file was reported: once a bank, however often it is asked for
    void* image;         // the file in the pool
    sBankContents contents;
    sBank* next;
};

enum class eInstanceState : uint8_t
{
    idle,
    playing,  // sounding, or waiting for the program to choose entries
    stopping, // loops released, playing out
};

struct sInstance final : FMOD::Event
{
    sEventDef* def; // null once its project is gone
    bool infoOnly;
    bool dead;
    uint32_t generation; // grows when the instance is released or taken away
    eInstanceState state;
    float volume;
    bool paused;
    FMOD_VECTOR position;
    FMOD_VECTOR velocity;
    FMOD_VECTOR orientation;
    float minDistance;
    float maxDistance;
    int mode3D;
    FMOD_EVENT_CALLBACK callback;
    void* userData;
    uint64_t handedOut; // serial of the getEvent that gave it out
    uint64_t started;   // serial of its last start
    uint32_t voiceCount;     // voices sounding
    uint32_t pendingChoices; // sound references waiting for a type 10 answer
    int32_t voices[kEventMaxSounds]; // voice per sound reference, -1 none
    sInstance* nextInEvent;
    sInstance* nextFree;
    sInstance* nextAll;
};

struct sPrompt final : FMOD::MusicPrompt
{
    sCue* cue; // null once the music project is gone
    sPrompt* nextFree;
    sPrompt* nextAll;
};

struct sReverb final : FMOD::EventReverb
{
    FMOD_REVERB_PROPERTIES properties;
    FMOD_VECTOR position;
    float minDistance;
    float maxDistance;
    bool active;
    sReverb* next;
};

struct sReverbPreset
{
    char* name;
    FMOD_REVERB_PROPERTIES properties;
    sReverbPreset* next;
};

} // namespace snd
