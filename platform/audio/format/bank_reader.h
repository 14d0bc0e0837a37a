// Sound bank files (".fsb", FORMAT.md): header, sample headers and sample
// data checked against the file's size, 16-bit PCM used in place and Ogg
// Vorbis decoded into the pool unless the bank is streamed. Internal to
// platform/audio.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio/fmod.h"

namespace snd
{

struct sStreamPlayer;

struct sSample
{
    char name[32];
    uint32_t lengthSamples;
    uint32_t dataOffset; // from the start of the data area
    uint32_t dataSize;
    uint32_t loopStart;  // first frame of the loop
    uint32_t loopEnd;    // last frame of the loop
    uint32_t mode;
    uint32_t frequency;
    uint16_t volume;
    int16_t pan;
    uint16_t priority;
    uint16_t channels; // 1 or 2
    float minDistance;
    float maxDistance;
    uint32_t frequencyVariation;
    uint16_t volumeVariation;
    uint16_t panVariation;

    const uint8_t* data; // the coded bytes, inside the bank's file image
    // Interleaved little-endian 16-bit frames ready to play: the data itself
    // for PCM, a decoded copy in the pool for Vorbis; null for a Vorbis sample
    // of a streamed bank, which is decoded as it plays.
    const uint8_t* pcm;
    uint32_t frames; // frames at pcm, else the header's length
    bool looping;    // mode has the loop bit; loopStart..loopEnd is valid
    // A streamed Vorbis sample's decoders, set up as its bank is read (one,
    // and more as more voices play it at once) and freed with the bank.
    sStreamPlayer* players;
};

struct sBankContents
{
    uint32_t headerSize; // 48 or 24
    uint32_t version;
    uint32_t flags;
    uint32_t sampleCount;
    sSample* samples; // pool
    void** decoded;   // pool blocks of decoded samples, sampleCount entries
};

// Reads a bank from its file image, which must outlive the contents. On
// failure the contents are empty and `why` (size > 0) says what is wrong.
FMOD_RESULT readBank(const uint8_t* data, size_t size, bool streamed, sBankContents& contents, char* why,
                     size_t whySize);
void freeBankContents(sBankContents& contents);

// A sample's length in milliseconds (its header's length and frequency).
int sampleLengthMs(const sSample& sample);

} // namespace snd
