/*
 * Reads and writes the sample files the audio tool uses: a RIFF/WAVE reader for 16-bit PCM and its
 * writer, Ogg Vorbis inspection and full decoding through snd::cVorbisStream, and whole-file
 * reading and writing. Each reader fills its output and returns false with a short message in
 * `error`. decodeOgg calls inspectOgg first, so it only decodes streams whose channel count and
 * length have already been checked. writeFileWhole writes to a side file and replaces the target
 * only by renaming it after the write and close both succeed.
 */
#include "tools/audio/sound_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/audio/audio_host.h"
#include "platform/audio/mix/vorbis_stream.h"

namespace AudioTool
{
namespace
{

// Assembles a little-endian value, so bytes 10 00 00 00 give 16.
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

bool readWav(const std::vector<uint8_t>& bytes, sPcm& pcm, std::string& error)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    {
        error = "not a WAV file";
        return false;
    }
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size())
    {
        const uint8_t* chunk = bytes.data() + at;
        const uint32_t size = le32(chunk + 4);
        // Written as a subtraction so a huge declared size cannot overflow; the loop condition
        // keeps `bytes.size() - at - 8` from going below zero.
        if (size > bytes.size() - at - 8)
        {
            error = "a WAV chunk runs past the end of the file";
            return false;
        }
        // The payload starts 8 bytes into the chunk, so format, channels, rate and bits sit at
        // payload offsets 0, 2, 4 and 14. A "fmt " chunk shorter than 16 bytes is skipped like any
        // other unknown chunk.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16)
        {
            const uint16_t format = le16(chunk + 8);
            pcm.mChannels = le16(chunk + 10);
            pcm.mRate = le32(chunk + 12);
            const uint16_t bits = le16(chunk + 22);
            if (format != 1 || bits != 16 || pcm.mChannels < 1 || pcm.mChannels > 2 || pcm.mRate == 0)
            {
                error = "only 16-bit PCM WAV files of 1 or 2 channels are read";
                return false;
            }
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
            {
                error = "the WAV data comes before its format";
                return false;
            }
            // Rounds down to whole frames and drops a trailing partial frame: 10 stereo bytes give
            // 2 frames, so 8 bytes are copied raw into the samples.
            const size_t frames = size / (2u * pcm.mChannels);
            pcm.mSamples.resize(frames * pcm.mChannels);
            std::memcpy(pcm.mSamples.data(), chunk + 8, pcm.mSamples.size() * 2);
            // Stops at the first data chunk, so any chunks after it are never read.
            return true;
        }
        // Chunks are padded to an even length, so a 7-byte chunk advances 16 bytes.
        at += 8 + size + (size & 1);
    }
    error = "the WAV file has no data";
    return false;
}

std::vector<uint8_t> wavBytes(const sPcm& pcm)
{
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.mSamples.size() * 2);
    std::vector<uint8_t> bytes(44 + dataBytes);
    // The fixed 44-byte header is written by the host helper, and the samples follow it unchanged.
    AudioHostWavHeader(bytes.data(), pcm.mChannels, pcm.mRate, dataBytes);
    std::memcpy(bytes.data() + 44, pcm.mSamples.data(), dataBytes);
    return bytes;
}

bool inspectOgg(const std::vector<uint8_t>& bytes, sOggInfo& info, std::string& error)
{
    snd::cVorbisStream stream;
    if (!stream.open(bytes.data(), bytes.size()))
    {
        error = "not an Ogg Vorbis stream";
        return false;
    }
    const uint64_t frames = stream.totalFrames(); // a scan of the whole stream
    // The 32-bit limit matches mFrames, which has to hold the frame count.
    if (stream.channels() > 2 || frames == 0 || frames > 0xFFFFFFFFu)
    {
        error = "only Ogg Vorbis streams of 1 or 2 channels and a known length are read";
        return false;
    }
    info.mRate = stream.rate();
    info.mChannels = static_cast<uint16_t>(stream.channels());
    info.mFrames = static_cast<uint32_t>(frames);
    return true;
}

bool decodeOgg(const std::vector<uint8_t>& bytes, sPcm& pcm, std::string& error)
{
    sOggInfo info;
    if (!inspectOgg(bytes, info, error))
        return false;
    // A fresh stream decodes from the start. Its open result is not checked because inspectOgg has
    // just opened the same bytes.
    snd::cVorbisStream stream;
    stream.open(bytes.data(), bytes.size());
    pcm.mRate = info.mRate;
    pcm.mChannels = info.mChannels;
    pcm.mSamples.assign(size_t(info.mFrames) * info.mChannels, 0);
    uint32_t done = 0;
    while (done < info.mFrames)
    {
        const uint32_t got = stream.read(pcm.mSamples.data() + size_t(done) * info.mChannels, info.mFrames - done);
        if (got == 0)
            break;
        done += got;
    }
    // If read returns 0 early, the samples shrink to the frames actually decoded, and the call
    // still returns true.
    pcm.mSamples.resize(size_t(done) * info.mChannels);
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // Reads to the end, so an empty file gives empty bytes and returns true.
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    const std::string partial = path + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    bool ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr)
        ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), path.c_str()) != 0)
    {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

} // namespace AudioTool
