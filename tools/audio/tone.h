// Test tones: sine, square and noise, as 16-bit PCM, and Ogg Vorbis encoding
// with a fixed stream serial so that the same tone gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/audio/sound_files.h"
#include "tools/speech/speech_description.h"

namespace AudioTool
{

enum class eToneShape
{
    sine,
    square,
    noise,
};

struct sTone
{
    eToneShape mShape = eToneShape::sine;
    double mFrequency = 440.0;
    double mSeconds = 1.0;
    uint32_t mRate = 48000;
    uint16_t mChannels = 1;
    double mAmplitude = 0.5; // of full scale (32767)
};

sPcm synthesiseTone(const sTone& tone);
// The tone sounding in the timing's bursts only, silent between them, as
// long as the timing (tone.mSeconds is not used). Sample n sounds when a
// burst holds its time n / rate, as key frame k of the same timing's
// lip-sync line opens the mouth when a burst holds k / 30.
sPcm synthesiseSequence(const sTone& tone, const Speech::sSyllableTiming& timing);

// quality from -0.1 to 1.0 (libvorbis's scale).
bool encodeVorbis(const sPcm& pcm, float quality, std::vector<uint8_t>& bytes, std::string& error);

} // namespace AudioTool
