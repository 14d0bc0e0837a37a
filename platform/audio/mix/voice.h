// One voice: a sample in memory, a Vorbis stream decoded as it plays, or an
// oscillator, resampled linearly to the output rate and added into a stereo
// float mix. Internal to platform/audio.
#pragma once

#include <cstdint>

#include "platform/audio/format/bank_reader.h"

namespace snd
{

struct sStreamPlayer;

enum class eVoiceKind : uint8_t
{
    none,
    pcm,
    stream,
    oscillator,
};

struct sVoice
{
    eVoiceKind kind;
    bool ended;
    uint32_t channels;
    uint64_t position; // frames, 32.32 fixed point
    uint64_t step;     // source frames per output frame, 32.32

    // pcm
    const uint8_t* pcm;
    uint32_t frames;
    bool looping;
    uint32_t loopStart;
    uint32_t loopEnd; // last frame of the loop

    // stream: the sample's player lent to the voice, and its window of decoded
    // frames [windowStart, windowStart + windowFrames)
    sStreamPlayer* player;
    uint64_t windowStart;
    uint32_t windowFrames;
    bool streamLoops;
    bool streamDone;
    uint32_t streamFrames; // the sample's length (the bank's header)
    uint32_t streamRead;   // frames read since the start or the last rewind

    // oscillator
    uint32_t shape;
    double phase; // 0..1
    double phaseStep;
    uint32_t noise;

    // What owns the voice (set by the event system).
    void* owner;
    uint32_t slot;
    float gain;
    const void* source; // the bank or theme it plays from
    uint32_t segment;
};

// Set-ups; false (the voice left empty) when a stream cannot be played. A
// stream plays on a player of its sample that no other voice has, one more
// set up (and kept with the sample) only when every one is playing.
void voiceStartSample(sVoice& voice, const sSample& sample, uint32_t outputRate);
bool voiceStartStream(sVoice& voice, const sSample& sample, bool loops, uint32_t outputRate);
void voiceStartOscillator(sVoice& voice, uint32_t shape, uint32_t frequency, uint32_t outputRate);
// A looping sample or stream plays on to its end and stops.
void voiceReleaseLoop(sVoice& voice);
// Gives back what the voice holds and empties it.
void voiceStop(sVoice& voice);

// Adds up to `frames` frames times the gains into mix (interleaved stereo).
// Returns the frames rendered; fewer when the voice ended (voice.ended set).
uint32_t voiceRender(sVoice& voice, float* mix, uint32_t frames, float leftGain, float rightGain);

} // namespace snd
