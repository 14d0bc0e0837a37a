// The Vorbis stream decoder against vorbisfile's ov_read, the decoder it
// replaced: the same frames to the bit for tones of every shape, rate and
// channel count, for chained streams and across a rewind; damaged and
// foreign bytes.
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>

#include "platform/audio/mix/vorbis_stream.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tools/audio/tone.h"

namespace
{

using namespace audiotest;

// EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's ASSERT macros can only be used in
// functions returning void. If encoding fails, the test is marked failed and whatever bytes ogg
// holds are returned.
std::vector<uint8_t> encodedTone(eToneShape shape, double seconds, uint32_t rate, uint16_t channels,
                                 float quality)
{
    sTone tone;
    tone.mShape = shape;
    tone.mFrequency = 330.0;
    tone.mSeconds = seconds;
    tone.mRate = rate;
    tone.mChannels = channels;
    tone.mAmplitude = 0.9;
    std::vector<uint8_t> ogg;
    std::string error;
    EXPECT_TRUE(encodeVorbis(synthesiseTone(tone), quality, ogg, error)) << error;
    return ogg;
}

// Where each page of a well-formed stream begins.
std::vector<size_t> pageStarts(const std::vector<uint8_t>& bytes)
{
    std::vector<size_t> starts;
    size_t at = 0;
    // An Ogg page header is 27 fixed bytes. Byte 26 gives the number of lacing values that follow,
    // and their sum is the body length. For example, lacing 255, 255, 10 gives a 30-byte header
    // and a 520-byte body, so the next page starts 550 bytes on. Fewer than 27 bytes left ends the
    // walk.
    while (at + 27 <= bytes.size())
    {
        starts.push_back(at);
        const size_t headerBytes = 27 + bytes[at + 26];
        size_t bodyBytes = 0;
        for (size_t i = 27; i < headerBytes; ++i)
            bodyBytes += bytes[at + i];
        at += headerBytes + bodyBytes;
    }
    return starts;
}

// The stream with every page's serial number replaced (and its checksum made
// again), so that it can follow another as a link of a chain.
std::vector<uint8_t> withSerial(std::vector<uint8_t> bytes, uint32_t serial)
{
    const std::vector<size_t> starts = pageStarts(bytes);
    for (size_t p = 0; p < starts.size(); ++p)
    {
        uint8_t* header = bytes.data() + starts[p];
        const size_t end = p + 1 < starts.size() ? starts[p + 1] : bytes.size();
        const long headerBytes = 27 + header[26];
        // Header bytes 14 to 17 hold the serial number, least significant byte first.
        for (int i = 0; i < 4; ++i)
            header[14 + i] = static_cast<uint8_t>(serial >> (8 * i));
        // The fields are, in order, header, header length, body and body length. The body runs
        // from the end of the header to the next page's start, or to the end of the bytes.
        ogg_page page = {header, headerBytes, header + headerBytes,
                         static_cast<long>(end - starts[p]) - headerBytes};
        // Changing the serial number breaks the page's CRC. Without recomputing it, a decoder
        // would drop every page as damaged.
        ogg_page_checksum_set(&page);
    }
    return bytes;
}

// The two halves are given different serial numbers, 1 and 2. That makes the second a new logical
// stream after the first, which is a chain.
std::vector<uint8_t> chained(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second)
{
    std::vector<uint8_t> bytes = withSerial(first, 1);
    const std::vector<uint8_t> next = withSerial(second, 2);
    bytes.insert(bytes.end(), next.begin(), next.end());
    return bytes;
}

// The stream as vorbisfile's ov_read decodes it from memory: played once
// from the start and, after a seek to its first byte, again. (vorbisfile's
// first play of some chains begins at their second link; from the first
// byte it plays every link.)
struct sReference
{
    std::vector<int16_t> first;
    std::vector<int16_t> fromTheFirstByte;
    // ov_pcm_total with link -1 gives the frames of all links together. The decoder's totalFrames
    // must equal this.
    uint64_t total = 0;
    // This is the channel count ov_info reports for the current link just after opening.
    // playReference stops when a link with another count begins.
    int channels = 0;
};

struct sMemory
{
    const std::vector<uint8_t>* bytes;
    size_t at;
};

size_t readMemory(void* out, size_t size, size_t count, void* user)
{
    sMemory& m = *static_cast<sMemory*>(user);
    // Like fread, this returns whole items, never more than the bytes left. For example, size 1
    // and count 4096 with 1000 bytes left copies and returns 1000. At the end it returns 0, which
    // vorbisfile takes as end of data.
    const size_t n = std::min(size * count, m.bytes->size() - m.at) / size;
    std::memcpy(out, m.bytes->data() + m.at, n * size);
    m.at += n * size;
    return n;
}

int seekMemory(void* user, ogg_int64_t offset, int whence)
{
    sMemory& m = *static_cast<sMemory*>(user);
    const int64_t base = whence == SEEK_CUR   ? int64_t(m.at)
                         : whence == SEEK_END ? int64_t(m.bytes->size())
                                              : 0;
    // A position before the start or beyond the end is refused with -1 and leaves the position
    // unchanged.
    if (base + offset < 0 || base + offset > int64_t(m.bytes->size()))
        return -1;
    m.at = static_cast<size_t>(base + offset);
    return 0;
}

long tellMemory(void* user)
{
    return static_cast<long>(static_cast<sMemory*>(user)->at);
}

// Until the stream ends, or (as the old wrapper stopped) a link of another
// channel count begins.
std::vector<int16_t> playReference(OggVorbis_File& file, int channels)
{
    std::vector<int16_t> frames;
    std::vector<char> buffer(4096);
    for (;;)
    {
        int link = 0;
        // The arguments ask for little-endian (0), 16-bit (2), signed (1) samples. The return
        // value is a byte count, so got / 2 samples are appended.
        const long got = ov_read(&file, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &link);
        // OV_HOLE marks a gap left by lost or damaged data. Reading continues past it, which is
        // what the damaged-page cases compare against.
        if (got == OV_HOLE)
            continue;
        if (got <= 0 || ov_info(&file, link)->channels != channels)
            break;
        const int16_t* samples = reinterpret_cast<const int16_t*>(buffer.data());
        frames.insert(frames.end(), samples, samples + got / 2);
    }
    return frames;
}

sReference reference(const std::vector<uint8_t>& bytes)
{
    sReference r;
    sMemory memory{&bytes, 0};
    OggVorbis_File file;
    // There is no close callback, since the bytes belong to the caller.
    const ov_callbacks callbacks = {readMemory, seekMemory, nullptr, tellMemory};
    // If vorbisfile cannot open the stream, an empty reference is returned. The tests then fail on
    // their check for a non-empty frame list.
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0)
        return r;
    r.channels = ov_info(&file, -1)->channels;
    r.total = static_cast<uint64_t>(ov_pcm_total(&file, -1));
    r.first = playReference(file, r.channels);
    // Seeking back to byte 0 replays the stream from its first link. For chains, this second play
    // is the one the tests compare with.
    if (ov_raw_seek(&file, 0) == 0)
        r.fromTheFirstByte = playReference(file, r.channels);
    ov_clear(&file);
    return r;
}

// Reads of uneven sizes, as a voice's window asks for them, to the end.
std::vector<int16_t> play(snd::cVorbisStream& stream)
{
    std::vector<int16_t> frames;
    std::vector<int16_t> buffer(2 * 1023);
    // The sizes run 1, 105, 833, 814 and so on, always between 1 and 1023. The buffer holds 1023
    // stereo frames, so every request fits.
    for (uint32_t ask = 1;; ask = (ask * 7 + 97) % 1023 + 1)
    {
        const uint32_t got = stream.read(buffer.data(), ask);
        if (got == 0)
            break;
        frames.insert(frames.end(), buffer.begin(), buffer.begin() + got * stream.channels());
    }
    return frames;
}

struct sStreamCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    bool chained;
};

TEST(AudioVorbisStreamTest, DecodesAsVorbisfileToTheBitAndAgainAfterARewind)
{
    const std::vector<uint8_t> mono = encodedTone(eToneShape::sine, 1.0, 22050, 1, 0.4f);
    const std::vector<uint8_t> stereo = encodedTone(eToneShape::noise, 0.7, 48000, 2, 0.9f);
    const sStreamCase cases[] = {
        {"a mono sine", mono, false},
        {"stereo noise", stereo, false},
        {"a stereo square at the lowest quality", encodedTone(eToneShape::square, 1.3, 44100, 2, -0.1f),
         false},
        {"a stream shorter than a block", encodedTone(eToneShape::sine, 0.004, 32000, 1, 0.5f), false},
        {"a chain of two links", chained(mono, encodedTone(eToneShape::square, 0.5, 32000, 1, 0.2f)), true},
        {"a chain whose second link has two channels", chained(mono, stereo), true},
    };
    for (const sStreamCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sReference expected = reference(c.bytes);
        // The comparison is always with the replay from the first byte, because vorbisfile's first
        // play of a chain may skip its first link. Only unchained streams must match on both
        // plays.
        const std::vector<int16_t>& frames = expected.fromTheFirstByte;
        ASSERT_GT(frames.size(), 0u);
        if (!c.chained)
        {
            ASSERT_EQ(expected.first, frames) << "vorbisfile plays it the same twice";
        }
        snd::cVorbisStream stream;
        ASSERT_TRUE(stream.open(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(stream.channels(), static_cast<uint32_t>(expected.channels));
        EXPECT_EQ(stream.totalFrames(), expected.total);
        EXPECT_TRUE(play(stream) == frames);
        int16_t frame[2];
        EXPECT_EQ(stream.read(frame, 1), 0u) << "at the end";
        ASSERT_TRUE(stream.rewind());
        EXPECT_TRUE(play(stream) == frames) << "after a rewind at the end";
        // A rewind half-way starts again from the first frame too.
        std::vector<int16_t> half(frames.size() / 2 + 2);
        stream.rewind();
        // half.size() / 2 / channels frames is at most half.size() / 2 samples, so the read fits
        // the buffer. It stops near the middle of the stream for one channel, and nearer a quarter
        // for two.
        stream.read(half.data(), static_cast<uint32_t>(half.size() / 2 / stream.channels()));
        ASSERT_TRUE(stream.rewind());
        EXPECT_TRUE(play(stream) == frames) << "after a rewind half-way";
    }
}

TEST(AudioVorbisStreamTest, SkipsDamagedPagesAndRefusesOtherBytes)
{
    // Noise: pages of about 4 KB, the last three of them audio.
    const std::vector<uint8_t> good = encodedTone(eToneShape::noise, 2.0, 22050, 1, 0.4f);
    const std::vector<size_t> pages = pageStarts(good);
    ASSERT_GE(pages.size(), 5u);
    const size_t last = pages.back();
    std::vector<uint8_t> damaged = good;
    // One byte in the second-to-last page is changed, so that page fails its checksum.
    damaged[pages[pages.size() - 2] + 100] ^= 0x5A;
    // The stream is cut 100 bytes into its last page.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(last + 100));
    std::vector<uint8_t> garbled = good;
    // Three hundred bytes of no page are inserted just before the last page.
    garbled.insert(garbled.begin() + static_cast<long>(last), 300, uint8_t('O'));
    const sStreamCase playable[] = {{"a page with a byte changed", damaged, false},
                                    {"a stream cut inside its last page", cut, false},
                                    {"bytes between two pages", garbled, false}};
    const size_t goodFrames = reference(good).first.size();
    for (const sStreamCase& c : playable)
    {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> expected = reference(c.bytes).fromTheFirstByte;
        snd::cVorbisStream stream;
        ASSERT_TRUE(stream.open(c.bytes.data(), c.bytes.size()));
        const std::vector<int16_t> frames = play(stream);
        EXPECT_TRUE(frames == expected) << frames.size() << " frames, vorbisfile's " << expected.size();
        // Whatever is lost, each damaged stream still gives more than a third of the intact
        // stream's samples.
        EXPECT_GT(frames.size(), goodFrames / 3);
        int16_t frame[2];
        EXPECT_EQ(stream.read(frame, 1), 0u) << "at the end";
        EXPECT_TRUE(stream.rewind());
        EXPECT_TRUE(play(stream) == frames);
    }

    std::vector<uint8_t> headless = good;
    headless[pages[1] + 100] ^= 0x5A; // the page of the comment and set-up headers
    // Text with no Ogg page in it, and no bytes at all, must both be refused.
    const std::vector<uint8_t> text(4096, uint8_t('O'));
    const std::vector<uint8_t> empty;
    const sStreamCase refused[] = {
        {"a header page damaged", headless, false}, {"no pages", text, false}, {"nothing", empty, false}};
    for (const sStreamCase& c : refused)
    {
        SCOPED_TRACE(c.name);
        snd::cVorbisStream stream;
        // A refused stream stays closed: reads give 0 frames and rewind fails.
        EXPECT_FALSE(stream.open(c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE(stream.isOpen());
        int16_t frame[2];
        EXPECT_EQ(stream.read(frame, 1), 0u);
        EXPECT_FALSE(stream.rewind());
    }
}

} // namespace
