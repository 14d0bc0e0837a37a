// One Ogg Vorbis stream decoded from memory to 16-bit frames through
// vorbisfile. The decoder's own memory comes from the host, not the pool.
// Internal to platform/audio.
#pragma once

#include <cstddef>
#include <cstdint>

namespace snd
{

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
    bool isOpen() const { return mFile != nullptr; }
    uint32_t channels() const { return mChannels; }
    uint32_t rate() const { return mRate; }
    // Frames in the stream, 0 when it does not say.
    uint64_t totalFrames() const { return mTotalFrames; }
    // Up to `frames` interleaved frames; 0 at the end or on damaged data.
    uint32_t read(int16_t* out, uint32_t frames);
    // Back to the first frame; false when that fails.
    bool rewind();

    // Host memory for a stream that lives in pool-held records.
    static cVorbisStream* create();
    static void destroy(cVorbisStream* stream);

private:
    struct sSource
    {
        const uint8_t* data;
        size_t size;
        size_t position;
    };
    void* mFile = nullptr; // OggVorbis_File, host memory
    sSource mSource = {};
    uint32_t mChannels = 0;
    uint32_t mRate = 0;
    uint64_t mTotalFrames = 0;

    static size_t readBytes(void* out, size_t size, size_t count, void* source);
    static int seekBytes(void* source, int64_t offset, int whence);
    static long tellBytes(void* source);
};

} // namespace snd
