/*
 * Parses a sound bank file image into an array of sSample records. readBank checks the fixed
 * header and the three area sizes against the image, then reads each sample header: a full
 * 80-byte-or-longer one, or, in compact banks, a short one that copies the first sample's fields.
 * It places each sample's bytes in the data area and checks its coding. 16-bit PCM is used in
 * place, Vorbis is decoded into a pool block listed in contents.decoded unless the bank is
 * streamed, and streamed Vorbis gets stream players. A failure after the arrays exist frees them
 * through freeBankContents, which callers also use to release a finished bank.
 */
#include "platform/audio/format/bank_reader.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio/format/bank_format.h"
#include "platform/audio/format/byte_reader.h"
#include "platform/audio/memory/pool.h"
#include "platform/audio/mix/vorbis_stream.h"

namespace snd
{
namespace
{

// Carries the caller's message buffer, so a failing path can format its message and return its
// result in one statement, as in `return failure(...)`.
struct sFailure
{
    char* why;
    size_t size;

    // vsnprintf truncates to size and writes nothing when size is 0, so a zero-length buffer only
    // loses the message.
    FMOD_RESULT operator()(FMOD_RESULT result, const char* format, ...) const __attribute__((format(printf, 3, 4)))
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(why, size, format, args);
        va_end(args);
        return result;
    }
};

// Decodes a whole Vorbis sample into a pool block of 16-bit frames. The
// stream's own count of frames is not trusted for the size: the frames are
// gathered in host memory first, then copied into a block of their size.
FMOD_RESULT decodeVorbis(sSample& sample, void*& block, const sFailure& failure, uint32_t index)
{
    // Cap on decoded frames. Growth stops once capacity reaches it, so the output is cut there
    // rather than grown further.
    constexpr uint64_t kMostFrames = uint64_t(1) << 26;
    cVorbisStream stream;
    if (!stream.open(sample.data, sample.dataSize))
        return failure(FMOD_ERR_FORMAT, "sample %u holds no Ogg Vorbis stream", index);
    if (stream.channels() != sample.channels || stream.rate() != sample.frequency)
        return failure(FMOD_ERR_FORMAT, "sample %u: its Vorbis stream has %u channels at %u Hz, its header %u at %u Hz",
                       index, stream.channels(), stream.rate(), unsigned(sample.channels), sample.frequency);
    // Two bytes per 16-bit value times the channels: a stereo frame is 4 bytes.
    const size_t frameBytes = size_t(2) * sample.channels;
    int16_t* frames = nullptr;
    uint64_t capacity = 0, done = 0;
    for (;;)
    {
        if (done == capacity)
        {
            if (capacity >= kMostFrames)
                break;
            // Doubling from 16384 frames gives 16384, 32768, 65536 and so on up to kMostFrames
            // (2^26), so the cast of capacity - done to uint32_t below always fits.
            const uint64_t grown = capacity == 0 ? 16384 : capacity * 2;
            void* larger = std::realloc(frames, grown * frameBytes);
            if (larger == nullptr)
                break;
            frames = static_cast<int16_t*>(larger);
            capacity = grown;
        }
        // The frame offset is scaled by channels because frames is an int16_t pointer. After 20000
        // stereo frames, writing starts 40000 values in.
        const uint32_t got = stream.read(frames + done * sample.channels, static_cast<uint32_t>(capacity - done));
        if (got == 0)
            break;
        done += got;
    }
    // A stream that opens but yields no frames is refused, so a decoded sample always has at least
    // one frame.
    if (done == 0)
    {
        std::free(frames);
        return failure(FMOD_ERR_FORMAT, "sample %u: its Vorbis stream decodes to nothing", index);
    }
    // The pool block is sized to the frames actually decoded, which may differ from lengthSamples.
    // frames is then set from that count, not from the header.
    block = poolAlloc(done * frameBytes);
    if (block == nullptr)
    {
        std::free(frames);
        return failure(FMOD_ERR_MEMORY, "sample %u: no room for %llu decoded bytes", index,
                       static_cast<unsigned long long>(done * frameBytes));
    }
    std::memcpy(block, frames, done * frameBytes);
    std::free(frames);
    sample.pcm = static_cast<const uint8_t*>(block);
    sample.frames = static_cast<uint32_t>(done);
    return FMOD_OK;
}

// Reads one full sample header of at least kSampleHeaderSize bytes. The fixed fields take
// 2+30+24+8+8+4+4 = 80 bytes, and anything past them up to headerSize is returned as extraBytes
// and skipped. Read failures are latched by the reader and checked once after all fields.
FMOD_RESULT readSampleHeader(cByteReader& in, sSample& sample, uint32_t& extraBytes)
{
    const size_t start = in.position();
    uint16_t headerSize = 0;
    in.u16(headerSize);
    char name[kSampleNameSize] = {};
    in.bytes(name, sizeof name);
    // Only 30 name bytes come from the file. Writing the terminator at index 30 of the 32-byte
    // field keeps a name with no zero in the file terminated.
    std::memcpy(sample.name, name, sizeof name);
    sample.name[kSampleNameSize] = '\0';
    in.u32(sample.lengthSamples);
    in.u32(sample.dataSize);
    in.u32(sample.loopStart);
    in.u32(sample.loopEnd);
    in.u32(sample.mode);
    in.u32(sample.frequency);
    in.u16(sample.volume);
    uint16_t pan = 0;
    in.u16(pan);
    sample.pan = static_cast<int16_t>(pan);
    in.u16(sample.priority);
    in.u16(sample.channels);
    in.f32(sample.minDistance);
    in.f32(sample.maxDistance);
    in.u32(sample.frequencyVariation);
    in.u16(sample.volumeVariation);
    in.u16(sample.panVariation);
    if (!in.ok() || headerSize < kSampleHeaderSize)
        return FMOD_ERR_FILE_BAD;
    // A headerSize of 96 gives 16 extra bytes. In compact banks readBank skips that same count
    // after each later compact header when the first sample has the extra-data mode bit.
    extraBytes = headerSize - kSampleHeaderSize;
    if (!in.skip(extraBytes) || in.position() - start != headerSize)
        return FMOD_ERR_FILE_BAD;
    return FMOD_OK;
}

} // namespace

// Integer milliseconds, rounded down. 44100 samples at 22050 Hz gives 44100000 / 22050 = 2000. A
// zero frequency gives 0, and results above INT32_MAX are clamped.
int sampleLengthMs(const sSample& sample)
{
    if (sample.frequency == 0)
        return 0;
    const uint64_t ms = uint64_t(sample.lengthSamples) * 1000 / sample.frequency;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}

// Safe on a partly filled result: readBank zeroes both arrays before counting samples, so unused
// player pointers and decoded blocks are null. The final reset leaves sampleCount 0 so a second
// call frees nothing twice.
void freeBankContents(sBankContents& contents)
{
    for (uint32_t i = 0; i < contents.sampleCount; ++i)
        streamPlayersDestroy(contents.samples[i].players);
    if (contents.decoded != nullptr)
        for (uint32_t i = 0; i < contents.sampleCount; ++i)
            poolFree(contents.decoded[i]);
    poolFree(contents.decoded);
    poolFree(contents.samples);
    contents = sBankContents{};
}

FMOD_RESULT readBank(const uint8_t* data, size_t size, bool streamed, sBankContents& contents, char* why,
                     size_t whySize)
{
    // Cleared first so every early return leaves empty contents, and sampleCount stays 0 until
    // both arrays are allocated and zeroed.
    contents = sBankContents{};
    const sFailure failure{why, whySize};
    if (whySize > 0)
        why[0] = '\0';
    cByteReader in(data, size);
    char magic[4] = {};
    uint32_t count = 0, headerArea = 0, dataArea = 0, version = 0, flags = 0;
    // Only the first 24 bytes are read for both formats; an FSB4 header's remaining bytes are
    // skipped by starting the sample headers at headerSize.
    in.bytes(magic, 4);
    in.u32(count);
    in.u32(headerArea);
    in.u32(dataArea);
    in.u32(version);
    in.u32(flags);
    if (!in.ok())
        return failure(FMOD_ERR_FILE_BAD, "the bank ends inside its header");
    uint32_t headerSize = 0;
    if (std::memcmp(magic, "FSB4", 4) == 0)
        headerSize = kBankHeaderSize4;
    else if (std::memcmp(magic, "FSB3", 4) == 0)
        headerSize = kBankHeaderSize3;
    else
        return failure(FMOD_ERR_FORMAT, "not a sound bank (no \"FSB4\" or \"FSB3\" at its start)");
    // Summed in 64 bits so that large area sizes cannot wrap around and pass the check.
    if (uint64_t(headerSize) + headerArea + dataArea > size)
        return failure(FMOD_ERR_FILE_BAD, "the bank's areas (%u + %u + %u bytes) run past its end (%zu bytes)",
                       headerSize, headerArea, dataArea, size);
    if (version < kBankMinVersion)
        return failure(FMOD_ERR_VERSION, "bank version 0x%08X is below 0x%08X", version, kBankMinVersion);
    if ((flags & kBankFlagRefused) != 0)
        return failure(FMOD_ERR_FORMAT, "the bank has header flag bit 0, which is not accepted");
    if (count == 0)
        return failure(FMOD_ERR_FORMAT, "the bank holds no sample");
    const bool compact = (flags & kBankFlagCompactHeaders) != 0;
    // Fewest header bytes the count needs: one full header, then 8 bytes per compact one. Three
    // compact samples need 80 + 2*8 = 96 bytes, and three full ones need 240.
    const uint64_t least = compact ? kSampleHeaderSize + uint64_t(count - 1) * kCompactSampleHeaderSize
                                   : uint64_t(count) * kSampleHeaderSize;
    if (least > headerArea)
        return failure(FMOD_ERR_FILE_BAD, "%u samples cannot fit in a header area of %u bytes", count, headerArea);

    contents.headerSize = headerSize;
    contents.version = version;
    contents.flags = flags;
    contents.samples = static_cast<sSample*>(poolAlloc(sizeof(sSample) * count));
    contents.decoded = static_cast<void**>(poolAlloc(sizeof(void*) * count));
    if (contents.samples == nullptr || contents.decoded == nullptr)
    {
        // sampleCount is still 0 here, so this frees only the two arrays.
        freeBankContents(contents);
        return failure(FMOD_ERR_MEMORY, "no room for %u sample headers", count);
    }
    std::memset(contents.samples, 0, sizeof(sSample) * count);
    std::memset(contents.decoded, 0, sizeof(void*) * count);
    contents.sampleCount = count;

    // Sample headers are read through a reader limited to the header area, so a header cannot run
    // into the data area. Data offsets are relative to dataStart.
    cByteReader headers(data + headerSize, headerArea);
    const uint8_t* dataStart = data + headerSize + headerArea;
    // Running offset into the data area: each sample that does not reuse its predecessor's data
    // starts where the previous data ended.
    uint64_t cursor = 0;
    uint32_t firstExtra = 0;
    FMOD_RESULT result = FMOD_OK;
    for (uint32_t i = 0; i < count && result == FMOD_OK; ++i)
    {
        sSample& sample = contents.samples[i];
        bool reuse = false;
        if (i == 0 || !compact)
        {
            uint32_t extra = 0;
            if (readSampleHeader(headers, sample, extra) != FMOD_OK)
            {
                result = failure(FMOD_ERR_FILE_BAD, "sample %u's header runs past the header area", i);
                break;
            }
            if (i == 0)
                firstExtra = (sample.mode & kSampleExtraData) != 0 ? extra : 0;
            if (sample.name[0] == '\0')
            {
                if (i == 0)
                {
                    result = failure(FMOD_ERR_FORMAT, "the first sample has no name");
                    break;
                }
                // A later full header with an empty name shares the previous sample's data instead
                // of taking new bytes after it.
                reuse = true;
            }
        }
        else
        {
            const sSample& first = contents.samples[0];
            // A compact sample inherits every field of the first sample, then loses its name,
            // players and pcm so that nothing the first sample owns is shared. Only length and
            // data size are read for it.
            sample = first;
            sample.name[0] = '\0';
            sample.players = nullptr;
            headers.u32(sample.lengthSamples);
            headers.u32(sample.dataSize);
            headers.skip(firstExtra);
            if (!headers.ok())
            {
                result = failure(FMOD_ERR_FILE_BAD, "sample %u's compact header runs past the header area", i);
                break;
            }
            sample.pcm = nullptr;
        }
        // With reuse, e.g. sample 3 has no name, it gets sample 2's offset and cursor does not
        // advance, so sample 4 follows sample 2's data.
        sample.dataOffset = static_cast<uint32_t>(reuse ? contents.samples[i - 1].dataOffset : cursor);
        if (uint64_t(sample.dataOffset) + sample.dataSize > dataArea)
        {
            result = failure(FMOD_ERR_FILE_BAD, "sample %u's data (%u bytes at %u) leaves the data area (%u bytes)",
                             i, sample.dataSize, sample.dataOffset, dataArea);
            break;
        }
        if (!reuse)
            cursor += sample.dataSize;
        sample.data = dataStart + sample.dataOffset;
        if (sample.channels == 0 || sample.frequency == 0)
        {
            result = failure(FMOD_ERR_FILE_BAD, "sample %u has %u channels at %u Hz", i, unsigned(sample.channels),
                             sample.frequency);
            break;
        }
        if (sample.channels > 2)
        {
            result = failure(FMOD_ERR_UNSUPPORTED, "sample %u has %u channels; only 1 or 2 are played", i,
                             unsigned(sample.channels));
            break;
        }
        if ((sample.mode & kSampleBlocks36) != 0)
        {
            result = failure(FMOD_ERR_UNSUPPORTED,
                             "sample %u uses the coding of 36 bytes per 64 samples, which is not supported", i);
            break;
        }
        const bool pcm = (sample.mode & kSamplePcm16) != 0;
        const bool vorbis = (sample.mode & kSampleVorbis) != 0;
        // Exactly one of the two coding bits must be set; both or neither is refused.
        if (pcm == vorbis)
        {
            result = failure(FMOD_ERR_FORMAT, "sample %u's mode 0x%08X names no single coding (16-bit PCM or Vorbis)",
                             i, sample.mode);
            break;
        }
        if (pcm)
        {
            // 1000 stereo frames need 1000 * 2 * 2 = 4000 bytes, so a dataSize of 3999 fails.
            if (uint64_t(sample.lengthSamples) * sample.channels * 2 > sample.dataSize)
            {
                result = failure(FMOD_ERR_FILE_BAD, "sample %u's %u frames need more than its %u data bytes", i,
                                 sample.lengthSamples, sample.dataSize);
                break;
            }
            sample.pcm = sample.data;
            sample.frames = sample.lengthSamples;
        }
        else if (!streamed)
        {
            // The decoded block is stored in contents.decoded[i] even on later failure so
            // freeBankContents can release it.
            result = decodeVorbis(sample, contents.decoded[i], failure, i);
        }
        else
        {
            // Streamed samples are checked by opening a player now, and its stream must match the
            // header's channels and rate. Their frame count is the header's length, since nothing
            // is decoded yet.
            sample.players = streamPlayerCreate(sample.data, sample.dataSize);
            const cVorbisStream* stream = sample.players != nullptr ? &sample.players->stream : nullptr;
            if (stream == nullptr || stream->channels() != sample.channels || stream->rate() != sample.frequency)
                result = failure(FMOD_ERR_FORMAT, "sample %u holds no Ogg Vorbis stream of its header's %u channels at %u Hz",
                                 i, unsigned(sample.channels), sample.frequency);
            sample.pcm = nullptr;
            sample.frames = sample.lengthSamples;
        }
        sample.looping = (sample.mode & kSampleLoop) != 0 && sample.frames > 0;
        // Loop bounds are inclusive frame indices. With 1000 frames and loopEnd 1200, the loop
        // becomes 0..999.
        if (sample.looping && (sample.loopStart > sample.loopEnd || sample.loopEnd >= sample.frames))
        {
            // A loop outside the sample plays the whole sample.
            sample.loopStart = 0;
            sample.loopEnd = sample.frames - 1;
        }
    }
    // Every error in the loop breaks out with result set, so this single free covers all of them,
    // including samples partly set up.
    if (result != FMOD_OK)
        freeBankContents(contents);
    return result;
}

} // namespace snd
