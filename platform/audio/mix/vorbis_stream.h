// One Ogg Vorbis stream decoded from memory to 16-bit frames: its pages read
// in place, its packets assembled by libogg and decoded by libvorbis, the
// frames rounded as vorbisfile's ov_read rounds them. open() sets the decoder
// up and runs it over the stream once, so that it holds all the memory the
// stream needs: reading, and rewinding to read again, then allocate nothing
// (only a chained stream sets a decoder up again for each later link, and
// for its first at a rewind from one). Damaged pages are skipped.
// The decoder's memory is the host's, not the pool's. Internal to
// platform/audio.
#pragma once

#include <cstddef>
#include <cstdint>

namespace snd
{

struct sVorbisDecoder; // where it is in the bytes, libogg's and libvorbis's state

class cVorbisStream
{
public:
    cVorbisStream() = default;
    ~cVorbisStream() { close(); }
    cVorbisStream(const cVorbisStream&) = delete;
    cVorbisStream& operator=(const cVorbisStream&) = delete;

    // False when the bytes are no Vorbis stream. The bytes must outlive it.
    bool open(const uint8_t* data, size_t size);
    void close();
    bool isOpen() const { return mDecoder != nullptr; }
    uint32_t channels() const { return mChannels; }
    uint32_t rate() const { return mRate; }
    // Frames in the stream (the last granule position of each link), 0 when
    // it does not say. Counted over all the bytes at each call: playing does
    // not need it.
    uint64_t totalFrames() const;
    // Up to `frames` interleaved frames; 0 at the end, which a link of
    // another channel count also is.
    uint32_t read(int16_t* out, uint32_t frames);
    // Back to the first frame; false when that fails.
    bool rewind();

private:
    sVorbisDecoder* mDecoder = nullptr; // host memory
    uint32_t mChannels = 0;
    uint32_t mRate = 0;
};

// A streamed sample's decoder and the window of frames a voice resamples
// from it: set up when its bank loads and lent to one voice at a time, so
// that a stream that starts, loops or follows another allocates nothing.
// Host memory.
struct sStreamPlayer
{
    static constexpr uint32_t kWindowFrames = 1024;
    cVorbisStream stream;
    int16_t window[kWindowFrames * 2];
    sStreamPlayer* next; // another player of the same sample
    bool lent;
};

// A player of the stream in `data` (which must outlive it), null when the
// bytes are no Vorbis stream.
sStreamPlayer* streamPlayerCreate(const uint8_t* data, size_t size);
// Frees `first` and the players after it.
void streamPlayersDestroy(sStreamPlayer* first);

} // namespace snd
