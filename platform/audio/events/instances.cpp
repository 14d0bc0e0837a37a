// Event instances: handing them out within an event's limit, starting and
// stopping them, their voices, properties and callbacks.
#include <cmath>
#include <cstring>
#include <new>

#include "platform/audio/events/system.h"

namespace snd
{

// Hands out, starts and stops the pooled sInstance objects behind the public Event pointers.
// handOutInstance gives a caller an instance within its event's maxInstances. startInstance picks
// an entry for each of the event's sounds and binds a free voice to it, and stopInstance ends
// those voices or releases their loops. Instances are never freed: takeInstance and killInstance
// recycle them through system.freeInstances, and the generation counter rises whenever an instance
// changes hands, with queueFor stamping it on each queued callback. Every public Event method runs
// under withEvent, and callbacks are only queued here through queueCallback, never called.
sEventDef* liveDef(const sInstance& instance)
{
    return instance.dead ? nullptr : instance.def;
}

// Pops the free list first; only when it is empty is a new instance placed in pool memory and
// linked into system.instances, which nothing here unlinks from. Returns nullptr only when
// poolAlloc fails. minDistance, maxDistance and mode3D are not reset here, because giveTo sets
// them.
sInstance* takeInstance(sSystem& system)
{
    sInstance* instance = system.freeInstances;
    if (instance != nullptr)
    {
        system.freeInstances = instance->nextFree;
    }
    else
    {
        void* memory = poolAlloc(sizeof(sInstance));
        if (memory == nullptr)
            return nullptr;
        instance = new (memory) sInstance();
        instance->nextAll = system.instances;
        system.instances = instance;
    }
    // The generation carries on from the previous use, so stamps taken before the reuse differ
    // from the new one.
    const uint32_t generation = instance->generation + 1;
    sInstance* const nextAll = instance->nextAll;
    // Reset in place: the object stays where callers may still point.
    instance->def = nullptr;
    instance->infoOnly = false;
    instance->dead = false;
    instance->generation = generation;
    instance->state = eInstanceState::idle;
    instance->volume = 1.0f;
    instance->paused = false;
    instance->position = instance->velocity = instance->orientation = FMOD_VECTOR{0, 0, 0};
    instance->callback = nullptr;
    instance->userData = nullptr;
    instance->handedOut = instance->started = 0;
    instance->voiceCount = instance->pendingChoices = 0;
    for (int32_t& voice : instance->voices)
        voice = -1;
    instance->nextInEvent = nullptr;
    instance->nextFree = nullptr;
    instance->nextAll = nextAll;
    return instance;
}

// Stops at once without a FINISHED callback, then marks the instance dead so that liveDef returns
// nullptr and every public call through an old pointer gets FMOD_ERR_INVALID_HANDLE.
void killInstance(sSystem& system, sInstance& instance)
{
    stopInstance(system, instance, true, false);
    ++instance.generation;
    instance.dead = true;
    instance.def = nullptr;
    instance.callback = nullptr;
    instance.userData = nullptr;
    instance.nextFree = system.freeInstances;
    system.freeInstances = &instance;
}

namespace
{

// The fresh serial in handedOut orders hand-outs for handOutInstance, where 0 marks a released
// instance. Defaults come from def, so property changes written to the event reach later
// hand-outs.
void giveTo(sSystem& system, sEventDef& def, sInstance& instance)
{
    instance.handedOut = ++system.serial;
    instance.volume = def.volume;
    instance.paused = false;
    instance.position = instance.velocity = instance.orientation = FMOD_VECTOR{0, 0, 0};
    instance.minDistance = def.minDistance;
    instance.maxDistance = def.maxDistance;
    instance.mode3D = def.mode3D;
    instance.callback = nullptr;
    instance.userData = nullptr;
}

// The instance leaves its holder: type 3 to the holder's callback.
void takeAway(sSystem& system, sInstance& instance)
{
    // The current holder hears no FINISHED, only the TAKEN_AWAY callback queued below.
    stopInstance(system, instance, true, false);
    if (instance.callback != nullptr)
    {
        sCallback queued = {};
        queued.instance = &instance;
        queued.type = FMOD_EVENT_CALLBACKTYPE_TAKEN_AWAY;
        queued.function = instance.callback;
        queued.userData = instance.userData;
        queueCallback(system, queued);
    }
    // Bumped after queueing, so callbacks stamped earlier for the old holder carry an older
    // generation.
    ++instance.generation;
}

// Needs entryCount > 0, which startInstance guarantees by skipping empty definitions. Sequential
// play wraps through the modulo. Weighted play scales random15 by the weight total, e.g. weights 1
// and 3 (total 4) with a value of 16384 give pick 2, which passes sum 1 and falls below sum 4, so
// entry 1 is chosen.
uint32_t chooseEntry(sSystem& system, sDefinition& definition)
{
    if (definition.playMode == kPlaySequential)
        return definition.nextSequential++ % definition.entryCount;
    uint64_t total = 0;
    for (uint32_t i = 0; i < definition.entryCount; ++i)
        total += definition.entries[i].weight;
    if (total == 0)
        return 0;
    const uint64_t pick = (uint64_t(random15(system)) * total) >> 15;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < definition.entryCount; ++i)
    {
        sum += definition.entries[i].weight;
        if (pick < sum)
            return i;
    }
    // Reached only when pick is not below the total.
    return definition.entryCount - 1;
}

// Records the instance's current generation so the queued callback can be matched against later
// hand-outs.
void queueFor(sSystem& system, sInstance& instance, FMOD_EVENT_CALLBACKTYPE type, uint32_t sound = 0,
              uint32_t count = 0)
{
    sCallback queued = {};
    queued.instance = &instance;
    queued.generation = instance.generation;
    queued.type = type;
    queued.sound = sound;
    queued.count = count;
    queueCallback(system, queued);
}

} // namespace

// Below the limit a new instance is pushed onto def.instances. At the limit an existing one is
// reused. For example, with A playing (started 5), B idle (handed out 7) and C idle (handed out
// 3), C is chosen.
FMOD_RESULT handOutInstance(sSystem& system, sEventDef& def, sInstance*& result)
{
    result = nullptr;
    sInstance* chosen = nullptr;
    if (def.instanceCount < def.maxInstances)
    {
        chosen = takeInstance(system);
        if (chosen == nullptr)
            return FMOD_ERR_MEMORY;
        chosen->def = &def;
        chosen->nextInEvent = def.instances;
        def.instances = chosen;
        ++def.instanceCount;
    }
    else
    {
        // A released instance first; else the idle one handed out longest
        // ago; else, if the event allows it, the one started longest ago.
        sInstance* idle = nullptr;
        sInstance* oldest = nullptr;
        for (sInstance* i = def.instances; i != nullptr; i = i->nextInEvent)
        {
            if (i->state == eInstanceState::idle)
            {
                // A handedOut of 0 is set only by release, so no caller holds this instance and it
                // is taken at once.
                if (i->handedOut == 0)
                {
                    chosen = i;
                    break;
                }
                if (idle == nullptr || i->handedOut < idle->handedOut)
                    idle = i;
            }
            else if (oldest == nullptr || i->started < oldest->started)
            {
                oldest = i;
            }
        }
        if (chosen == nullptr && idle != nullptr)
            chosen = idle;
        // Every instance is playing or stopping, and the event refuses to steal one.
        if (chosen == nullptr && def.limitBehaviour == kLimitFail)
            return FMOD_ERR_EVENT_FAILED;
        if (chosen == nullptr)
            chosen = oldest;
        // A released instance has no holder to tell; any other is stopped and its holder gets
        // TAKEN_AWAY.
        if (chosen->handedOut != 0)
            takeAway(system, *chosen);
    }
    giveTo(system, def, *chosen);
    result = chosen;
    return FMOD_OK;
}

// Linear scan that returns the lowest free index, or -1 when all voiceCount voices are in use.
int32_t takeVoice(sSystem& system)
{
    for (uint32_t i = 0; i < system.voiceCount; ++i)
        if (system.voices[i].kind == eVoiceKind::none)
            return static_cast<int32_t>(i);
    return -1;
}

// The owner is either the music player or an instance. The instance's slot is cleared only if it
// still points at this voice, so voiceCount drops once per bound voice.
void endVoice(sSystem& system, int32_t index)
{
    sVoice& voice = system.voices[index];
    if (voice.owner == &system.music)
    {
        system.music.voice = -1;
        system.music.playing = nullptr;
    }
    else if (voice.owner != nullptr)
    {
        sInstance& instance = *static_cast<sInstance*>(voice.owner);
        if (voice.slot < kEventMaxSounds && instance.voices[voice.slot] == index)
        {
            instance.voices[voice.slot] = -1;
            --instance.voiceCount;
        }
    }
    voiceStop(voice);
}

// Silently does nothing for a dead def, an out-of-range sound or entry, an entry type other than
// waveform or oscillator, unloaded sample data, or no free voice.
void startSound(sSystem& system, sInstance& instance, uint32_t sound, uint32_t entryIndex)
{
    sEventDef* def = liveDef(instance);
    if (def == nullptr || sound >= def->soundCount)
        return;
    sDefinition& definition = def->group->project->definitions[def->sounds[sound]];
    if (entryIndex >= definition.entryCount)
        return;
    const sEntry& entry = definition.entries[entryIndex];
    const sSample* sample = nullptr;
    if (entry.type == kEntryWaveform)
    {
        // Without its data (freed, still loading, failed) the sound is not heard.
        if (entry.bank == nullptr || entry.bank->state != eBankState::loaded ||
            entry.sampleIndex >= entry.bank->contents.sampleCount)
            return;
        sample = &entry.bank->contents.samples[entry.sampleIndex];
    }
    else if (entry.type != kEntryOscillator)
    {
        return;
    }
    const int32_t index = takeVoice(system);
    if (index < 0)
        return; // every channel is busy: this sound is not heard
    sVoice& voice = system.voices[index];
    // Oscillators need no sample. In-memory PCM plays directly, and anything else is streamed,
    // which can fail.
    if (sample == nullptr)
        voiceStartOscillator(voice, entry.shape, entry.frequency, kAudioHostRate);
    else if (sample->pcm != nullptr)
        voiceStartSample(voice, *sample, kAudioHostRate);
    else if (!voiceStartStream(voice, *sample, sample->looping, kAudioHostRate))
        return;
    // These back-references let endVoice find and clear the instance slot later.
    voice.owner = &instance;
    voice.slot = sound;
    voice.gain = definition.volume;
    voice.source = entry.bank;
    instance.voices[sound] = index;
    ++instance.voiceCount;
}

// Requires a live def, since instance.def is dereferenced directly. A running instance is first
// stopped at once without a FINISHED callback, so a restart gives a new STARTED only.
void startInstance(sSystem& system, sInstance& instance)
{
    sEventDef& def = *instance.def;
    if (instance.state != eInstanceState::idle)
        stopInstance(system, instance, true, false);
    instance.state = eInstanceState::playing;
    // This serial is what handOutInstance compares to find the instance started longest ago.
    instance.started = ++system.serial;
    queueFor(system, instance, FMOD_EVENT_CALLBACKTYPE_STARTED);
    sDefinition* definitions = def.group->project->definitions;
    for (uint32_t s = 0; s < def.soundCount; ++s)
    {
        sDefinition& definition = definitions[def.sounds[s]];
        if (definition.entryCount == 0)
            continue;
        // Without a callback, a program-chooses sound always plays entry 0.
        if (definition.playMode == kPlayProgramChooses && instance.callback != nullptr)
        {
            // Answered inside update(); the sound starts then.
            ++instance.pendingChoices;
            queueFor(system, instance, FMOD_EVENT_CALLBACKTYPE_CHOOSE_ENTRY, s, definition.entryCount);
            continue;
        }
        startSound(system, instance, s,
                   definition.playMode == kPlayProgramChooses ? 0 : chooseEntry(system, definition));
    }
}

// Clears pending choices so getState stops reporting STARTING. It leaves voices untouched, so
// callers end them first.
void finishInstance(sSystem& system, sInstance& instance, bool notify)
{
    instance.state = eInstanceState::idle;
    instance.pendingChoices = 0;
    if (notify)
        queueFor(system, instance, FMOD_EVENT_CALLBACKTYPE_FINISHED);
}

// Idle instances are a no-op, so stopping twice queues FINISHED only once.
void stopInstance(sSystem& system, sInstance& instance, bool immediate, bool notify)
{
    if (instance.state == eInstanceState::idle)
        return;
    instance.pendingChoices = 0;
    for (uint32_t s = 0; s < kEventMaxSounds; ++s)
    {
        const int32_t voice = instance.voices[s];
        if (voice < 0)
            continue;
        // A gentle stop only releases the voices' loops and leaves them bound to the instance.
        if (immediate)
            endVoice(system, voice);
        else
            voiceReleaseLoop(system.voices[voice]);
    }
    // With no voices left, for example when every sound went unheard, even a gentle stop finishes
    // at once. Otherwise the state stays stopping while voices remain.
    if (immediate || instance.voiceCount == 0)
        finishInstance(system, instance, notify);
    else
        instance.state = eInstanceState::stopping;
}

namespace
{

// Runs body under gLock on the instance behind a public pointer and its
// event: FMOD_ERR_INVALID_PARAM without a system, FMOD_ERR_INVALID_HANDLE
// once the event's project is gone.
template <typename tBody> FMOD_RESULT withEvent(FMOD::Event* event, tBody body)
{
    // The lock is held across the body too, so every change to the instance happens under it.
    cLock lock;
    if (gSystem == nullptr || event == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Public Event pointers are the sInstance objects themselves.
    sInstance& instance = *static_cast<sInstance*>(event);
    sEventDef* def = liveDef(instance);
    return def != nullptr ? body(instance, *def) : FMOD_ERR_INVALID_HANDLE;
}

// Returns -1 as soon as any entry is an oscillator or a looping sample, since neither has an end.
// Entries without loaded data are skipped, so the result can be shorter while banks load. For
// example, samples of 1200 and 800 ms give 1200.
int eventLengthMs(const sEventDef& def)
{
    int longest = 0;
    const sDefinition* definitions = def.group->project->definitions;
    for (uint32_t s = 0; s < def.soundCount; ++s)
    {
        const sDefinition& definition = definitions[def.sounds[s]];
        for (uint32_t e = 0; e < definition.entryCount; ++e)
        {
            const sEntry& entry = definition.entries[e];
            if (entry.type == kEntryOscillator)
                return -1;
            if (entry.type != kEntryWaveform || entry.bank == nullptr || entry.bank->state != eBankState::loaded ||
                entry.sampleIndex >= entry.bank->contents.sampleCount)
                continue;
            const sSample& sample = entry.bank->contents.samples[entry.sampleIndex];
            if (sample.looping)
                return -1;
            const int ms = sampleLengthMs(sample);
            if (ms > longest)
                longest = ms;
        }
    }
    return longest;
}

} // namespace

} // namespace snd

using namespace snd;

FMOD_RESULT FMOD::Event::start()
{
    return withEvent(this, [](sInstance& instance, sEventDef&) {
        // Info-only instances report and take properties but never play.
        if (instance.infoOnly)
            return FMOD_ERR_INFOONLY;
        startInstance(*gSystem, instance);
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::Event::stop(bool immediate)
{
    return withEvent(this, [immediate](sInstance& instance, sEventDef&) {
        // Unlike internal stops, this one queues FINISHED.
        stopInstance(*gSystem, instance, immediate, true);
        return FMOD_OK;
    });
}

// Both flags are ignored. The instance stays in def.instances with its def, and handedOut 0 makes
// it the first pick for handOutInstance.
FMOD_RESULT FMOD::Event::release(bool, bool)
{
    return withEvent(this, [](sInstance& instance, sEventDef&) {
        // Info-only instances are never recycled this way.
        if (instance.infoOnly)
            return FMOD_OK;
        stopInstance(*gSystem, instance, true, false);
        ++instance.generation;
        instance.callback = nullptr;
        instance.userData = nullptr;
        instance.handedOut = 0;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::Event::setVolume(float volume)
{
    // Written as a negated comparison so that NaN is rejected too. Values above 1 are clamped
    // below.
    if (!(volume >= 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    return withEvent(this, [volume](sInstance& instance, sEventDef&) {
        instance.volume = volume > 1.0f ? 1.0f : volume;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::Event::getVolume(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withEvent(this, [volume](sInstance& instance, sEventDef&) {
        *volume = instance.volume;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::Event::setPaused(bool paused)
{
    // Only stores the flag; voices are not touched here.
    return withEvent(this, [paused](sInstance& instance, sEventDef&) {
        instance.paused = paused;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::Event::getPaused(bool* paused)
{
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withEvent(this, [paused](sInstance& instance, sEventDef&) {
        *paused = instance.paused;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::Event::getState(FMOD_EVENT_STATE* state)
{
    if (state == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withEvent(this, [state](sInstance& instance, sEventDef& def) {
        FMOD_EVENT_STATE word = 0;
        // Stopping instances also count as playing.
        if (instance.state != eInstanceState::idle)
            word |= FMOD_EVENT_STATE_PLAYING;
        if (instance.pendingChoices > 0)
            word |= FMOD_EVENT_STATE_STARTING;
        FMOD_RESULT result = FMOD_OK;
        bool loading = false, failed = false;
        const sGroup& group = *def.group;
        // Only banks the group holds are checked. Loading outranks error, and the call returns the
        // result of the first failed bank while still filling state.
        for (uint32_t b = 0; b < group.bankCount; ++b)
        {
            if (!group.held[b])
                continue;
            loading |= group.banks[b]->state == eBankState::loading;
            if (group.banks[b]->state == eBankState::failed && !failed)
            {
                failed = true;
                result = group.banks[b]->result;
            }
        }
        word |= loading ? FMOD_EVENT_STATE_LOADING : failed ? FMOD_EVENT_STATE_ERROR : FMOD_EVENT_STATE_READY;
        *state = word;
        return result;
    });
}

FMOD_RESULT FMOD::Event::getInfo(int* index, char** name, FMOD_EVENT_INFO* info)
{
    return withEvent(this, [=](sInstance&, sEventDef& def) {
        if (index != nullptr)
            *index = static_cast<int>(def.index);
        // Hands out def.name itself, not a copy.
        if (name != nullptr)
            *name = const_cast<char*>(def.name);
        if (info != nullptr)
        {
            info->lengthMs = eventLengthMs(def);
            info->instancesActive = 0;
            // Counts instances that are playing or stopping; released and idle ones are not
            // counted.
            for (sInstance* i = def.instances; i != nullptr; i = i->nextInEvent)
                info->instancesActive += i->state != eInstanceState::idle ? 1 : 0;
            info->maxInstances = static_cast<int>(def.maxInstances);
        }
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::Event::getParentGroup(EventGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withEvent(this, [group](sInstance&, sEventDef& def) {
        *group = def.group;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::Event::setPropertyByIndex(int index, void* value, bool thisInstance)
{
    if (value == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withEvent(this, [=](sInstance& instance, sEventDef& def) {
        // When the event is targeted, or the instance is info-only, the value also becomes the
        // event default that giveTo copies into later hand-outs.
        const bool toEvent = !thisInstance || instance.infoOnly;
        switch (index)
        {
        case FMOD_EVENTPROPERTY_3D_MODE:
            // The mode value is stored as given, without range checks.
            instance.mode3D = *static_cast<int*>(value);
            if (toEvent)
                def.mode3D = instance.mode3D;
            return FMOD_OK;
        case FMOD_EVENTPROPERTY_3D_MINDISTANCE:
        case FMOD_EVENTPROPERTY_3D_MAXDISTANCE:
        {
            const float distance = *static_cast<float*>(value);
            // Rejects negative values, NaN and infinity. Nothing checks the minimum against the
            // maximum.
            if (!(distance >= 0.0f) || std::isinf(distance))
                return FMOD_ERR_INVALID_PARAM;
            const bool minimum = index == FMOD_EVENTPROPERTY_3D_MINDISTANCE;
            (minimum ? instance.minDistance : instance.maxDistance) = distance;
            if (toEvent)
                (minimum ? def.minDistance : def.maxDistance) = distance;
            return FMOD_OK;
        }
        default:
            return FMOD_ERR_INVALID_PARAM;
        }
    });
}

// Always reads the instance's own values, so the third parameter is ignored.
FMOD_RESULT FMOD::Event::getPropertyByIndex(int index, void* value, bool)
{
    if (value == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withEvent(this, [=](sInstance& instance, sEventDef&) {
        switch (index)
        {
        case FMOD_EVENTPROPERTY_3D_MODE:
            *static_cast<int*>(value) = instance.mode3D;
            return FMOD_OK;
        case FMOD_EVENTPROPERTY_3D_MINDISTANCE:
            *static_cast<float*>(value) = instance.minDistance;
            return FMOD_OK;
        case FMOD_EVENTPROPERTY_3D_MAXDISTANCE:
            *static_cast<float*>(value) = instance.maxDistance;
            return FMOD_OK;
        default:
            return FMOD_ERR_INVALID_PARAM;
        }
    });
}

FMOD_RESULT FMOD::Event::set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
                                         const FMOD_VECTOR* orientation)
{
    // Fails for events that are not 3D. Null pointers leave their field unchanged.
    return withEvent(this, [=](sInstance& instance, sEventDef& def) {
        if (!def.is3D)
            return FMOD_ERR_NEEDS3D;
        if (position != nullptr)
            instance.position = *position;
        if (velocity != nullptr)
            instance.velocity = *velocity;
        if (orientation != nullptr)
            instance.orientation = *orientation;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::Event::setCallback(FMOD_EVENT_CALLBACK callback, void* userData)
{
    // A null callback turns notifications off. It also means program-chosen sounds started later
    // fall back to entry 0.
    return withEvent(this, [=](sInstance& instance, sEventDef&) {
        instance.callback = callback;
        instance.userData = userData;
        return FMOD_OK;
    });
}
