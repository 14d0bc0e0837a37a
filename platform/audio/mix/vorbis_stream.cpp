#include "platform/audio/mix/vorbis_stream.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace snd
{

// The bytes, where the next page is looked for, and the playing link's
// decoder. A link is one logical Vorbis stream; a chained stream has several
// one after another.
struct sVorbisDecoder
{
    const uint8_t* data;
    size_t size;
    size_t position;
    size_t firstLink; // the first link's first page
    size_t link;      // the playing link's first page
    int serial;       // the playing link's
    bool linkEnded;   // its last page is in
    bool ended;       // no frame is left
    bool decoding;    // info, comment, dsp and block hold a link's set-up
    ogg_stream_state packets;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
};

namespace
{

constexpr size_t kPageHeaderBytes = 27;
constexpr size_t kChecksumAt = 22;
constexpr int kHeaderPackets = 3;

// The pages' checksum: CRC-32 of polynomial 0x04C11DB7, most significant bit
// first, from 0, over the page with its checksum field read as zero.
struct sCrcTable
{
    uint32_t entries[256];

    constexpr sCrcTable() : entries()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
            entries[i] = r;
        }
    }
};
constexpr sCrcTable kCrc;

uint32_t crcOver(uint32_t crc, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        crc = (crc << 8) ^ kCrc.entries[((crc >> 24) ^ bytes[i]) & 0xFF];
    return crc;
}

// The page whose capture pattern is at `at`, when the whole of it lies within
// the bytes and its checksum holds.
bool pageAt(const uint8_t* data, size_t size, size_t at, ogg_page& page)
{
    const uint8_t* p = data + at;
    const size_t left = size - at;
    if (left < kPageHeaderBytes || std::memcmp(p, "OggS", 4) != 0 || p[4] != 0)
        return false;
    const size_t headerBytes = kPageHeaderBytes + p[26];
    if (left < headerBytes)
        return false;
    size_t bodyBytes = 0;
    for (size_t i = kPageHeaderBytes; i < headerBytes; ++i)
        bodyBytes += p[i];
    if (left - headerBytes < bodyBytes)
        return false;
    static constexpr uint8_t kZeros[4] = {};
    uint32_t crc = crcOver(0, p, kChecksumAt);
    crc = crcOver(crc, kZeros, 4);
    crc = crcOver(crc, p + kChecksumAt + 4, headerBytes - kChecksumAt - 4);
    crc = crcOver(crc, p + headerBytes, bodyBytes);
    const uint8_t* field = p + kChecksumAt;
    const uint32_t stored =
        uint32_t(field[0]) | uint32_t(field[1]) << 8 | uint32_t(field[2]) << 16 | uint32_t(field[3]) << 24;
    if (crc != stored)
        return false;
    // libogg only reads a page it is given.
    page.header = const_cast<uint8_t*>(p);
    page.header_len = static_cast<long>(headerBytes);
    page.body = const_cast<uint8_t*>(p + headerBytes);
    page.body_len = static_cast<long>(bodyBytes);
    return true;
}

// The next whole page from the decoder's position on, skipping bytes that
// begin none; `at` is where it begins. False at the end of the bytes.
bool nextPage(sVorbisDecoder& d, ogg_page& page, size_t& at)
{
    while (d.position < d.size)
    {
        if (pageAt(d.data, d.size, d.position, page))
        {
            at = d.position;
            d.position += static_cast<size_t>(page.header_len + page.body_len);
            return true;
        }
        const void* next = std::memchr(d.data + d.position + 1, 'O', d.size - d.position - 1);
        d.position =
            next != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(next) - d.data) : d.size;
    }
    return false;
}

// A link's first page: its first packet is a Vorbis identification header.
bool beginsVorbisLink(const ogg_page& page)
{
    return ogg_page_bos(&page) != 0 && page.body_len >= 7 && page.body[0] == 1 &&
           std::memcmp(page.body + 1, "vorbis", 6) == 0;
}

// A decoded sample (full scale ±1) to 16 bits as ov_read makes it: scaled by
// 32,768 and rounded to the nearest 32-bit integer (the even one on a tie);
// a value beyond 32 bits, or not a number, becomes the lowest; then clipped.
inline int16_t toSample(float value)
{
    const double scaled = value * 32768.0f;
#if defined(__SSE2__)
    // The conversion vorbisfile itself makes on this processor.
    const int32_t whole = _mm_cvtsd_si32(_mm_set_sd(scaled));
#else
    int32_t whole = INT32_MIN;
    if (scaled > -2147483648.5 && scaled < 2147483647.5)
        whole = static_cast<int32_t>(std::lrint(scaled));
#endif
    return static_cast<int16_t>(whole > 32767 ? 32767 : whole < -32768 ? -32768 : whole);
}

// No link set up: no frames until one is.
void clearLink(sVorbisDecoder& d)
{
    d.ended = true;
    if (!d.decoding)
        return;
    vorbis_block_clear(&d.block);
    vorbis_dsp_clear(&d.dsp);
    vorbis_comment_clear(&d.comment);
    vorbis_info_clear(&d.info);
    d.decoding = false;
}

// From the playing link's first page, its three header packets out of the
// pages (each read into the link's set-up when `parse`); false when the
// link ends before them or one is refused.
bool feedHeaders(sVorbisDecoder& d, bool parse)
{
    d.position = d.link;
    int taken = 0;
    while (taken < kHeaderPackets)
    {
        ogg_packet packet;
        const int got = ogg_stream_packetout(&d.packets, &packet);
        if (got < 0)
            return false;
        if (got > 0)
        {
            if (parse && vorbis_synthesis_headerin(&d.info, &d.comment, &packet) != 0)
                return false;
            ++taken;
            continue;
        }
        ogg_page page;
        size_t at = 0;
        if (!nextPage(d, page, at))
            return false;
        if (ogg_page_serialno(&page) == d.serial && ogg_stream_pagein(&d.packets, &page) != 0)
            return false;
    }
    return true;
}

// Back to the playing link's first frame: the packets from its first page,
// past the headers, and the decoder as fresh.
bool restartLink(sVorbisDecoder& d)
{
    ogg_stream_reset(&d.packets);
    d.linkEnded = false;
    d.ended = !feedHeaders(d, false);
    vorbis_synthesis_restart(&d.dsp);
    return !d.ended;
}

// The link's pages through libogg, and the largest packet of each block size
// (the ones whose decoding needs the most memory) through libvorbis: the
// stream's storage grows here, once, and not while it plays. The set-up's
// headers are in.
void warmUp(sVorbisDecoder& d)
{
    const long longBlock = vorbis_info_blocksize(&d.info, 1);
    long largest[2] = {0, 0};
    bool lastPageIn = false;
    for (;;)
    {
        ogg_packet packet;
        const int got = ogg_stream_packetout(&d.packets, &packet);
        if (got > 0)
        {
            const long blockSize = vorbis_packet_blocksize(&d.info, &packet);
            const int kind = blockSize == longBlock ? 1 : 0;
            if (blockSize > 0 && packet.bytes > largest[kind])
            {
                largest[kind] = packet.bytes;
                vorbis_synthesis(&d.block, &packet);
                // Storage the packet needed beyond the block's own is merged
                // into it at the next decoding: the same packet again, here.
                if (d.block.totaluse != 0)
                    vorbis_synthesis(&d.block, &packet);
            }
            continue;
        }
        if (got < 0)
            continue;
        ogg_page page;
        size_t at = 0;
        if (lastPageIn || !nextPage(d, page, at) || ogg_page_bos(&page) != 0)
            return;
        if (ogg_page_serialno(&page) != d.serial)
            continue;
        ogg_stream_pagein(&d.packets, &page);
        lastPageIn = ogg_page_eos(&page) != 0;
    }
}

// Sets the link whose first page is at `at` up, ready to play from its
// first frame.
bool setUpLink(sVorbisDecoder& d, size_t at)
{
    clearLink(d);
    ogg_page page;
    d.position = at;
    size_t found = 0;
    if (!nextPage(d, page, found) || found != at)
        return false;
    d.link = at;
    d.serial = ogg_page_serialno(&page);
    ogg_stream_reset_serialno(&d.packets, d.serial);
    vorbis_info_init(&d.info);
    vorbis_comment_init(&d.comment);
    const bool headers = feedHeaders(d, true);
    if (!headers || vorbis_synthesis_init(&d.dsp, &d.info) != 0)
    {
        // As vorbisfile does, a set-up that failed half-way is cleared.
        if (headers)
            vorbis_dsp_clear(&d.dsp);
        vorbis_comment_clear(&d.comment);
        vorbis_info_clear(&d.info);
        return false;
    }
    vorbis_block_init(&d.dsp, &d.block);
    d.decoding = true;
    warmUp(d);
    return restartLink(d);
}

// The frames of every link: the last granule position of each.
uint64_t countFrames(const uint8_t* data, size_t size)
{
    sVorbisDecoder scan{};
    scan.data = data;
    scan.size = size;
    uint64_t total = 0;
    bool inLink = false;
    int serial = 0;
    int64_t last = 0;
    ogg_page page;
    size_t at = 0;
    while (nextPage(scan, page, at))
    {
        if (beginsVorbisLink(page))
        {
            total += inLink && last > 0 ? static_cast<uint64_t>(last) : 0;
            inLink = true;
            serial = ogg_page_serialno(&page);
            last = 0;
        }
        else if (inLink && ogg_page_serialno(&page) == serial && ogg_page_granulepos(&page) >= 0)
        {
            last = ogg_page_granulepos(&page);
        }
    }
    return total + (inLink && last > 0 ? static_cast<uint64_t>(last) : 0);
}

// The next packet decoded into the playing link's decoder; a later link is
// set up when its first page comes. False when no packet is left, or a link
// with another channel count comes, which is not played.
bool decodeNextPacket(sVorbisDecoder& d, uint32_t channels)
{
    for (;;)
    {
        ogg_packet packet;
        const int got = ogg_stream_packetout(&d.packets, &packet);
        if (got > 0)
        {
            // A packet that is not audio (or is damaged) gives no frames.
            if (vorbis_synthesis(&d.block, &packet) == 0)
                vorbis_synthesis_blockin(&d.dsp, &d.block);
            return true;
        }
        if (got < 0)
            continue; // a hole: decoding goes on after it
        ogg_page page;
        size_t at = 0;
        if (!nextPage(d, page, at))
            return false;
        if (beginsVorbisLink(page))
        {
            if (!setUpLink(d, at) || static_cast<uint32_t>(d.info.channels) != channels)
                return false;
            continue;
        }
        if (ogg_page_serialno(&page) == d.serial && !d.linkEnded)
        {
            ogg_stream_pagein(&d.packets, &page);
            d.linkEnded = ogg_page_eos(&page) != 0;
        }
    }
}

} // namespace

bool cVorbisStream::open(const uint8_t* data, size_t size)
{
    close();
    void* memory = std::malloc(sizeof(sVorbisDecoder));
    if (memory == nullptr)
        return false;
    sVorbisDecoder& d = *new (memory) sVorbisDecoder{};
    d.data = data;
    d.size = size;
    // The stream's first pages are its links' first pages; the first that
    // begins a Vorbis link is the one played.
    ogg_page page;
    size_t at = 0;
    bool found = false;
    while (!found && nextPage(d, page, at) && ogg_page_bos(&page) != 0)
        found = beginsVorbisLink(page);
    if (!found || ogg_stream_init(&d.packets, ogg_page_serialno(&page)) != 0)
    {
        std::free(memory);
        return false;
    }
    d.firstLink = at;
    if (!setUpLink(d, at) || d.info.channels < 1 || d.info.rate < 1)
    {
        clearLink(d);
        ogg_stream_clear(&d.packets);
        std::free(memory);
        return false;
    }
    mDecoder = &d;
    mChannels = static_cast<uint32_t>(d.info.channels);
    mRate = static_cast<uint32_t>(d.info.rate);
    return true;
}

uint64_t cVorbisStream::totalFrames() const
{
    return mDecoder != nullptr ? countFrames(mDecoder->data, mDecoder->size) : 0;
}

void cVorbisStream::close()
{
    if (mDecoder == nullptr)
        return;
    clearLink(*mDecoder);
    ogg_stream_clear(&mDecoder->packets);
    std::free(mDecoder);
    mDecoder = nullptr;
}

uint32_t cVorbisStream::read(int16_t* out, uint32_t frames)
{
    if (mDecoder == nullptr)
        return 0;
    sVorbisDecoder& d = *mDecoder;
    uint32_t done = 0;
    while (done < frames && !d.ended)
    {
        float** pcm = nullptr;
        const int ready = vorbis_synthesis_pcmout(&d.dsp, &pcm);
        if (ready <= 0)
        {
            d.ended = !decodeNextPacket(d, mChannels);
            continue;
        }
        const uint32_t take =
            static_cast<uint32_t>(ready) < frames - done ? static_cast<uint32_t>(ready) : frames - done;
        for (uint32_t c = 0; c < mChannels; ++c)
        {
            const float* from = pcm[c];
            int16_t* to = out + size_t(done) * mChannels + c;
            for (uint32_t f = 0; f < take; ++f)
                to[size_t(f) * mChannels] = toSample(from[f]);
        }
        vorbis_synthesis_read(&d.dsp, static_cast<int>(take));
        done += take;
    }
    return done;
}

bool cVorbisStream::rewind()
{
    if (mDecoder == nullptr)
        return false;
    sVorbisDecoder& d = *mDecoder;
    if (d.link == d.firstLink && d.decoding)
        return restartLink(d);
    return setUpLink(d, d.firstLink);
}

sStreamPlayer* streamPlayerCreate(const uint8_t* data, size_t size)
{
    void* memory = std::malloc(sizeof(sStreamPlayer));
    if (memory == nullptr)
        return nullptr;
    sStreamPlayer* player = new (memory) sStreamPlayer{};
    if (!player->stream.open(data, size))
    {
        player->~sStreamPlayer();
        std::free(memory);
        return nullptr;
    }
    return player;
}

void streamPlayersDestroy(sStreamPlayer* first)
{
    while (first != nullptr)
    {
        sStreamPlayer* next = first->next;
        first->~sStreamPlayer();
        std::free(first);
        first = next;
    }
}

} // namespace snd
