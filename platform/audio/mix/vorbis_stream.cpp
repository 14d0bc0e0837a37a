#include "platform/audio/mix/vorbis_stream.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace snd
{

size_t cVorbisStream::readBytes(void* out, size_t size, size_t count, void* user)
{
    sSource& source = *static_cast<sSource*>(user);
    if (size == 0)
        return 0;
    size_t wanted = size * count;
    const size_t left = source.size - source.position;
    if (wanted > left)
        wanted = left - left % size;
    std::memcpy(out, source.data + source.position, wanted);
    source.position += wanted;
    return wanted / size;
}

int cVorbisStream::seekBytes(void* user, int64_t offset, int whence)
{
    sSource& source = *static_cast<sSource*>(user);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(source.position);
    else if (whence == SEEK_END)
        base = static_cast<int64_t>(source.size);
    else if (whence != SEEK_SET)
        return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(source.size))
        return -1;
    source.position = static_cast<size_t>(target);
    return 0;
}

long cVorbisStream::tellBytes(void* user)
{
    return static_cast<long>(static_cast<sSource*>(user)->position);
}

bool cVorbisStream::open(const uint8_t* data, size_t size)
{
    close();
    OggVorbis_File* file = static_cast<OggVorbis_File*>(std::malloc(sizeof(OggVorbis_File)));
    if (file == nullptr)
        return false;
    mSource = sSource{data, size, 0};
    const ov_callbacks callbacks = {readBytes, seekBytes, nullptr, tellBytes};
    if (ov_open_callbacks(&mSource, file, nullptr, 0, callbacks) != 0)
    {
        std::free(file);
        return false;
    }
    const vorbis_info* info = ov_info(file, -1);
    if (info == nullptr || info->channels < 1 || info->rate < 1)
    {
        ov_clear(file);
        std::free(file);
        return false;
    }
    mFile = file;
    mChannels = static_cast<uint32_t>(info->channels);
    mRate = static_cast<uint32_t>(info->rate);
    const ogg_int64_t total = ov_pcm_total(file, -1);
    mTotalFrames = total > 0 ? static_cast<uint64_t>(total) : 0;
    return true;
}

void cVorbisStream::close()
{
    if (mFile == nullptr)
        return;
    ov_clear(static_cast<OggVorbis_File*>(mFile));
    std::free(mFile);
    mFile = nullptr;
}

uint32_t cVorbisStream::read(int16_t* out, uint32_t frames)
{
    if (mFile == nullptr)
        return 0;
    OggVorbis_File* file = static_cast<OggVorbis_File*>(mFile);
    const size_t frameBytes = 2 * mChannels;
    size_t done = 0;
    while (done < frames)
    {
        int section = 0;
        const size_t most = 65536 / frameBytes * frameBytes;
        const size_t want = (frames - done) * frameBytes;
        const long got = ov_read(file, reinterpret_cast<char*>(out) + done * frameBytes,
                                 static_cast<int>(want > most ? most : want), 0, 2, 1, &section);
        if (got == OV_HOLE)
            continue;
        if (got <= 0)
            break;
        // A chained stream whose channel count changes is not played on.
        const vorbis_info* info = ov_info(file, section);
        if (info == nullptr || static_cast<uint32_t>(info->channels) != mChannels)
            break;
        done += static_cast<size_t>(got) / frameBytes;
    }
    return static_cast<uint32_t>(done);
}

bool cVorbisStream::rewind()
{
    return mFile != nullptr && ov_raw_seek(static_cast<OggVorbis_File*>(mFile), 0) == 0;
}

cVorbisStream* cVorbisStream::create()
{
    void* memory = std::malloc(sizeof(cVorbisStream));
    return memory != nullptr ? new (memory) cVorbisStream() : nullptr;
}

void cVorbisStream::destroy(cVorbisStream* stream)
{
    if (stream == nullptr)
        return;
    stream->~cVorbisStream();
    std::free(stream);
}

} // namespace snd
