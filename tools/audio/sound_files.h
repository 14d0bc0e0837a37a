// Sound files the tool reads and writes: 16-bit PCM WAV and Ogg Vorbis, and
// whole files written so that a failure leaves nothing behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace AudioTool
{

// Interleaved 16-bit frames.
struct sPcm
{
    uint32_t mRate = 48000;
    uint16_t mChannels = 1;
    std::vector<int16_t> mSamples;

    uint32_t frames() const { return mChannels == 0 ? 0 : static_cast<uint32_t>(mSamples.size() / mChannels); }
};

// A 16-bit PCM WAV of 1 or 2 channels; false with a message otherwise.
bool readWav(const std::vector<uint8_t>& bytes, sPcm& pcm, std::string& error);
std::vector<uint8_t> wavBytes(const sPcm& pcm);

// An Ogg Vorbis stream's shape, and its samples decoded.
struct sOggInfo
{
    uint32_t mRate = 0;
    uint16_t mChannels = 0;
    uint32_t mFrames = 0;
};
bool inspectOgg(const std::vector<uint8_t>& bytes, sOggInfo& info, std::string& error);
bool decodeOgg(const std::vector<uint8_t>& bytes, sPcm& pcm, std::string& error);

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Written beside `path` and renamed over it; nothing is left on failure.
bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

} // namespace AudioTool
