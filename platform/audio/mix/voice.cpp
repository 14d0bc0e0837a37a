/*
 * Renders voices into the mixer: each call adds a voice's frames, scaled by its left and right
 * gains, to an interleaved stereo float mix and moves the voice on. Samples in memory and Vorbis
 * streams keep a 32.32 fixed-point source position that grows by a step each output frame, and
 * each frame is blended linearly with the next one. Oscillators advance a phase measured in
 * cycles. A start function first stops the voice, voiceRender plays it until it returns fewer
 * frames, and voiceStop empties it and gives a stream's player back to its sample.
 */
#include "platform/audio/mix/voice.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/audio/fmod.h"
#include "platform/audio/format/project_format.h"
#include "platform/audio/mix/vorbis_stream.h"

namespace snd
{
namespace
{

constexpr uint32_t kWindowFrames = sStreamPlayer::kWindowFrames;
// 2^-32: turns the low 32 bits of a position into the fraction t in [0, 1) between a frame and the
// next one.
constexpr double kFraction = 1.0 / 4294967296.0;
constexpr float kFullScale = 32767.0f;

// Read from any thread; the mixer adds to it.
std::atomic<unsigned int> gStarveCount{0};

// For example, 22050 to 44100 gives 0x80000000, half a source frame per output frame, so each
// source frame is used twice.
uint64_t stepFor(uint32_t sourceRate, uint32_t outputRate)
{
    return (uint64_t(sourceRate) << 32) / outputRate;
}

// The sample is at byte (index * channels + channel) * 2, so frame 3, channel 1 of stereo is at
// byte 14; memcpy also reads an unaligned buffer.
inline float frameValue(const uint8_t* pcm, uint64_t index, uint32_t channels, uint32_t channel)
{
    int16_t value;
    std::memcpy(&value, pcm + (index * channels + channel) * 2, 2);
    return static_cast<float>(value);
}

// Makes frames index and index + 1 available in the window; false when the
// stream has ended before index.
bool fillWindow(sVoice& voice, uint64_t index)
{
    // This loops because one refill may not reach index when the step skips many frames or a read
    // returns few.
    while (index + 1 >= voice.windowStart + voice.windowFrames)
    {
        // Once the stream is dry, index still plays if it is in the window, and renderStream then
        // uses it as its own right neighbour.
        if (voice.streamDone)
            return index < voice.windowStart + voice.windowFrames;
        // Keep the last frame: it is the left neighbour of the next one.
        int16_t* window = voice.player->window;
        uint32_t kept = 0;
        if (voice.windowFrames > 0)
        {
            std::memcpy(window, window + (voice.windowFrames - 1) * voice.channels,
                        voice.channels * sizeof(int16_t));
            // For example, with window [0, 1024) and index 1023, frame 1023 moves to slot 0,
            // windowStart becomes 1023, and the read fills [1024, 2047).
            voice.windowStart += voice.windowFrames - 1;
            kept = 1;
        }
        cVorbisStream& stream = voice.player->stream;
        uint32_t got = stream.read(window + kept * voice.channels, kWindowFrames - kept);
        voice.streamRead += got;
        // Dry before the length its bank gives: the stream starved.
        if (got == 0 && voice.streamRead < voice.streamFrames)
            gStarveCount.fetch_add(1, std::memory_order_relaxed);
        // The rewound stream continues the same window, so the loop's first frame follows its last
        // with no gap; streamRead restarts so the starve check measures the new pass.
        if (got == 0 && voice.streamLoops && stream.rewind())
        {
            got = stream.read(window + kept * voice.channels, kWindowFrames - kept);
            voice.streamRead = got;
        }
        if (got == 0)
            voice.streamDone = true;
        voice.windowFrames = kept + got;
    }
    return true;
}

float oscillatorValue(sVoice& voice)
{
    // The value comes from the phase before the step, and dropping whole cycles keeps the phase in
    // [0, 1).
    const double phase = voice.phase;
    voice.phase += voice.phaseStep;
    voice.phase -= std::floor(voice.phase);
    switch (voice.shape)
    {
    case kShapeSine:
        return static_cast<float>(std::sin(phase * 6.283185307179586)) * kFullScale;
    case kShapeSquare:
        return phase < 0.5 ? kFullScale : -kFullScale;
    case kShapeSaw:
        return static_cast<float>(2.0 * phase - 1.0) * kFullScale;
    case kShapeTriangle:
        // The triangle is -1 at phase 0, +1 at 0.5 and 0 again at 0.75.
        return static_cast<float>(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase) * kFullScale;
    default:
        // Any other shape is noise: bits 16 to 30 of the generator give 0..32767, which is centred
        // to -16384..16383 and scaled to about full scale.
        voice.noise = voice.noise * 214013u + 2531011u;
        return static_cast<float>(static_cast<int>((voice.noise >> 16) & 0x7FFF) - 16384) * (kFullScale / 16384.0f);
    }
}

// Frames whose right neighbour is inside the sample need no checks: they are
// rendered in a run; the frames at the end (or the loop's end) one at a time.
uint32_t renderPcm(sVoice& voice, float* mix, uint32_t frames, float left, float right)
{
    // A looping sample stops at loopEnd, so end is one past it; otherwise end is the sample's
    // frame count.
    const uint64_t end = voice.looping ? uint64_t(voice.loopEnd) + 1 : voice.frames;
    const uint64_t loopLength = uint64_t(voice.loopEnd) + 1 - voice.loopStart;
    const uint32_t channels = voice.channels;
    const uint8_t* pcm = voice.pcm;
    const uint64_t step = voice.step;
    uint32_t f = 0;
    while (f < frames)
    {
        uint64_t index = voice.position >> 32;
        if (index >= end)
        {
            if (!voice.looping)
            {
                voice.ended = true;
                return f;
            }
            // This wraps back by whole loops and keeps the fraction: with a loop of 100..199 (end
            // 200, length 100), index 250 becomes 150 and index 200 becomes 100.
            voice.position -= ((index - end) / loopLength + 1) * loopLength << 32;
            index = voice.position >> 32;
        }
        const uint64_t limit = (end - 1) << 32; // positions below it have their neighbour
        // With a zero step the run length would divide by zero, so such a voice renders one frame
        // at a time.
        if (voice.position < limit && step > 0)
        {
            // This counts the output frames whose position is still below limit, rounded up: with
            // end 200, position 198.5 and step 0.5 the run is 1, and 199.0 then takes the
            // single-frame path.
            uint64_t run = (limit - voice.position + step - 1) / step;
            if (run > frames - f)
                run = frames - f;
            uint64_t position = voice.position;
            float* out = mix + 2 * f;
            // Any channel count other than 1 is read as stereo.
            if (channels == 1)
            {
                for (uint64_t k = 0; k < run; ++k, position += step, out += 2)
                {
                    const uint64_t at = position >> 32;
                    const float t = static_cast<float>((position & 0xFFFFFFFFu) * kFraction);
                    const float v0 = frameValue(pcm, at, 1, 0);
                    const float v = v0 + (frameValue(pcm, at + 1, 1, 0) - v0) * t;
                    out[0] += v * left;
                    out[1] += v * right;
                }
            }
            else
            {
                for (uint64_t k = 0; k < run; ++k, position += step, out += 2)
                {
                    const uint64_t at = position >> 32;
                    const float t = static_cast<float>((position & 0xFFFFFFFFu) * kFraction);
                    const float l0 = frameValue(pcm, at, 2, 0), r0 = frameValue(pcm, at, 2, 1);
                    out[0] += (l0 + (frameValue(pcm, at + 1, 2, 0) - l0) * t) * left;
                    out[1] += (r0 + (frameValue(pcm, at + 1, 2, 1) - r0) * t) * right;
                }
            }
            voice.position = position;
            f += static_cast<uint32_t>(run);
            continue;
        }
        // The last frame: its neighbour is the loop's start, or itself.
        const uint64_t after = voice.looping ? voice.loopStart : index;
        const float t = static_cast<float>((voice.position & 0xFFFFFFFFu) * kFraction);
        const float l0 = frameValue(pcm, index, channels, 0);
        const float l = l0 + (frameValue(pcm, after, channels, 0) - l0) * t;
        // A mono sample gives the same value to both sides, each with its own gain.
        float r = l;
        if (channels == 2)
        {
            const float r0 = frameValue(pcm, index, channels, 1);
            r = r0 + (frameValue(pcm, after, channels, 1) - r0) * t;
        }
        mix[2 * f] += l * left;
        mix[2 * f + 1] += r * right;
        voice.position += step;
        ++f;
    }
    return frames;
}

uint32_t renderStream(sVoice& voice, float* mix, uint32_t frames, float left, float right)
{
    const uint32_t channels = voice.channels;
    for (uint32_t f = 0; f < frames; ++f)
    {
        const uint64_t index = voice.position >> 32;
        if (!fillWindow(voice, index))
        {
            voice.ended = true;
            return f;
        }
        // fillWindow makes sure index is in the window; once the stream is dry the frame after it
        // may not be, so the last frame is held.
        const uint64_t at = index - voice.windowStart;
        const uint64_t after = at + 1 < voice.windowFrames ? at + 1 : at;
        const float t = static_cast<float>((voice.position & 0xFFFFFFFFu) * kFraction);
        const int16_t* w = voice.player->window;
        const float l0 = w[at * channels], l1 = w[after * channels];
        const float l = l0 + (l1 - l0) * t;
        float r = l;
        if (channels == 2)
        {
            const float r0 = w[at * channels + 1], r1 = w[after * channels + 1];
            r = r0 + (r1 - r0) * t;
        }
        mix[2 * f] += l * left;
        mix[2 * f + 1] += r * right;
        voice.position += voice.step;
    }
    // Count from the window so that the position never runs out of bits.
    if (voice.windowStart >= (uint64_t(1) << 24))
    {
        // The position never falls below windowStart, so subtracting it keeps the same frame and
        // fraction; 2^24 frames is about 380 seconds at 44100 Hz.
        voice.position -= voice.windowStart << 32;
        voice.windowStart = 0;
    }
    return frames;
}

} // namespace

void voiceStartSample(sVoice& voice, const sSample& sample, uint32_t outputRate)
{
    // Stopping first gives back any player and zeroes every field, so the position, phase and
    // ended start cleared.
    voiceStop(voice);
    voice.kind = eVoiceKind::pcm;
    voice.channels = sample.channels;
    voice.pcm = sample.pcm;
    voice.frames = sample.frames;
    voice.looping = sample.looping;
    voice.loopStart = sample.loopStart;
    voice.loopEnd = sample.loopEnd;
    voice.step = stepFor(sample.frequency, outputRate);
}

bool voiceStartStream(sVoice& voice, const sSample& sample, bool loops, uint32_t outputRate)
{
    voiceStop(voice);
    sStreamPlayer* first = sample.players;
    // Only the first player is checked: its channel count must match the sample's and be at most
    // two, the most renderStream reads.
    if (first == nullptr || first->stream.channels() != sample.channels || first->stream.channels() > 2)
        return false;
    sStreamPlayer* player = first;
    while (player != nullptr && player->lent)
        player = player->next;
    if (player == nullptr)
    {
        // When every player is lent, a new one opens at its first frame and is linked after the
        // first, so the sample keeps the same list head and later voices can reuse it.
        player = streamPlayerCreate(sample.data, sample.dataSize);
        if (player == nullptr)
            return false;
        player->next = first->next;
        first->next = player;
    }
    else if (!player->stream.rewind())
    {
        return false;
    }
    // A reused player was rewound above because its last voice may have left it mid-stream; it
    // stays lent until voiceStop.
    player->lent = true;
    voice.kind = eVoiceKind::stream;
    voice.channels = sample.channels;
    voice.player = player;
    voice.streamLoops = loops;
    voice.streamFrames = sample.frames;
    voice.step = stepFor(player->stream.rate(), outputRate);
    return true;
}

void voiceStartOscillator(sVoice& voice, uint32_t shape, uint32_t frequency, uint32_t outputRate)
{
    voiceStop(voice);
    voice.kind = eVoiceKind::oscillator;
    voice.channels = 1;
    voice.shape = shape;
    // This is cycles per output frame: 440 Hz at 32000 Hz gives 0.01375.
    voice.phaseStep = static_cast<double>(frequency) / outputRate;
    // Noise starts from a fixed seed, so every start repeats the same sequence.
    voice.noise = 1;
}

void voiceReleaseLoop(sVoice& voice)
{
    if (voice.kind == eVoiceKind::pcm && voice.looping)
    {
        // Played out from where it is to the sample's end.
        voice.looping = false;
    }
    else if (voice.kind == eVoiceKind::stream)
    {
        // The next dry read then ends the stream instead of rewinding it.
        voice.streamLoops = false;
    }
    else if (voice.kind == eVoiceKind::oscillator)
    {
        // An oscillator has no end to play on to, so it ends at once.
        voice.ended = true;
    }
}

void voiceStop(sVoice& voice)
{
    if (voice.player != nullptr)
        voice.player->lent = false;
    // Value-initialising zeroes every field, the owner fields too, and sets the kind to none.
    voice = sVoice{};
}

uint32_t voiceRender(sVoice& voice, float* mix, uint32_t frames, float leftGain, float rightGain)
{
    if (voice.ended)
        return 0;
    switch (voice.kind)
    {
    case eVoiceKind::pcm:
        return renderPcm(voice, mix, frames, leftGain, rightGain);
    case eVoiceKind::stream:
        return renderStream(voice, mix, frames, leftGain, rightGain);
    case eVoiceKind::oscillator:
        // Oscillators never end by themselves; only voiceReleaseLoop or voiceStop ends them.
        for (uint32_t f = 0; f < frames; ++f)
        {
            const float v = oscillatorValue(voice);
            mix[2 * f] += v * leftGain;
            mix[2 * f + 1] += v * rightGain;
        }
        return frames;
    case eVoiceKind::none:
        break;
    }
    // An empty voice is marked ended so that later calls return at once.
    voice.ended = true;
    return 0;
}

} // namespace snd

// This is the number of dry reads before a stream's stated length, summed over all voices; the
// code shown never resets it.
unsigned int FMOD_Wii_GetStarveCount()
{
    return snd::gStarveCount.load(std::memory_order_relaxed);
}
