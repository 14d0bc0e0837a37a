// The interactive music system: the music project's cues, one prompt per
// cue, and one theme sounding at a time on a voice of its own, through the
// "music" category. A theme's segments play one after another; a theme that
// loops starts again after its last.
#include <cstring>
#include <new>

#include "platform/audio/events/system.h"

namespace snd
{
namespace
{

// Starts the voice on the theme's segment; false when the segment's sample
// cannot be played.
bool startSegment(sSystem& system, sVoice& voice, const sTheme& theme, uint32_t segment)
{
    // The caller keeps segment below theme.segmentCount: beginPrompt passes 0 only after checking
    // that the theme has segments, and musicNextSegment either wraps to 0 or stops at the end.
    const sSegment& part = *theme.segments[segment];
    // A missing bank, one that is not loaded, or a sample index past the bank's contents leaves
    // the voice untouched and returns false. mixVoice then stops the music, and beginPrompt
    // reports FMOD_ERR_FORMAT.
    if (part.bank == nullptr || part.bank->state != eBankState::loaded ||
        part.sampleIndex >= part.bank->contents.sampleCount)
        return false;
    const sSample& sample = part.bank->contents.samples[part.sampleIndex];
    // A segment plays once; looping is the theme's.
    if (sample.pcm != nullptr)
    {
        // Samples whose PCM is already in memory start at once. The others go through
        // voiceStartStream, and its failure becomes this function's.
        voiceStartSample(voice, sample, kAudioHostRate);
        voice.looping = false;
    }
    else if (!voiceStartStream(voice, sample, false, kAudioHostRate))
    {
        return false;
    }
    // These fields mark the voice as the music's. mixVoice takes the music path when owner is
    // &system.music, and it reads source and segment to find the theme and to move on to the next
    // segment.
    voice.owner = &system.music;
    voice.source = &theme;
    voice.segment = segment;
    // The voice gain stays at 1 because mixVoice applies the music volume and the category chain
    // afresh each block.
    voice.gain = 1.0f;
    return true;
}

// Holds (or lets go of) the data of every bank the music plays from, each
// bank once however many segments play from it.
void holdMusicBanks(sSystem& system, sProject& project, bool hold)
{
    // The holdsBanks flag makes repeated calls do nothing, so bank hold counts rise once and fall
    // once per music project, however often prompts begin.
    if (system.music.holdsBanks == hold)
        return;
    system.music.holdsBanks = hold;
    // A bank is held only at the first segment that names it. For example, with segments on banks
    // A, B, A, the loop holds A and B once each, because the third segment finds A at k = 0.
    for (uint32_t s = 0; s < project.segmentCount; ++s)
    {
        bool seen = false;
        for (uint32_t k = 0; k < s && !seen; ++k)
            seen = project.segments[k].bank == project.segments[s].bank;
        if (seen)
            continue;
        if (hold)
            bankHold(system, *project.segments[s].bank);
        else
            bankUnhold(system, *project.segments[s].bank);
    }
}

// The banks are held before the wait so that they load and then stay loaded while the theme plays.
FMOD_RESULT beginPrompt(sSystem& system, sPrompt& prompt)
{
    sProject& project = *system.music.project;
    holdMusicBanks(system, project, true);
    // Only the first 64 segments' banks are waited for. A bank shared by several segments takes
    // one slot per segment.
    sBank* banks[64];
    uint32_t count = 0;
    for (uint32_t s = 0; s < project.segmentCount && count < 64; ++s)
        banks[count++] = project.segments[s].bank;
    // A failed wait returns its result unchanged. The hold taken above stays in place until
    // musicForgetProject lets it go.
    const FMOD_RESULT loaded = waitForBanks(system, banks, nullptr, count);
    if (loaded != FMOD_OK)
        return loaded;
    // The wait let go of the lock: the prompt may have lost its cue.
    if (gSystem != &system || prompt.cue == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Once the wait succeeds, any theme already sounding is stopped, even when the new theme has
    // no segments or no voice is free.
    musicStop(system);
    const sTheme& theme = *prompt.cue->theme;
    if (theme.segmentCount == 0)
        return FMOD_OK;
    const int32_t index = takeVoice(system);
    // A negative index means takeVoice found no voice to give.
    if (index < 0)
        return FMOD_OK; // every channel is busy: the music is not heard
    // When the first segment cannot start, the call reports FMOD_ERR_FORMAT and leaves the music
    // stopped.
    if (!startSegment(system, system.voices[index], theme, 0))
        return FMOD_ERR_FORMAT;
    // music.voice and music.playing are set together only here. They are cleared together by
    // musicStop and by mixVoice when the theme runs out. isActive compares playing with the
    // prompt.
    system.music.voice = index;
    system.music.playing = &prompt;
    return FMOD_OK;
}

// Searches the loaded music project's cues by id. It returns null when no music project is loaded
// or no cue has that id, and callers turn null into FMOD_ERR_NOTFOUND.
sPrompt* findPrompt(sSystem& system, FMOD_MUSIC_CUE_ID id)
{
    sProject* project = system.music.project;
    if (project == nullptr)
        return nullptr;
    for (uint32_t c = 0; c < project->cueCount; ++c)
        if (project->cues[c].entity.id == id)
            return project->cues[c].prompt;
    return nullptr;
}

// A handle resolves only when it is the address of the current system's music record. Any other
// pointer gives null, which withRecord refuses.
sMusic* liveMusic(FMOD::MusicSystem* music)
{
    return gSystem != nullptr && &gSystem->music == music ? &gSystem->music : nullptr;
}

// Any non-null prompt counts as live while a system exists. Prompts are marked dead by clearing
// cue and are then reused, so each caller tests cue itself.
sPrompt* livePrompt(FMOD::MusicPrompt* prompt)
{
    return gSystem != nullptr && prompt != nullptr ? static_cast<sPrompt*>(prompt) : nullptr;
}

// The scan can be resumed: iterator.next is the next cue index to look at. value becomes the next
// cue whose name matches the filter, or null when none is left. A null or empty filter matches
// every cue; otherwise names must match exactly, so "battle" skips "battle2".
void advance(FMOD_MUSIC_ITERATOR& iterator)
{
    // value is cleared first, so running off the end, or having no music project, leaves null.
    iterator.value = nullptr;
    const sProject* project = gSystem->music.project;
    if (project == nullptr)
        return;
    while (iterator.next < project->cueCount)
    {
        const sCue& cue = project->cues[iterator.next++];
        if (iterator.filter == nullptr || iterator.filter[0] == '\0' ||
            std::strcmp(iterator.filter, cue.entity.name) == 0)
        {
            iterator.value = &cue.entity;
            return;
        }
    }
}

} // namespace

// With no voice (-1), this only clears playing. Otherwise endVoice frees the voice before both
// fields are reset.
void musicStop(sSystem& system)
{
    if (system.music.voice >= 0)
        endVoice(system, system.music.voice);
    system.music.voice = -1;
    system.music.playing = nullptr;
}

// Moves the same voice on to the theme's next segment. For example, with 3 segments, from segment
// 2 it wraps to 0 if kThemeLoops is set and otherwise returns false, which mixVoice takes as the
// end of the music.
bool musicNextSegment(sSystem& system, sVoice& voice)
{
    const sTheme& theme = *static_cast<const sTheme*>(voice.source);
    uint32_t next = voice.segment + 1;
    if (next >= theme.segmentCount)
    {
        if ((theme.flags & kThemeLoops) == 0)
            return false;
        next = 0;
    }
    return startSegment(system, voice, theme, next);
}

// Gives each cue a prompt, reusing free prompts before taking new pool memory. A new prompt also
// joins music.prompts, the list of all prompts.
FMOD_RESULT musicPreparePrompts(sSystem& system, sProject& project)
{
    sMusic& music = system.music;
    for (uint32_t c = 0; c < project.cueCount; ++c)
    {
        sPrompt* prompt = music.freePrompts;
        if (prompt != nullptr)
        {
            music.freePrompts = prompt->nextFree;
        }
        else
        {
            void* memory = poolAlloc(sizeof(sPrompt));
            if (memory == nullptr)
            {
                // On allocation failure, the prompts already given to cues 0 to c-1 go back on the
                // free list and those cues are cleared. A failed load therefore leaves no cue
                // holding a prompt.
                for (uint32_t k = 0; k < c; ++k)
                {
                    project.cues[k].prompt->nextFree = music.freePrompts;
                    music.freePrompts = project.cues[k].prompt;
                    project.cues[k].prompt = nullptr;
                }
                return FMOD_ERR_MEMORY;
            }
            prompt = new (memory) sPrompt();
            prompt->nextAll = music.prompts;
            music.prompts = prompt;
        }
        // The prompt is detached from the free list. Setting cue makes it live for begin, end and
        // isActive.
        prompt->nextFree = nullptr;
        prompt->cue = &project.cues[c];
        project.cues[c].prompt = prompt;
    }
    return FMOD_OK;
}

// The music project must be set. The order matters: the music stops before its banks are let go.
// Each prompt is marked dead and pushed onto the free list rather than freed, so a prompt handle
// the game kept still resolves and reports FMOD_ERR_INVALID_HANDLE.
void musicForgetProject(sSystem& system)
{
    sMusic& music = system.music;
    sProject& project = *music.project;
    musicStop(system);
    holdMusicBanks(system, project, false);
    for (uint32_t c = 0; c < project.cueCount; ++c)
    {
        sPrompt* prompt = project.cues[c].prompt;
        if (prompt == nullptr)
            continue;
        prompt->cue = nullptr;
        prompt->nextFree = music.freePrompts;
        music.freePrompts = prompt;
    }
    music.project = nullptr;
}

} // namespace snd

using namespace snd;

// Starts the iteration at cue 0 with the given filter and leaves the first match in
// iterator->value. The iterator stores the filter pointer itself, so the string must outlive the
// iteration.
FMOD_RESULT FMOD::MusicSystem::getCues(FMOD_MUSIC_ITERATOR* iterator, const char* filter)
{
    if (iterator == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveMusic(this); }, [=](sMusic&) {
        iterator->filter = filter;
        iterator->next = 0;
        advance(*iterator);
        return FMOD_OK;
    });
}

// Continues from iterator->next, so the iterator must first have been started by getCues.
FMOD_RESULT FMOD::MusicSystem::getNextCue(FMOD_MUSIC_ITERATOR* iterator)
{
    if (iterator == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveMusic(this); }, [iterator](sMusic&) {
        advance(*iterator);
        return FMOD_OK;
    });
}

// *prompt is cleared first, so every failure, including an unknown music handle, leaves it null.
// The cue's prompt is returned without being started.
FMOD_RESULT FMOD::MusicSystem::prepareCue(FMOD_MUSIC_CUE_ID id, MusicPrompt** prompt)
{
    if (prompt == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *prompt = nullptr;
    return withRecord([this] { return liveMusic(this); }, [=](sMusic&) {
        *prompt = findPrompt(*gSystem, id);
        return *prompt != nullptr ? FMOD_OK : FMOD_ERR_NOTFOUND;
    });
}

// Looks up the cue and begins it in one call, which amounts to prepareCue followed by
// MusicPrompt::begin.
FMOD_RESULT FMOD::MusicSystem::promptCue(FMOD_MUSIC_CUE_ID id)
{
    return withRecord([this] { return liveMusic(this); }, [id](sMusic&) {
        sPrompt* prompt = findPrompt(*gSystem, id);
        return prompt != nullptr ? beginPrompt(*gSystem, *prompt) : FMOD_ERR_NOTFOUND;
    });
}

FMOD_RESULT FMOD::MusicSystem::setVolume(float volume)
{
    // The negated test rejects negative values and NaN alike. Values above 1 are clamped, so 1.5
    // is stored as 1.0.
    if (!(volume >= 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveMusic(this); }, [volume](sMusic& music) {
        music.volume = volume > 1.0f ? 1.0f : volume;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::MusicSystem::getVolume(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveMusic(this); }, [volume](sMusic& music) {
        *volume = music.volume;
        return FMOD_OK;
    });
}

// This only sets a flag. mixVoice skips the music voice while the flag is set, so the voice does
// not advance and resumes where it stopped.
FMOD_RESULT FMOD::MusicSystem::setPaused(bool paused)
{
    return withRecord([this] { return liveMusic(this); }, [paused](sMusic& music) {
        music.paused = paused;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::MusicSystem::getPaused(bool* paused)
{
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveMusic(this); }, [paused](sMusic& music) {
        *paused = music.paused;
        return FMOD_OK;
    });
}

// A prompt whose project is gone is refused. Otherwise its theme restarts from the first segment,
// even when this prompt is the one already playing.
FMOD_RESULT FMOD::MusicPrompt::begin()
{
    return withRecord([this] { return livePrompt(this); }, [](sPrompt& prompt) {
        return prompt.cue != nullptr ? beginPrompt(*gSystem, prompt) : FMOD_ERR_INVALID_HANDLE;
    });
}

// Stops the music only when this prompt is the one playing. Ending any other live prompt succeeds
// and does nothing.
FMOD_RESULT FMOD::MusicPrompt::end()
{
    return withRecord([this] { return livePrompt(this); }, [](sPrompt& prompt) {
        if (prompt.cue == nullptr)
            return FMOD_ERR_INVALID_HANDLE;
        if (gSystem->music.playing == &prompt)
            musicStop(*gSystem);
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::MusicPrompt::isActive(bool* active)
{
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // For a dead prompt, *active is still written as false before FMOD_ERR_INVALID_HANDLE is
    // returned.
    return withRecord([this] { return livePrompt(this); }, [active](sPrompt& prompt) {
        *active = prompt.cue != nullptr && gSystem->music.playing == &prompt;
        return prompt.cue != nullptr ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
    });
}

// There is nothing to free, because prompts belong to the system and are reused through the free
// list. release only checks the handle.
FMOD_RESULT FMOD::MusicPrompt::release()
{
    return withRecord([this] { return livePrompt(this); }, [](sPrompt&) { return FMOD_OK; });
}
