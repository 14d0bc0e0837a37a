// The event system as a source of the output: each block, every voice's gain
// (event volume × the category chain × the definition's volume × distance)
// and pause, its samples added to the mix, and the events whose voices have
// all ended finished.
#include <cmath>

#include "platform/audio/events/system.h"

namespace snd
{
namespace
{

// Full within the minimum distance, minimum / distance out to the maximum,
// constant beyond it.
float distanceGain(const sSystem& system, const sInstance& instance)
{
    const float dx = instance.position.x - system.listener.x;
    const float dy = instance.position.y - system.listener.y;
    const float dz = instance.position.z - system.listener.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float minimum = instance.minDistance > 0.0f ? instance.minDistance : 0.0f;
    const float reach = distance < instance.maxDistance ? distance : instance.maxDistance;
    if (!(reach > minimum))
        return 1.0f;
    return minimum / reach;
}

void mixVoice(sSystem& system, int32_t index, float* mix, uint32_t frames)
{
    sVoice& voice = system.voices[index];
    float gain = voice.gain;
    if (voice.owner == &system.music)
    {
        const sMusic& music = system.music;
        if (music.paused || categoryChainPaused(music.category))
            return;
        gain *= music.volume * categoryChainVolume(music.category);
        uint32_t done = 0;
        uint32_t emptySegments = 0; // a theme of empty segments must not spin
        while (done < frames)
        {
            const uint32_t rendered = voiceRender(voice, mix + 2 * done, frames - done, gain, gain);
            done += rendered;
            if (!voice.ended)
                continue;
            emptySegments = rendered == 0 ? emptySegments + 1 : 0;
            const sTheme& theme = *static_cast<const sTheme*>(voice.source);
            if (emptySegments > theme.segmentCount || !musicNextSegment(system, voice))
            {
                voiceStop(voice);
                system.music.voice = -1;
                system.music.playing = nullptr;
                return;
            }
        }
        return;
    }
    sInstance& instance = *static_cast<sInstance*>(voice.owner);
    const sEventDef* def = liveDef(instance);
    if (def == nullptr || instance.paused || categoryChainPaused(def->category))
        return;
    gain *= instance.volume * categoryChainVolume(def->category);
    if (def->is3D)
        gain *= distanceGain(system, instance);
    voiceRender(voice, mix, frames, gain, gain);
    if (voice.ended)
        endVoice(system, index);
}

} // namespace

void mixEvents(float* mix, uint32_t frames, void* user)
{
    cLock lock;
    sSystem* system = static_cast<sSystem*>(user);
    if (gSystem != system || !system->initialised)
        return;
    for (uint32_t i = 0; i < system->voiceCount; ++i)
        if (system->voices[i].kind != eVoiceKind::none)
            mixVoice(*system, static_cast<int32_t>(i), mix, frames);
    for (sInstance* instance = system->instances; instance != nullptr; instance = instance->nextAll)
        if (instance->state != eInstanceState::idle && instance->voiceCount == 0 && instance->pendingChoices == 0)
            finishInstance(*system, *instance, true);
}

} // namespace snd
